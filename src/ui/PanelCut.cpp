#include "ui/PanelCut.h"

#include "platform/PanelShapes.h"

#include <QHash>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tolvan::PanelCut {

QRegion region(const QPainterPath& path)
{
    return QRegion(path.toFillPolygon().toPolygon());
}

QRegion rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return region(path);
}

namespace {

PanelShapes*& handedShapes()
{
    static PanelShapes* shapes = nullptr;
    return shapes;
}

// What a shape is set to: the painted pixels, none with a compositor, and
// one pixel rather than an empty shape, which would show the whole window.
QRegion shape(const QRegion& painted)
{
    if (handedShapes() && handedShapes()->compositing())
        return QRegion();
    return painted.isEmpty() ? QRegion(0, 0, 1, 1) : painted;
}

// Every window cut so far with what it paints, so that a compositor that
// starts or stops while they show has them uncut or cut again.
struct Cut {
    QPointer<QWidget> widget;
    QPointer<QWindow> window;
    QRegion painted;
};

QHash<const QObject*, Cut>& cuts()
{
    static QHash<const QObject*, Cut> all;
    return all;
}

// A window that paints nothing is shown as nothing where the desktop can
// say so, rather than as the one pixel a mask keeps.
void showNothing(quint64 window, const QRegion& painted)
{
    if (painted.isEmpty() && window != 0 && handedShapes() && !handedShapes()->compositing())
        handedShapes()->setVisibleRegion(window, QRegion());
}

void cutWidget(QWidget& window, const QRegion& painted)
{
    const QRegion cut = shape(painted);
    if (cut.isEmpty())
        window.clearMask();
    else
        window.setMask(cut);
    showNothing(quint64(window.internalWinId()), painted);
}

void cutWindow(QWindow& window, const QRegion& painted)
{
    window.setMask(shape(painted));
    showNothing(window.handle() ? quint64(window.winId()) : 0, painted);
}

void remember(QObject& target, Cut cut)
{
    const QObject* key = &target;
    if (!cuts().contains(key))
        QObject::connect(&target, &QObject::destroyed, [key] { cuts().remove(key); });
    cuts().insert(key, std::move(cut));
}

void cutAgain()
{
    const QHash<const QObject*, Cut> all = cuts();
    for (const Cut& cut : all) {
        if (cut.widget)
            cutWidget(*cut.widget, cut.painted);
        else if (cut.window)
            cutWindow(*cut.window, cut.painted);
    }
}

} // namespace

void setShapes(PanelShapes& shapes)
{
    handedShapes() = &shapes;
    shapes.watchCompositing(cutAgain);
}

PanelShapes* shapes()
{
    return handedShapes();
}

void apply(QWidget& window, const QRegion& painted)
{
    remember(window, Cut{&window, nullptr, painted});
    cutWidget(window, painted);
}

void apply(QWindow& window, const QRegion& painted)
{
    remember(window, Cut{nullptr, &window, painted});
    cutWindow(window, painted);
}

} // namespace tolvan::PanelCut
