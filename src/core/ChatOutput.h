#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>

namespace tolvan {

// What a shot for a chat puts on the clipboard.
enum class ChatOutput { imageOnly, textOnImage, imageThenText };

inline constexpr std::array<ChatOutput, 3> allChatOutputs{ChatOutput::imageOnly, ChatOutput::textOnImage,
                                                          ChatOutput::imageThenText};

QString toString(ChatOutput output);
template <>
std::optional<ChatOutput> fromString<ChatOutput>(QStringView text);

QString title(ChatOutput output);

} // namespace tolvan
