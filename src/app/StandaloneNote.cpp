#include "app/StandaloneNote.h"

#include "core/AppMode.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "session/Agent.h"
#include "session/Delivery.h"
#include "session/PasteboardWriter.h"
#include "session/SessionStore.h"

#include <QCoreApplication>
#include <QLatin1Char>

namespace tolvan {

StandaloneNote::StandaloneNote(SessionStore& sessions, const Preferences& prefs)
    : m_sessions(sessions)
    , m_prefs(prefs)
{
}

// The texts keep the context they were first translated under.
void StandaloneNote::save(const QString& text, const std::optional<QString>& app) const
{
    const Preferences& prefs = m_prefs;
    if (prefs.sendsToChat()) {
        PasteboardWriter::writePrivate(text);
        Toast::show(QCoreApplication::translate("tolvan::AppDelegate", "Note copied — paste it into the chat"), 2);
        return;
    }
    if (Delivery::current(prefs).kind == Delivery::Kind::clipboard) {
        PasteboardWriter::writePrivate(text);
        Toast::show(Delivery::noteInClipboard(prefs), 5);
        return;
    }
    const auto added = m_sessions.addNote(text, app);
    if (!added) {
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("note not saved: ") + Log::errorText(added.error()));
        // The words are the user's: they stay within reach.
        PasteboardWriter::writePrivate(text);
        Toast::show(QCoreApplication::translate("tolvan::AppDelegate",
                                                "The note was not saved: the session folder could not be written.")
                        + QLatin1Char(' ')
                        + QCoreApplication::translate("tolvan::AppDelegate", "The text is on the clipboard."),
                    2);
        return;
    }
    if (prefs.mode() == AppMode::review)
        Toast::show(QCoreApplication::translate("tolvan::AppDelegate", "Note saved to the draft"), 2);
    else if (fromString<Agent>(prefs.agentRaw()) == Agent::codex)
        Toast::show(QCoreApplication::translate("tolvan::AppDelegate",
                                                "Note saved · $tolvan sends it with the screenshots"),
                    2);
    else
        Toast::show(QCoreApplication::translate("tolvan::AppDelegate",
                                                "Note saved · /tolvan sends it with the screenshots"),
                    2);
}

} // namespace tolvan
