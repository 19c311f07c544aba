#include "overlay/SelectionView.h"

#include "overlay/HUDPill.h"
#include "overlay/OverlayDrawing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>

namespace tolvan {

namespace {

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

double scaleOf(const QSize& frame, const QImage& frozen)
{
    return frame.width() > 0 && !frozen.isNull() ? double(frozen.width()) / frame.width() : 1.0;
}

} // namespace

SelectionView::SelectionView(const QSize& frame, const QImage& frozen, const ImageBudget& budget, bool multiRegion,
                             const OverlayOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<OverlayModel>(QRectF(QPointF(0, 0), QSizeF(frame)), scaleOf(frame, frozen), budget,
                                             multiRegion, options))
    , m_frozen(frozen)
{
    resize(frame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // Everything is painted here, the picture included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    m_toolPill = new HUDPill(this);
}

SelectionView::~SelectionView() = default;

void SelectionView::setFrameWords(const QList<TextTokens::FrameWord>& words)
{
    m_model->setFrameWords(words);
    update();
}

void SelectionView::setPointer(QPointF point, Qt::KeyboardModifiers modifiers)
{
    apply(m_model->pointerMoved(point, modifiers));
}

void SelectionView::fadeIn(int durationMs)
{
    if (m_fadeAnimation)
        m_fadeAnimation->stop();
    if (durationMs <= 0) {
        m_fade = 1;
        update();
        return;
    }
    m_fade = 0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fade = value.toDouble();
        update();
    });
    m_fadeAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SelectionView::applyDictation(const QString& text, int chunk, const std::optional<QUuid>& area)
{
    apply(m_model->applyDictation(text, chunk, area));
}

bool SelectionView::undoLastMark()
{
    const OverlayEffects effects = m_model->undoLastMark();
    apply(effects);
    return effects.used;
}

bool SelectionView::chooseToolByKey(int index)
{
    OverlayEffects effects = m_model->chooseToolByKey(index, std::chrono::steady_clock::now());
    if (effects.used)
        effects.activity = true;
    apply(effects);
    return effects.used;
}

std::optional<QRectF> SelectionView::toolStripRect() const
{
    return m_model->toolStripRect();
}

void SelectionView::apply(const OverlayEffects& effects)
{
    effects.writeLog();
    if (effects.activity && onActivity)
        onActivity();
    if (effects.selectionBegan && onSelectionBegan)
        onSelectionBegan();
    if (effects.areaChosen && onAreaChosen)
        onAreaChosen(*effects.areaChosen);
    if (effects.userEdit && onUserEdit)
        onUserEdit(*effects.userEdit);
    if (!effects.dirty.isEmpty()) {
        layoutPills();
        // Antialiased edges reach half a pixel past the rect.
        update(effects.dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    if (effects.finish && onFinish) {
        QList<SelectedRegion> areas = effects.finish->areas;
        // Every close that keeps areas hands their text estimates along, the
        // single area of a one-area overlay included.
        for (SelectedRegion& area : areas)
            area.textTokens = m_model->textTokens(area.rect);
        onFinish(areas, effects.finish->reason);
    }
}

void SelectionView::layoutPills()
{
    const std::optional<QRectF> strip = m_model->toolStripRect();
    if (!strip) {
        m_toolPill->hide();
        return;
    }
    const MarkTool tool = m_model->tool();
    const bool sticky = m_model->toolIsSticky();
    m_toolPill->show(strip->toAlignedRect(), 15, [tool, sticky](QPainter& painter, const QRectF& bounds) {
        OverlayDrawing::drawToolStrip(painter, bounds, tool, sticky);
    });
}

const QImage& SelectionView::pictureFor(qreal devicePixelRatio)
{
    const QSize pixels(qRound(width() * devicePixelRatio), qRound(height() * devicePixelRatio));
    if (m_picture.isNull() || m_picture.size() != pixels) {
        // Once per overlay (and per pixel ratio): a 1:1 picture in the
        // backing store's own format blits without conversion or scaling.
        QImage picture = m_frozen.size() == pixels
            ? m_frozen
            : m_frozen.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
            picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(devicePixelRatio);
        m_picture = picture;
    }
    return m_picture;
}

void SelectionView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_frozen.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        const QImage& picture = pictureFor(devicePixelRatioF());
        const qreal ratio = picture.devicePixelRatio();
        for (const QRect& r : event->region()) {
            const QRectF source(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio);
            painter.drawImage(QRectF(r), picture, source);
        }
    }
    // The first frame of the fade is the picture alone.
    if (m_fade <= 0)
        return;
    OverlayDrawing::Look look;
    look.accent = palette().color(QPalette::Highlight);
    look.opacity = m_fade;
    OverlayDrawing::paint(painter, *m_model, look);
}

void SelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        apply(m_model->press(event->position(), event->modifiers(), 1));
        updateLoupe();
    } else if (event->button() == Qt::RightButton) {
        apply(m_model->rightPress());
    }
}

void SelectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        apply(m_model->press(event->position(), event->modifiers(), 2));
        updateLoupe();
    } else if (event->button() == Qt::RightButton) {
        apply(m_model->rightPress());
    }
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons().testFlag(Qt::LeftButton) && m_model->isPressed())
        apply(m_model->drag(event->position(), event->modifiers()));
    else
        apply(m_model->pointerMoved(event->position(), event->modifiers()));
    updateLoupe();
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_model->isPressed()) {
        apply(m_model->release(event->position(), event->modifiers()));
        updateLoupe();
    }
}

void SelectionView::leaveEvent(QEvent*)
{
    apply(m_model->pointerLeft());
}

void SelectionView::keyPressEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key())) {
        apply(m_model->modifiersChanged(event->modifiers()));
        event->ignore();
        return;
    }
    const OverlayEffects effects = m_model->key(event->key(), event->modifiers(), std::chrono::steady_clock::now());
    apply(effects);
    if (!effects.used)
        event->ignore();
}

void SelectionView::keyReleaseEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key()))
        apply(m_model->modifiersChanged(event->modifiers()));
    event->ignore();
}

bool SelectionView::focusNextPrevChild(bool)
{
    return false;
}

} // namespace tolvan
