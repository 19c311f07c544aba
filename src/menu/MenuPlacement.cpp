#include "menu/MenuPlacement.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tolvan::MenuPlacement {

namespace {

// `start` moved so that [start, start + length) lies in [low, high); a
// menu longer than the room starts at `low` (its start stays visible).
int keptIn(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high - length));
}

} // namespace

QPoint beside(QSize menu, const QRect& row, const QRect& screen)
{
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    int x = row.x() + row.width();
    const int roomRight = screenRight - x;
    const int roomLeft = row.x() - screen.x();
    // With room on neither side the wider one wins, and the menu is then
    // pushed inside the screen over the row.
    if (menu.width() > roomRight && (menu.width() <= roomLeft || roomLeft > roomRight))
        x = row.x() - menu.width();
    int y = row.y();
    if (y + menu.height() > screenBottom)
        y = row.y() + row.height() - menu.height();
    return {keptIn(x, menu.width(), screen.x(), screenRight), keptIn(y, menu.height(), screen.y(), screenBottom)};
}

QPoint under(QSize menu, const QRect& anchor, const QRect& screen, int gap)
{
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    int x = anchor.x();
    if (x + menu.width() > screenRight)
        x = anchor.x() + anchor.width() - menu.width();
    int y = anchor.y() + anchor.height() + gap;
    const int roomBelow = screenBottom - y;
    const int roomAbove = anchor.y() - gap - screen.y();
    if (menu.height() > roomBelow && (menu.height() <= roomAbove || roomAbove > roomBelow))
        y = anchor.y() - gap - menu.height();
    return {keptIn(x, menu.width(), screen.x(), screenRight), keptIn(y, menu.height(), screen.y(), screenBottom)};
}

QRect screenOf(const QWidget& widget)
{
    QScreen* screen = widget.window() ? widget.window()->screen() : widget.screen();
    if (!screen)
        screen = QGuiApplication::screenAt(widget.mapToGlobal(widget.rect().center()));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

namespace {

QRect globalRect(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

QSize sizeOf(QMenu& menu)
{
    menu.ensurePolished();
    return menu.sizeHint();
}

} // namespace

void popupBeside(QMenu& menu, const QWidget& widget)
{
    const QRect screen = screenOf(widget);
    const QRect row = globalRect(widget);
    // popup(), not exec(): the panel's event loop keeps running while a
    // menu is open.
    menu.popup(screen.isEmpty() ? QPoint(row.x() + row.width(), row.y()) : beside(sizeOf(menu), row, screen));
}

void popupUnder(QMenu& menu, const QWidget& widget, int gap)
{
    const QRect screen = screenOf(widget);
    const QRect anchor = globalRect(widget);
    menu.popup(screen.isEmpty() ? QPoint(anchor.x(), anchor.y() + anchor.height() + gap)
                                : under(sizeOf(menu), anchor, screen, gap));
}

} // namespace tolvan::MenuPlacement
