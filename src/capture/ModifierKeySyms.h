#pragma once

#include "core/ModifierKey.h"

#include <QList>
#include <QtGlobal>

#include <optional>

// Which keys of the keyboard mapping are the nine trigger keys. Keys are
// named by keysym, so a key is found wherever the keymap puts it.
namespace tolvan::ModifierKeySyms {

// The keysyms that name `key`: Control_L for leftControl, Super_R for
// rightCommand, Alt_R or ISO_Level3_Shift (right Alt as AltGr) for
// rightOption … and none for fn, which the keyboard never reports.
QList<quint32> of(ModifierKey key);

// The trigger key a keysym names, if any.
std::optional<ModifierKey> keyOf(quint32 keysym);

// The Alt keys use Shift as their "other" modifier; all others use Alt.
bool isOption(ModifierKey key);

} // namespace tolvan::ModifierKeySyms
