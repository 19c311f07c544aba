#include "core/IconPlace.h"

#include <QCoreApplication>

namespace tolvan {

QString toString(IconPlace place)
{
    switch (place) {
    case IconPlace::menuBar: return QStringLiteral("menuBar");
    case IconPlace::dock: return QStringLiteral("dock");
    case IconPlace::both: return QStringLiteral("both");
    }
    return {};
}

template <>
std::optional<IconPlace> fromString<IconPlace>(QStringView text)
{
    return caseNamed<IconPlace>(text, allIconPlaces);
}

QString title(IconPlace place)
{
    switch (place) {
    case IconPlace::menuBar: return QCoreApplication::translate("IconPlace", "In the tray");
    case IconPlace::dock: return QCoreApplication::translate("IconPlace", "In the taskbar");
    case IconPlace::both: return QCoreApplication::translate("IconPlace", "In the tray and the taskbar");
    }
    return {};
}

} // namespace tolvan
