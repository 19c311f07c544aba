#include "overlay/PinnedView.h"

#include "overlay/PinnedFrame.h"
#include "core/Brand.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace tolvan {

namespace {

constexpr double flashStep = 0.06;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Four arrows from the middle, the sign of a handle that moves.
void drawMoveSign(QPainter& painter, QPointF centre)
{
    const double r = 5.5;
    const double head = 2.2;
    QPen pen(withAlpha(Qt::white, 0.85), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(centre - QPointF(r, 0), centre + QPointF(r, 0));
    painter.drawLine(centre - QPointF(0, r), centre + QPointF(0, r));
    const QPointF tips[] = {{r, 0}, {-r, 0}, {0, r}, {0, -r}};
    for (const QPointF& tip : tips) {
        const QPointF end = centre + tip;
        const QPointF back =
            tip.x() != 0 ? QPointF(tip.x() > 0 ? -head : head, 0) : QPointF(0, tip.y() > 0 ? -head : head);
        const QPointF side = tip.x() != 0 ? QPointF(0, head) : QPointF(head, 0);
        painter.drawLine(end, end + back + side);
        painter.drawLine(end, end + back - side);
    }
}

} // namespace

PinnedView::PinnedView(PinnedFrame& owner)
    : m_owner(owner)
    , m_flashTimer(new QTimer(this))
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
             | Qt::NoDropShadowWindowHint);
    QSurfaceFormat format = this->format();
    format.setAlphaBufferSize(8);
    setFormat(format);
    setTitle(QStringLiteral("Tolvan pinned area"));
    m_flashTimer->setInterval(1000 / 60);
    m_flashTimer->setTimerType(Qt::PreciseTimer);
    connect(m_flashTimer, &QTimer::timeout, this, [this] {
        m_flashLevel = std::max(0.0, m_flashLevel - flashStep);
        if (m_flashLevel <= 0)
            m_flashTimer->stop();
        update();
    });
}

PinnedView::~PinnedView() = default;

QFont PinnedView::labelFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A view point is one logical pixel, whatever the screen's DPI.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(11.5 * 72.0 / dpi);
    font.setWeight(QFont::Medium);
    return font;
}

void PinnedView::setLayout(const PinnedLayout& layout, const QString& label)
{
    m_layout = layout;
    m_label = label;
    update();
}

void PinnedView::flash()
{
    m_flashLevel = 1;
    m_flashTimer->start();
    update();
}

void PinnedView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF f = m_layout.frame;
    if (!(f.width() > 0))
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a compositor the window is cut to its strokes and the fill of
    // the flash cannot be seen: the strokes light up with it as well.
    const QColor base = Brand::violet();
    const double light = m_flashLevel * 0.8;
    const QColor accent = QColor::fromRgbF(float(base.redF() + (1 - base.redF()) * light),
                                           float(base.greenF() + (1 - base.greenF()) * light),
                                           float(base.blueF() + (1 - base.blueF()) * light));
    const QColor shade = withAlpha(Qt::black, 0.30);

    painter.fillRect(f, withAlpha(accent, 0.06));
    if (m_flashLevel > 0)
        painter.fillRect(f, withAlpha(Qt::white, 0.42 * m_flashLevel));

    const QRectF outline = m_layout.outlineRect();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(shade, 4));
    painter.drawRect(outline);
    painter.setPen(QPen(withAlpha(accent, 0.95), 2));
    painter.drawRect(outline);

    const double arm = m_layout.bracketArm();
    const QRectF b = m_layout.bracketRect();
    QPainterPath brackets;
    const struct {
        QPointF corner;
        double dx;
        double dy;
    } corners[] = {{b.topLeft(), 1, 1}, {b.topRight(), -1, 1}, {b.bottomLeft(), 1, -1}, {b.bottomRight(), -1, -1}};
    for (const auto& c : corners) {
        brackets.moveTo(c.corner + QPointF(0, c.dy * arm));
        brackets.lineTo(c.corner);
        brackets.lineTo(c.corner + QPointF(c.dx * arm, 0));
    }
    painter.setPen(QPen(shade, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(brackets);
    painter.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(brackets);

    const QRectF label = m_layout.labelRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.07f, 0.07f, 0.07f, 0.82f));
    painter.drawRoundedRect(label, 8, 8);
    drawMoveSign(painter, QPointF(label.left() + 9 + 5.5, label.center().y()));
    painter.setPen(Qt::white);
    painter.setFont(labelFont());
    painter.drawText(QRectF(label.left() + 29, label.top(), label.width() - 29, label.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_label);

    const QRectF close = m_layout.closeRect();
    painter.setBrush(QColor::fromRgbF(0.07f, 0.07f, 0.07f, 0.85f));
    painter.setPen(QPen(withAlpha(Qt::white, 0.35), 1));
    painter.drawEllipse(close.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = close.center();
    painter.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
    painter.drawLine(c + QPointF(-4.5, 4.5), c + QPointF(4.5, -4.5));
}

void PinnedView::updateCursor(const std::optional<PinnedGrip>& grip)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (grip) {
        switch (grip->kind) {
        case PinnedGrip::Kind::move: shape = Qt::OpenHandCursor; break;
        case PinnedGrip::Kind::close: shape = Qt::PointingHandCursor; break;
        case PinnedGrip::Kind::resize: {
            const bool side = grip->left || grip->right;
            const bool level = grip->top || grip->bottom;
            if (side && level)
                shape = (grip->left == grip->top) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
            else
                shape = side ? Qt::SizeHorCursor : Qt::SizeVerCursor;
            break;
        }
        }
    }
    if (cursor().shape() != shape)
        setCursor(shape);
}

void PinnedView::mousePressEvent(QMouseEvent* event)
{
    m_grabbed = m_layout.grip(event->position());
    if (!m_grabbed || !m_owner.rect())
        return;
    m_dragging = true;
    m_startPointer = event->globalPosition();
    m_startRect = *m_owner.rect();
    if (m_grabbed->kind == PinnedGrip::Kind::move)
        setCursor(Qt::ClosedHandCursor);
}

void PinnedView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !m_grabbed) {
        updateCursor(m_layout.grip(event->position()));
        return;
    }
    if (m_grabbed->kind == PinnedGrip::Kind::close)
        return;
    QRectF bounds;
    for (const QScreen* screen : QGuiApplication::screens())
        bounds = bounds.united(QRectF(screen->geometry()));
    m_owner.dragTo(PinnedLayout::dragged(*m_grabbed, m_startRect, event->globalPosition() - m_startPointer, bounds));
}

void PinnedView::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<PinnedGrip> grabbed = m_grabbed;
    const bool wasDragging = m_dragging;
    m_dragging = false;
    m_grabbed.reset();
    if (!wasDragging || !grabbed)
        return;
    updateCursor(m_layout.grip(event->position()));
    // The callbacks may hide the frame, and with it this window: they run
    // last, and the frame lets the window go only from the event loop.
    if (grabbed->kind == PinnedGrip::Kind::close) {
        if (m_layout.grip(event->position()) == PinnedGrip::close() && m_owner.onUnpin)
            m_owner.onUnpin();
        return;
    }
    if (m_owner.onChange && m_owner.rect())
        m_owner.onChange(*m_owner.rect());
}

} // namespace tolvan
