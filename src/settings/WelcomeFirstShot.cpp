#include "settings/WelcomeFirstShot.h"

#include "core/Preferences.h"
#include "session/Agent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tolvan::welcome {

namespace {

// A stored name that is no agent reads as Claude Code everywhere here.
Agent agentOf(const Preferences& prefs)
{
    return fromString<Agent>(prefs.agentRaw()).value_or(Agent::claudeCode);
}

QString folderName(const QString& folder)
{
    return QFileInfo(QDir::cleanPath(folder)).fileName();
}

} // namespace

QString agentCommand(const Preferences& prefs)
{
    return readCommand(agentOf(prefs));
}

QString allSetDetail(const Preferences& prefs, const std::optional<QString>& recipient)
{
    if (prefs.mode() == AppMode::review) {
        const QString what = QCoreApplication::translate("WelcomePages", "When something should change, press the screenshot key, select the place and say "
                                "what to change.");
        if (!recipient)
            return what;
        return QCoreApplication::translate("WelcomePages", "Your edits go to %1. When something should change, press the screenshot key, select the place "
                  "and say what to change.")
            .arg(*recipient);
    }
    const Agent agent = agentOf(prefs);
    if (agent == Agent::chat)
        return QCoreApplication::translate("WelcomePages", "Tolvan is set up for ordinary chats. When something is off, press the screenshot key, select the "
                  "place, say what is wrong and press Enter — then Ctrl+V in the chat.");
    const std::optional<QString> project = prefs.projectURL();
    if (!project) {
        if (agent == Agent::other)
            return QCoreApplication::translate("WelcomePages", "Tolvan is set up for your editor without a project folder: every screenshot goes to the "
                      "clipboard — paste it into your editor with Ctrl+V.");
        return QCoreApplication::translate("WelcomePages", "Tolvan is set up for %1 without a project folder: every screenshot goes to the clipboard — paste "
                  "it into %1 with Ctrl+V.")
            .arg(title(agent));
    }
    if (agent == Agent::other)
        return QCoreApplication::translate("WelcomePages", "Tolvan is set up for the project %1 and your editor. Work as usual: when something is off, press "
                  "the screenshot key, select the place and say what is wrong.")
            .arg(folderName(*project));
    // Both at once: a folder name holding "%2" stays as it is.
    return QCoreApplication::translate("WelcomePages", "Tolvan is set up for the project %1 and %2. Work as usual: when something is off, press the "
              "screenshot key, select the place and say what is wrong.")
        .arg(folderName(*project), title(agent));
}

NextAfterShot nextAfterShot(const Preferences& prefs, const Delivery& delivery)
{
    using Kind = NextAfterShot::Kind;
    const Agent agent = agentOf(prefs);
    if (prefs.mode() == AppMode::review)
        return {Kind::review,
                QCoreApplication::translate("WelcomePages", "Take as many as you need. When you are done, choose Review and send… in the Tolvan menu."),
                {},
                std::nullopt};
    if (delivery.kind == Delivery::Kind::clipboard) {
        if (agent == Agent::other)
            return {Kind::clipboardEditor,
                    QCoreApplication::translate("WelcomePages", "The screenshot is in the clipboard. Press Ctrl+V in your editor: it gets the picture with "
                       "your words."),
                    {},
                    std::nullopt};
        return {Kind::clipboardAgent,
                QCoreApplication::translate("WelcomePages", "The screenshot is in the clipboard. Press Ctrl+V in %1: it gets the picture with your words.")
                    .arg(title(agent)),
                {},
                std::nullopt};
    }
    const QString command = agentCommand(prefs);
    if (delivery.kind == Delivery::Kind::project && delivery.skillMissing)
        return {Kind::skillMissing,
                QCoreApplication::translate("WelcomePages", "The screenshot is in the project, but %1 is not there yet. Add it — then the agent reads every "
                   "screenshot of the session with your notes.")
                    .arg(command),
                command,
                std::nullopt};
    if (agent == Agent::chat)
        return {Kind::chat, QCoreApplication::translate("WelcomePages", "Now press Ctrl+V in the chat: the picture comes with your words on it."), {}, std::nullopt};
    const QString text =
        agent == Agent::other
            ? QCoreApplication::translate("WelcomePages", "The screenshot is in the project. Now type %1 in your editor: it reads every screenshot of the "
                 "session with your notes.")
                  .arg(command)
            : QCoreApplication::translate("WelcomePages", "The screenshot is in the project. Now type %1 in %2: it reads every screenshot of the session with "
                 "your notes.")
                  .arg(command, title(agent));
    return {Kind::project, text, command, commandAlternative(agent)};
}

std::optional<QString> noProjectOffer(const Preferences& prefs)
{
    const Agent agent = agentOf(prefs);
    if (prefs.mode() == AppMode::review || agent == Agent::chat || prefs.projectURL())
        return std::nullopt;
    const QString command = agentCommand(prefs);
    if (agent == Agent::other)
        return QCoreApplication::translate("WelcomePages", "With a project folder your editor takes the screenshots itself with %1, notes and all.").arg(command);
    return QCoreApplication::translate("WelcomePages", "With a project folder %1 takes the screenshots itself with %2, notes and all.").arg(title(agent), command);
}

QString keyCaption(const Trigger& trigger)
{
    return sideCaption(trigger.key) + (trigger.isDoubleTap() ? QCoreApplication::translate("WelcomePages", ", twice") : QString());
}

QString islandExplanation(const QRectF& notch, bool notchRest)
{
    if (notch.width() > 0)
        return QCoreApplication::translate("WelcomePages", "While you take a shot, the hints and the microphone sit in the island around the notch at the top "
                  "of the screen. Point at it for quick ways: the whole page, a note, edits.");
    if (notchRest)
        return QCoreApplication::translate("WelcomePages", "The small island with three dots at the top centre of the screen is Tolvan. Point at it for quick "
                  "ways: the whole page, a note, edits. While you take a shot, the hints and the microphone are there "
                  "too.");
    return QCoreApplication::translate("WelcomePages", "While you take a shot, the hints and the microphone sit at the top centre of the screen. Push the "
              "pointer to the very top there for quick ways: the whole page, a note, edits.");
}

QString greetingTitle(const QRectF& notch, bool notchRest)
{
    if (notch.width() > 0 || notchRest)
        return QCoreApplication::translate("WelcomePages", "Tolvan is here — point at the island for quick ways");
    return QCoreApplication::translate("WelcomePages", "Tolvan is here — push the pointer to the top");
}

} // namespace tolvan::welcome
