#include "capture/WindowSnap.h"

#include "capture/CaptureExclusions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tolvan::WindowSnap {

namespace {

constexpr double minimumSide = 40;
constexpr double minimumAlpha = 0.05;

bool systemOwner(const WindowList::Window& w)
{
    for (const QString& name : systemOwners()) {
        if (w.windowClass.compare(name, Qt::CaseInsensitive) == 0 || w.instance.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool inBands(int layer)
{
    return (layer >= Layer::normal && layer < Layer::dock) || (layer > Layer::status && layer < Layer::screenSaver);
}

} // namespace

const QStringList& systemOwners()
{
    static const QStringList owners{
        QStringLiteral("plasmashell"), QStringLiteral("gnome-shell"),   QStringLiteral("krunner"),
        QStringLiteral("xfce4-panel"), QStringLiteral("xfce4-notifyd"), QStringLiteral("dunst"),
        QStringLiteral("trayer"),
    };
    return owners;
}

Screens Screens::current()
{
    Screens result;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        // Qt keeps a screen's corner where the window system has it and
        // scales only what lies beyond it.
        const QSize size(int(std::lround(geometry.width() * ratio)), int(std::lround(geometry.height() * ratio)));
        result.screens.append({QRect(geometry.topLeft(), size), ratio > 0 ? ratio : 1});
    }
    return result;
}

QRectF Screens::toPoints(const QRect& pixels) const
{
    const Screen* on = nullptr;
    for (const Screen& s : screens) {
        if (s.pixels.contains(pixels.center())) {
            on = &s;
            break;
        }
    }
    if (!on && !screens.isEmpty())
        on = &screens.front();
    if (!on)
        return QRectF(pixels);
    const QPointF origin(on->pixels.topLeft());
    const QPointF topLeft = origin + (QPointF(pixels.topLeft()) - origin) / on->ratio;
    return QRectF(topLeft, QSizeF(pixels.size()) / on->ratio);
}

QPoint Screens::toPixels(QPointF points) const
{
    for (const Screen& s : screens) {
        const QPointF origin(s.pixels.topLeft());
        const QPointF pixel = origin + (points - origin) * s.ratio;
        if (s.pixels.contains(QPoint(int(std::floor(pixel.x())), int(std::floor(pixel.y())))))
            return QPoint(int(std::floor(pixel.x())), int(std::floor(pixel.y())));
    }
    return QPoint(int(std::floor(points.x())), int(std::floor(points.y())));
}

int layer(const WindowList::Window& window)
{
    using Type = WindowList::Window::Type;
    if (window.type == Type::desktop || window.below)
        return Layer::desktop;
    if (window.type == Type::dock)
        return Layer::dock;
    if (window.type == Type::notification)
        return Layer::status;
    if (window.above)
        return Layer::floating;
    return Layer::normal;
}

QList<Window> offered(const QList<WindowList::Window>& windows, const Own& own, const Screens& screens)
{
    QList<Window> result;
    for (const WindowList::Window& w : windows) {
        const bool ours = (w.pid && *w.pid == own.pid) || own.panels.contains(w.id);
        // The overlay and the panels are the program's own floating layer,
        // whatever type they were mapped with: an overlay listed as an
        // ordinary window would cover every point and every click would take
        // the screen.
        const int l = own.panels.contains(w.id) ? std::max(layer(w), Layer::floating) : layer(w);
        if (!inBands(l))
            continue;
        if (l != Layer::normal && (ours || systemOwner(w)))
            continue;
        if (w.opacity && *w.opacity <= minimumAlpha)
            continue;
        if (!w.bounds)
            continue;
        const QRectF frame = screens.toPoints(*w.bounds);
        if (frame.width() < minimumSide || frame.height() < minimumSide)
            continue;
        result.append({frame, !w.windowClass.isEmpty() ? w.windowClass : w.instance, l});
    }
    return result;
}

Desktop Desktop::now(WindowList& list, std::optional<quint64> overlay)
{
    Desktop desktop;
    desktop.windows = list.onScreen().value_or(QList<WindowList::Window>{});
    desktop.own.pid = qint32(QCoreApplication::applicationPid());
    desktop.own.panels = CaptureExclusions::windowNumbers();
    if (overlay)
        desktop.own.panels.insert(*overlay);
    desktop.screens = Screens::current();
    return desktop;
}

QList<Window> offered(const Desktop& desktop)
{
    return offered(desktop.windows, desktop.own, desktop.screens);
}

QList<Window> onScreen(WindowList& list, std::optional<quint64> overlay)
{
    return offered(Desktop::now(list, overlay));
}

std::optional<Window> window(QPointF point, const QList<Window>& windows)
{
    // The right and bottom edges lie outside, so two windows that touch
    // never share a point.
    const auto holds = [](const QRectF& rect, QPointF p) {
        const QRectF r = rect.normalized();
        return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
    };
    for (const Window& candidate : windows) {
        if (holds(candidate.frame, point))
            return candidate;
    }
    return std::nullopt;
}

} // namespace tolvan::WindowSnap
