#include "core/ChatOutput.h"

#include <QCoreApplication>

namespace tolvan {

QString toString(ChatOutput output)
{
    switch (output) {
    case ChatOutput::imageOnly: return QStringLiteral("imageOnly");
    case ChatOutput::textOnImage: return QStringLiteral("textOnImage");
    case ChatOutput::imageThenText: return QStringLiteral("imageThenText");
    }
    return {};
}

template <>
std::optional<ChatOutput> fromString<ChatOutput>(QStringView text)
{
    return caseNamed<ChatOutput>(text, allChatOutputs);
}

QString title(ChatOutput output)
{
    switch (output) {
    case ChatOutput::imageOnly: return QCoreApplication::translate("ChatOutput", "Only the picture");
    case ChatOutput::textOnImage: return QCoreApplication::translate("ChatOutput", "Notes on the picture");
    case ChatOutput::imageThenText: return QCoreApplication::translate("ChatOutput", "Picture, then notes as text");
    }
    return {};
}

} // namespace tolvan
