#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>

namespace tolvan {

// Build: the user's own project with an agent. Review: checking somebody
// else's work and sending edits.
enum class AppMode { build, review };

inline constexpr std::array<AppMode, 2> allAppModes{AppMode::build, AppMode::review};

QString toString(AppMode mode);
template <>
std::optional<AppMode> fromString<AppMode>(QStringView text);

QString title(AppMode mode);  // "Build", "Review"
QString choice(AppMode mode); // the sentence of the mode picker

} // namespace tolvan
