#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>
#include <optional>

namespace tolvan {

// Where an edit stands, on the maker's board and in the reviewer's list of
// sent edits. The raw values are the case names; Board.json, the sent list
// and replies store them, so they never change.
enum class EditState { sent, received, accepted, declined, working, done, returned, confirmed };

inline constexpr std::array<EditState, 8> allEditStates{EditState::sent,    EditState::received, EditState::accepted,
                                                        EditState::declined, EditState::working, EditState::done,
                                                        EditState::returned, EditState::confirmed};

QString toString(EditState state);
// Exactly one of the eight raw values, case-sensitive.
template <>
std::optional<EditState> fromString<EditState>(QStringView text);

// The title people see: "New", "In work", "Done — please check" …, translated.
QString title(EditState state);

// Whether the maker's replies carry the state: received, accepted, declined,
// working and done. Sent, returned and confirmed are the reviewer's own.
bool isReplyState(EditState state);

} // namespace tolvan
