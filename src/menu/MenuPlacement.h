#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

namespace tolvan {

// Where the menus of the panel's rows open: toward the side with room, and
// wholly on the screen that holds the panel. The panel often sits against
// a screen edge (the tray is in a corner), so "right of the row" or "under
// the row" is only the first choice.
namespace MenuPlacement {

// A submenu beside `row` (global coordinates): to its right, or to its left
// when the right has too little room; its top level with the row's top, or
// its bottom level with the row's bottom when below has too little room;
// then kept inside `screen`.
QPoint beside(QSize menu, const QRect& row, const QRect& screen);

// A pull-down of `anchor`: under it (`gap` apart), or above it when below
// has too little room; its left edge level with the anchor's, or its right
// edge level with the anchor's when the right has too little room; then
// kept inside `screen`.
QPoint under(QSize menu, const QRect& anchor, const QRect& screen, int gap = 0);

// The usable area of the screen that holds `widget`'s window.
QRect screenOf(const QWidget& widget);

// Opens `menu` without blocking, beside or under `widget`, as above.
void popupBeside(QMenu& menu, const QWidget& widget);
void popupUnder(QMenu& menu, const QWidget& widget, int gap = 0);

} // namespace MenuPlacement
} // namespace tolvan
