#include "session/Agent.h"

#include <QCoreApplication>

namespace tolvan {

namespace {
// The texts are marked where they stand so that lupdate finds them.
QString translated(const char* text)
{
    return QCoreApplication::translate("Agent", text);
}

} // namespace

QString readCommand(Agent agent)
{
    return agent == Agent::codex ? QStringLiteral("$tolvan") : QStringLiteral("/tolvan");
}

QString toString(Agent agent)
{
    switch (agent) {
    case Agent::claudeCode: return QStringLiteral("claudeCode");
    case Agent::codex: return QStringLiteral("codex");
    case Agent::antigravity: return QStringLiteral("antigravity");
    case Agent::other: return QStringLiteral("other");
    case Agent::chat: return QStringLiteral("chat");
    }
    return {};
}

template <>
std::optional<Agent> fromString<Agent>(QStringView text)
{
    return caseNamed<Agent>(text, allAgents);
}

QString title(Agent agent)
{
    switch (agent) {
    case Agent::claudeCode: return QStringLiteral("Claude Code");
    case Agent::codex: return QStringLiteral("Codex");
    case Agent::antigravity: return QStringLiteral("Google Antigravity");
    case Agent::other: return translated(QT_TRANSLATE_NOOP("Agent", "Other editor"));
    case Agent::chat: return translated(QT_TRANSLATE_NOOP("Agent", "Ordinary chat"));
    }
    return {};
}

QString subtitle(Agent agent)
{
    switch (agent) {
    case Agent::claudeCode:
    case Agent::codex:
    case Agent::antigravity: return translated(QT_TRANSLATE_NOOP("Agent", "command ")) + readCommand(agent);
    case Agent::other: return translated(QT_TRANSLATE_NOOP("Agent", "Cursor, Copilot, Zed…"));
    case Agent::chat: return QStringLiteral("ChatGPT, Claude, Gemini…");
    }
    return {};
}

std::optional<QString> commandAlternative(Agent agent)
{
    if (agent == Agent::codex)
        return translated(QT_TRANSLATE_NOOP(
            "Agent", "In the terminal and the editor type $tolvan; in the Codex app /tolvan works too."));
    return std::nullopt;
}

QString onboardingLine(Agent agent)
{
    switch (agent) {
    case Agent::claudeCode:
    case Agent::antigravity:
        return translated(QT_TRANSLATE_NOOP("Agent", "Screenshots go into the project; /tolvan reads them with your notes."));
    case Agent::codex:
        return translated(QT_TRANSLATE_NOOP("Agent", "Screenshots go into the project; $tolvan reads them with your notes."));
    case Agent::other: return translated(QT_TRANSLATE_NOOP("Agent", "Cursor, Copilot, Zed… — the same, through /tolvan."));
    case Agent::chat:
        return translated(
            QT_TRANSLATE_NOOP("Agent", "ChatGPT, Claude, Gemini… — one picture with your words, Ctrl+V in the chat."));
    }
    return {};
}

} // namespace tolvan
