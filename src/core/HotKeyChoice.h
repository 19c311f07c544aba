#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>

namespace tolvan {

// The note key: N with one of three sets of modifiers, or no key at all.
// The raw value is what the "noteHotKey" setting stores.
enum class HotKeyChoice {
    optionCommandN,        // Alt+Super+N
    controlOptionCommandN, // Ctrl+Alt+Super+N
    controlCommandN,       // Ctrl+Super+N
    off,
};

inline constexpr std::array<HotKeyChoice, 4> allHotKeyChoices{
    HotKeyChoice::optionCommandN, HotKeyChoice::controlOptionCommandN, HotKeyChoice::controlCommandN,
    HotKeyChoice::off};

QString toString(HotKeyChoice choice);
template <>
std::optional<HotKeyChoice> fromString<HotKeyChoice>(QStringView text);

// How the choice is shown: the key combination as written ("Alt+Super+N"),
// or the localized "Off".
QString displayText(HotKeyChoice choice);

} // namespace tolvan
