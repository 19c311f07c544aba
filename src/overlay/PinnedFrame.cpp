#include "overlay/PinnedFrame.h"

#include "capture/CaptureExclusions.h"
#include "capture/ScreenGeometry.h"
#include "overlay/PinnedView.h"
#include "platform/PanelShapes.h"
#include "platform/WindowStates.h"
#include "ui/PanelCut.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <cmath>

namespace tolvan {

namespace {

QList<QRectF> screenRects()
{
    QList<QRectF> rects;
    for (const QScreen* screen : QGuiApplication::screens())
        rects.append(QRectF(screen->geometry()));
    return rects;
}

QScreen* screenOf(const QRectF& area)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRectF> rects;
    for (const QScreen* screen : screens)
        rects.append(QRectF(screen->geometry()));
    const std::optional<qsizetype> index = ScreenGeometry::screen(area.center(), rects);
    return index ? screens[*index] : nullptr;
}

QRegion scaled(const QRegion& region, double scale)
{
    if (scale == 1)
        return region;
    QRegion device;
    for (const QRect& r : region)
        device += QRectF(QPointF(r.topLeft()) * scale, QSizeF(r.size()) * scale).toAlignedRect();
    return device;
}

} // namespace

PinnedFrame::PinnedFrame(PanelShapes& shapes, std::shared_ptr<WindowStates> states, QObject* parent)
    : QObject(parent), m_shapes(shapes), m_states(std::move(states))
{
    // Where the strokes lie depends on a compositor, which may start or stop.
    m_shapes.watchCompositing([self = QPointer<PinnedFrame>(this)] {
        if (self)
            self->refresh();
    });
}

PinnedFrame::~PinnedFrame()
{
    unwatchScreens();
    tearDown();
}

void PinnedFrame::show(const QRectF& area)
{
    m_rect = area;
    if (m_screenWatch.isEmpty())
        watchScreens();
    refresh();
}

void PinnedFrame::hide()
{
    m_rect.reset();
    refresh();
    unwatchScreens();
}

void PinnedFrame::dragTo(const QRectF& area)
{
    // Into a gap between screens the window would go, and the drag with it.
    if (!ScreenGeometry::screen(area.center(), screenRects()))
        return;
    m_rect = area;
    refresh();
}

void PinnedFrame::watchScreens()
{
    unwatchScreens();
    const auto again = [this] { refresh(); };
    const auto rewatch = [this] {
        watchScreens();
        refresh();
    };
    m_screenWatch.append(connect(qApp, &QGuiApplication::screenAdded, this, rewatch));
    m_screenWatch.append(connect(qApp, &QGuiApplication::screenRemoved, this, rewatch));
    m_screenWatch.append(connect(qApp, &QGuiApplication::primaryScreenChanged, this, again));
    for (QScreen* screen : QGuiApplication::screens()) {
        m_screenWatch.append(connect(screen, &QScreen::geometryChanged, this, again));
        m_screenWatch.append(connect(screen, &QScreen::availableGeometryChanged, this, again));
        m_screenWatch.append(connect(screen, &QScreen::logicalDotsPerInchChanged, this, again));
    }
}

void PinnedFrame::unwatchScreens()
{
    for (const QMetaObject::Connection& connection : m_screenWatch)
        disconnect(connection);
    m_screenWatch.clear();
}

void PinnedFrame::tearDown()
{
    if (!m_view)
        return;
    CaptureExclusions::windowNumbers().remove(m_windowNumber);
    m_windowNumber = 0;
    m_view->hide();
    // Possibly called from the window's own mouse handler (the close
    // button): it goes once that handler has returned.
    m_view.release()->deleteLater();
}

void PinnedFrame::refresh()
{
    QScreen* screen = m_rect ? screenOf(*m_rect) : nullptr;
    if (!screen) {
        tearDown();
        return;
    }
    const QRectF area = *m_rect;
    if (!m_view) {
        m_view = std::make_unique<PinnedView>(*this);
        m_view->create();
        // Its states go with it from the first map on.
        m_states->keepAboveOnAllDesktops(quint64(m_view->winId()));
    }

    const QRect window = PinnedLayout::windowRect(area).toRect();
    if (m_view->geometry() != window)
        m_view->setGeometry(window);

    const double scale = screen->devicePixelRatio();
    QString label;
    const QSize pixels(qRound(area.width() * scale), qRound(area.height() * scale));
    if (badgeText)
        label = badgeText(pixels);
    else
        label = QStringLiteral("%1×%2").arg(qint64(area.width() * scale)).arg(qint64(area.height() * scale));
    const double textWidth = QFontMetricsF(PinnedView::labelFont()).horizontalAdvance(label);
    PinnedLayout layout = PinnedLayout::of(area.size(), area.top(), screen->availableGeometry().top(), textWidth);
    layout.around = !m_shapes.compositing();
    m_view->setLayout(layout, label);

    if (!m_view->isVisible()) {
        // Left out of captures before it is mapped: what lies below it is
        // made ready for a freeze before the frame covers it.
        m_windowNumber = quint64(m_view->winId());
        CaptureExclusions::windowNumbers().insert(m_windowNumber);
        m_view->show();
    }
    // Clicks reach the frame on its grips only; without a compositor the
    // window is cut to what it draws.
    m_shapes.setInputRegion(m_windowNumber, scaled(layout.inputRegion(), m_view->devicePixelRatio()));
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        PanelCut::apply(*m_view, layout.paintedRegion());
}

} // namespace tolvan
