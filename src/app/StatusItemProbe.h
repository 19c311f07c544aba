#pragma once

#include "menu/IconPlacement.h"

namespace tolvan {

class TrayIcon;

// What the tray says of the program's icon, and the screens as the icon
// placement judges them. Replaces a walk over the program's windows: the
// tray icon's own geometry is what the desktop reports.
namespace StatusItemProbe {

// No tray, or the icon not shown: none. Shown by a tray that reports no
// position (StatusNotifier hosts give an empty geometry): unplaced. An
// embedded (XEmbed) icon: its frame, and whether its window is viewable.
IconPlacement::Icon icon(TrayIcon* tray);

// Every screen with its usable area and its hardware notch (none on the
// screens Linux knows today).
QList<IconPlacement::Screen> screens();

} // namespace StatusItemProbe

} // namespace tolvan
