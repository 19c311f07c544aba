#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>

namespace tolvan {

// The nine modifier keys that can be the screenshot key or the delete key,
// left and right told apart. The raw values are what the settings store.
enum class ModifierKey {
    leftControl,
    rightControl,
    leftShift,
    rightShift,
    leftCommand, // the left Super key
    rightCommand,
    leftOption, // the left Alt key
    rightOption,
    fn,
};

inline constexpr std::array<ModifierKey, 9> allModifierKeys{
    ModifierKey::leftControl, ModifierKey::rightControl, ModifierKey::leftShift,
    ModifierKey::rightShift,  ModifierKey::leftCommand,  ModifierKey::rightCommand,
    ModifierKey::leftOption,  ModifierKey::rightOption,  ModifierKey::fn,
};

QString toString(ModifierKey key);
template <>
std::optional<ModifierKey> fromString<ModifierKey>(QStringView text);

// The key's localized name: "left Ctrl", "right Super", "fn" …
QString displayName(ModifierKey key);

// The side under a drawn key cap: the localized "left" or "right"; "" for fn.
QString sideCaption(ModifierKey key);

// The word on a drawn key cap: "Ctrl", "Shift", "Super", "Alt" or "fn",
// the same in every language.
QString keyCapSymbol(ModifierKey key);

} // namespace tolvan
