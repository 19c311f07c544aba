#include "session/Delivery.h"

#include "core/Preferences.h"
#include "session/Agent.h"
#include "session/SkillWriter.h"

#include <QCoreApplication>

namespace tolvan {
namespace {

// An unknown stored agent counts as Claude Code everywhere here.
Agent agentOf(const Preferences& preferences)
{
    return fromString<Agent>(preferences.agentRaw()).value_or(Agent::claudeCode);
}

} // namespace

Delivery Delivery::current()
{
    return current(Preferences::shared());
}

Delivery Delivery::current(const Preferences& preferences)
{
    if (preferences.mode() == AppMode::review)
        return review();
    if (preferences.sendsToChat())
        return chat();
    const std::optional<QString> project = preferences.projectURL();
    if (!project)
        return clipboard();
    const Agent agent = agentOf(preferences);
    const std::optional<QString> skill = SkillWriter::mainPath(agent);
    if (!skill) // the chat agent has no skill and reads no project
        return clipboard();
    const QString command = readCommand(agent);
    const SkillWriter::State state = SkillWriter::state(*project, *skill, SkillWriter::mainTemplate);
    return Delivery::project(command, state == SkillWriter::State::missing);
}

std::optional<QString> Delivery::named(const Preferences& preferences)
{
    const Agent agent = agentOf(preferences);
    if (agent == Agent::other)
        return std::nullopt;
    return title(agent);
}

std::optional<QString> Delivery::afterShot(const Delivery& delivery)
{
    return afterShot(delivery, Preferences::shared());
}

std::optional<QString> Delivery::afterShot(const Delivery& delivery, const Preferences& preferences)
{
    const std::optional<QString> name = named(preferences);
    switch (delivery.kind) {
    case Kind::project:
        if (delivery.skillMissing)
            return tr("In the series — %1 is not in the project yet").arg(delivery.command);
        return name ? tr("In the series — %1 in %2").arg(delivery.command, *name)
                    : tr("In the series — %1 in your editor").arg(delivery.command);
    case Kind::clipboard:
        return name ? tr("In the clipboard — Ctrl+V in %1").arg(*name) : tr("In the clipboard — Ctrl+V in your editor");
    case Kind::chat:
    case Kind::review: return std::nullopt;
    }
    return std::nullopt;
}

QString Delivery::firstShotHint(const Delivery& delivery)
{
    return firstShotHint(delivery, Preferences::shared());
}

QString Delivery::firstShotHint(const Delivery& delivery, const Preferences& preferences)
{
    const std::optional<QString> name = named(preferences);
    switch (delivery.kind) {
    case Kind::project:
        if (delivery.skillMissing)
            return name ? tr("The screenshot is in the project, but %1 is not there yet — add it in Tolvan "
                             "Settings → Agent. Until then, Ctrl+V in %2")
                              .arg(delivery.command, *name)
                        : tr("The screenshot is in the project, but %1 is not there yet — add it in Tolvan "
                             "Settings → Agent. Until then, Ctrl+V in your editor")
                              .arg(delivery.command);
        return name ? tr("The screenshot is in the project — type %1 in %2").arg(delivery.command, *name)
                    : tr("The screenshot is in the project — type %1 in your editor").arg(delivery.command);
    case Kind::clipboard:
        return name ? tr("The screenshot is in the clipboard — press Ctrl+V in %1").arg(*name)
                    : tr("The screenshot is in the clipboard — press Ctrl+V in your editor");
    case Kind::chat: return tr("Now press Ctrl+V in the chat");
    case Kind::review: return tr("When you are done — Review and send… in the Tolvan menu");
    }
    return {};
}

std::optional<QString> Delivery::nextStep(const Delivery& delivery)
{
    return nextStep(delivery, Preferences::shared());
}

std::optional<QString> Delivery::nextStep(const Delivery& delivery, const Preferences& preferences)
{
    const std::optional<QString> name = named(preferences);
    switch (delivery.kind) {
    case Kind::project:
        if (delivery.skillMissing)
            return tr("%1 is not in the project yet — add it in Settings → Agent").arg(delivery.command);
        return name ? tr("type %1 in %2").arg(delivery.command, *name)
                    : tr("type %1 in your editor").arg(delivery.command);
    case Kind::clipboard: return name ? tr("Ctrl+V in %1").arg(*name) : tr("Ctrl+V in your editor");
    case Kind::chat: return std::nullopt;
    case Kind::review: return tr("send it from the Tolvan menu when you are done");
    }
    return std::nullopt;
}

QString Delivery::noteInClipboard()
{
    return noteInClipboard(Preferences::shared());
}

QString Delivery::noteInClipboard(const Preferences& preferences)
{
    const std::optional<QString> name = named(preferences);
    return name ? tr("Note in the clipboard — paste it into %1 with Ctrl+V").arg(*name)
                : tr("Note in the clipboard — paste it into your editor with Ctrl+V");
}

} // namespace tolvan
