#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>
#include <optional>

namespace tolvan {

// The coding agent the shots are for. The raw values are the case names and
// are stored in the settings and carried in invites, so they never change.
enum class Agent { claudeCode, codex, antigravity, other, chat };

// Every agent, in the order the settings list them.
inline constexpr std::array<Agent, 5> allAgents{Agent::claudeCode, Agent::codex, Agent::antigravity,
                                                Agent::other, Agent::chat};

QString toString(Agent agent);
// Exactly one of the five raw values, case-sensitive; anything else is none.
template <>
std::optional<Agent> fromString<Agent>(QStringView text);

// Display texts. The product names stay English; the rest is translated.
QString title(Agent agent);
QString subtitle(Agent agent);
std::optional<QString> commandAlternative(Agent agent);
// What the user types in the agent to read the newest session: "$tolvan" in
// Codex, "/tolvan" elsewhere.
QString readCommand(Agent agent);
// The line under the agent's name in the first-run walkthrough: what a shot
// becomes for it.
QString onboardingLine(Agent agent);

} // namespace tolvan
