#include "core/HotKeyChoice.h"

#include <QCoreApplication>

namespace tolvan {

QString toString(HotKeyChoice choice)
{
    switch (choice) {
    case HotKeyChoice::optionCommandN: return QStringLiteral("optionCommandN");
    case HotKeyChoice::controlOptionCommandN: return QStringLiteral("controlOptionCommandN");
    case HotKeyChoice::controlCommandN: return QStringLiteral("controlCommandN");
    case HotKeyChoice::off: return QStringLiteral("off");
    }
    return {};
}

template <>
std::optional<HotKeyChoice> fromString<HotKeyChoice>(QStringView text)
{
    return caseNamed<HotKeyChoice>(text, allHotKeyChoices);
}

QString displayText(HotKeyChoice choice)
{
    switch (choice) {
    case HotKeyChoice::optionCommandN: return QStringLiteral("Alt+Super+N");
    case HotKeyChoice::controlOptionCommandN: return QStringLiteral("Ctrl+Alt+Super+N");
    case HotKeyChoice::controlCommandN: return QStringLiteral("Ctrl+Super+N");
    case HotKeyChoice::off: return QCoreApplication::translate("HotKeyChoice", "Off");
    }
    return {};
}

} // namespace tolvan
