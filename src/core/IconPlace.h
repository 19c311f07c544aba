#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>

namespace tolvan {

// Where the app's icon lives. The raw values are the stored ones and keep
// their historic names: menuBar is the tray, dock the taskbar.
enum class IconPlace { menuBar, dock, both };

inline constexpr std::array<IconPlace, 3> allIconPlaces{IconPlace::menuBar, IconPlace::dock, IconPlace::both};

QString toString(IconPlace place);
template <>
std::optional<IconPlace> fromString<IconPlace>(QStringView text);

QString title(IconPlace place);

} // namespace tolvan
