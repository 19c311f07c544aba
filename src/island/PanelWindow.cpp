#include "island/PanelWindow.h"

#include "capture/CaptureExclusions.h"
#include "platform/PanelShapes.h"
#include "ui/PanelCut.h"

#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QWindow>

namespace tolvan {
namespace {

// The offscreen platform of tests and of a program without a display
// neither stacks nor shapes windows, and says so on every try.
bool stacksAndShapes()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

QList<PanelWindow*>& panels()
{
    static QList<PanelWindow*> all;
    return all;
}

} // namespace

PanelWindow::PanelWindow(int level, bool keyable)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint
                           | (keyable ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus))
    , m_level(level)
    , m_keyable(keyable)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (!keyable)
        setFocusPolicy(Qt::NoFocus);
    panels().append(this);
}

PanelWindow::~PanelWindow()
{
    panels().removeAll(this);
    if (m_mapped)
        CaptureExclusions::windowNumbers().remove(m_number);
}

void PanelWindow::setInputRegion(const QRegion& region)
{
    m_input = region;
    applyInput();
}

void PanelWindow::setPaintedRegion(const QRegion& region)
{
    m_painted = region;
    if (!m_mapped || m_transparent || region.isEmpty() || !stacksAndShapes()) {
        applyPainted();
        return;
    }
    // The pixels on the server stay those of the last paint until the next
    // one goes out: the shape takes in both the old and the new region now
    // and narrows to the new one once that paint is out (event()). A repaint
    // of what it loses makes sure one comes.
    const QRegion wider = m_cut.united(region);
    cut(wider);
    m_narrowing = wider != region;
    if (m_narrowing)
        update(wider - region);
}

void PanelWindow::setOpacity(double opacity)
{
    setWindowOpacity(opacity);
    const bool transparent = opacity <= 0;
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    applyPainted();
}

void PanelWindow::present()
{
    if (!isVisible())
        show();
    restack();
}

void PanelWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_number = quint64(winId());
    m_mapped = true;
    CaptureExclusions::windowNumbers().insert(m_number);
    applyInput();
    applyPainted();
    restack();
}

bool PanelWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The update request paints the dirty parts of the window and puts
    // them out on the connection; a shape sent after them reaches the
    // server after them.
    if (event->type() == QEvent::UpdateRequest && m_narrowing) {
        m_narrowing = false;
        applyPainted();
    }
    return handled;
}

void PanelWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_narrowing = false;
    if (m_mapped)
        CaptureExclusions::windowNumbers().remove(m_number);
    m_mapped = false;
}

void PanelWindow::applyInput()
{
    if (!m_mapped)
        return;
    QRegion device;
    const qreal scale = devicePixelRatioF();
    for (const QRect& r : m_input)
        device += QRect((QRectF(r).topLeft() * scale).toPoint(), (QSizeF(r.size()) * scale).toSize());
    // The kit's handed shapes: panels are made by process-wide presenters.
    if (PanelShapes* shapes = PanelCut::shapes())
        shapes->setInputRegion(m_number, device);
}

void PanelWindow::applyPainted()
{
    if (!m_mapped || !stacksAndShapes() || (!m_painted && !m_transparent && mask().isEmpty()))
        return;
    m_narrowing = false;
    cut(m_transparent ? QRegion() : m_painted.value_or(QRegion(rect())));
}

void PanelWindow::cut(const QRegion& region)
{
    m_cut = region;
    PanelCut::apply(*this, region);
}

void PanelWindow::restack()
{
    if (!stacksAndShapes())
        return;
    raise();
    for (PanelWindow* other : panels())
        if (other != this && other->m_mapped && other->m_level > m_level)
            other->raise();
}

} // namespace tolvan
