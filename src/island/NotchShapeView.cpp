#include "island/NotchShapeView.h"

#include "core/Brand.h"
#include "ui/PanelCut.h"
#include "ui/Spring.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPauseAnimation>
#include <QPolygonF>
#include <QRegion>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace tolvan {

// The status mark: drawn above the content, never hit by the pointer.
class NotchDot : public QWidget {
public:
    explicit NotchDot(QWidget* parent)
        : QWidget(parent)
        , m_fade(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_opacity = v.toDouble();
            update();
        });
    }

    void set(std::optional<QPointF> at, NotchShapeView::Mark mark, double seconds)
    {
        const double target = at ? 1.0 : 0.0;
        if (at) {
            m_at = *at;
            m_mark = mark;
        }
        m_fade->stop();
        if (seconds > 0 && m_opacity != target) {
            m_fade->setStartValue(m_opacity);
            m_fade->setEndValue(target);
            m_fade->setDuration(int(std::lround(seconds * 1000)));
            m_fade->start();
        } else {
            m_opacity = target;
        }
        update();
    }

    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double opacity = m_opacity * static_cast<const NotchShapeView*>(parentWidget())->viewOpacity();
        if (opacity <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        p.setPen(Qt::NoPen);
        QColor fill = Brand::violet();
        double diameter = 6;
        double glow = 3.5;
        QList<QPointF> centres{m_at};
        switch (m_mark) {
        case NotchShapeView::Mark::ready:
            diameter = 3.6;
            glow = 2.5;
            centres = {m_at - QPointF(5.5, 0), m_at, m_at + QPointF(5.5, 0)};
            break;
        case NotchShapeView::Mark::news:
            fill = Brand::ember();
            break;
        case NotchShapeView::Mark::blocked:
            fill = Brand::error();
            break;
        }
        // The glow: the fill's own colour at 0.85, fading out over the
        // shadow radius around each circle.
        for (const QPointF& c : centres) {
            const double r = diameter / 2;
            QRadialGradient halo(c, r + glow);
            QColor inner = fill;
            inner.setAlphaF(0.85f);
            QColor outer = fill;
            outer.setAlphaF(0);
            halo.setColorAt(r / (r + glow), inner);
            halo.setColorAt(1, outer);
            p.setBrush(halo);
            p.drawEllipse(c, r + glow, r + glow);
            p.setBrush(fill);
            p.drawEllipse(c, r, r);
        }
    }

private:
    QVariantAnimation* m_fade;
    QPointF m_at;
    NotchShapeView::Mark m_mark = NotchShapeView::Mark::ready;
    double m_opacity = 0;
};

NotchShapeView::NotchShapeView(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_clip(new QWidget(this))
    , m_dot(new NotchDot(this))
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_motion(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    m_clip->setAttribute(Qt::WA_NoSystemBackground);
    m_clip->setGeometry(rect());
    m_content->setParent(m_clip);
    m_content->setGeometry(rect());
    m_content->show();
    m_opacity->setOpacity(1);
    m_opacity->setEnabled(false); // full opacity draws directly
    m_content->setGraphicsEffect(m_opacity);
    m_dot->setGeometry(rect());
    m_dot->raise();
    m_clip->setMask(QRegion(0, 0, 0, 0));

    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this] {
        if (!m_motionKind)
            return;
        const double t = progress(*m_motionKind, m_motion->currentTime() / 1000.0);
        present(Notch::mix(m_from, m_target, t));
    });
    connect(m_motion, &QVariantAnimation::finished, this, [this] { finishMotion(); });
}

NotchShapeView::~NotchShapeView() = default;

double NotchShapeView::duration(Motion motion)
{
    switch (motion) {
    case Motion::grow:
        return Spring{0.42, 0.14}.settlingDuration();
    case Motion::settle:
        return Spring{0.34, 0.04}.settlingDuration();
    case Motion::shrink:
        return 0.3;
    }
    return 0;
}

double NotchShapeView::progress(Motion motion, double seconds)
{
    switch (motion) {
    case Motion::grow:
        return Spring{0.42, 0.14}.value(seconds);
    case Motion::settle:
        return Spring{0.34, 0.04}.value(seconds);
    case Motion::shrink: {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.45, 0), QPointF(0.75, 0.3), QPointF(1, 1));
        return curve.valueForProgress(std::clamp(seconds / 0.3, 0.0, 1.0));
    }
    }
    return 1;
}

void NotchShapeView::setShape(const Notch::Form& form, std::optional<Notch::Form> from,
                              std::optional<Motion> motion, std::function<void()> completion)
{
    const Notch::Outline target = Notch::outline(form);
    // A motion still running ends here; its completion runs as if it had
    // finished (newer owners guard against it with their own counters).
    std::function<void()> replaced = std::move(m_completion);
    m_completion = {};
    const bool wasMoving = isMoving();

    Notch::Outline start = target;
    bool animate = false;
    if (from) {
        start = Notch::outline(*from);
        animate = motion.has_value();
    } else if (m_outline) {
        start = *m_outline;
        animate = motion.has_value();
    }
    m_motion->stop();
    m_motionKind.reset();

    m_form = form;
    m_shown = true;
    m_target = target;
    if (animate) {
        m_from = start;
        m_motionKind = motion;
        m_completion = std::move(completion);
        present(start);
        m_motion->setDuration(int(std::lround(duration(*motion) * 1000)));
        m_motion->start();
    } else {
        present(target);
        if (completion)
            QTimer::singleShot(0, this, std::move(completion));
    }
    if (replaced && wasMoving)
        QTimer::singleShot(0, this, std::move(replaced));
}

void NotchShapeView::finishMotion()
{
    m_motionKind.reset();
    present(m_target);
    if (std::function<void()> done = std::move(m_completion)) {
        m_completion = {};
        done();
    }
}

bool NotchShapeView::isMoving() const
{
    return m_motion->state() == QAbstractAnimation::Running;
}

void NotchShapeView::present(const Notch::Outline& outline)
{
    m_outline = outline;
    m_presented = Notch::path(outline);
    const QPainterPath& path = m_presented;
    // The content's clip follows the outline; the outline itself is drawn
    // antialiased below it, so the content's edge never shows a stair.
    m_clip->setMask(PanelCut::region(path));
    update();
    emit outlineChanged();
}

void NotchShapeView::setContentAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    applyContentOpacity();
}

void NotchShapeView::setViewOpacity(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_viewAlpha)
        return;
    m_viewAlpha = alpha;
    applyContentOpacity();
    update();
    m_dot->update();
}

void NotchShapeView::applyContentOpacity()
{
    const double opacity = m_alpha * m_viewAlpha;
    m_opacity->setOpacity(opacity);
    m_opacity->setEnabled(opacity < 1);
}

void NotchShapeView::fadeContent(double alpha, double seconds, double delay, std::function<void()> then)
{
    const int turn = ++m_fadeTurn;
    auto* group = new QSequentialAnimationGroup(this);
    if (delay > 0)
        group->addAnimation(new QPauseAnimation(int(std::lround(delay * 1000)), group));
    auto* fade = new QVariantAnimation(group);
    fade->setDuration(std::max(0, int(std::lround(seconds * 1000))));
    fade->setEndValue(std::clamp(alpha, 0.0, 1.0));
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    fade->setEasingCurve(ease);
    group->addAnimation(fade);

    connect(group, &QSequentialAnimationGroup::currentAnimationChanged, this,
            [this, turn, group, fade](QAbstractAnimation* now) {
                if (now != fade)
                    return;
                if (turn != m_fadeTurn) { // a newer fade came during the delay
                    group->stop();
                    group->deleteLater();
                    return;
                }
                if (m_fade && m_fade != group)
                    static_cast<QAbstractAnimation*>(m_fade.data())->stop();
                m_fade = group;
                fade->setStartValue(m_alpha);
            });
    connect(fade, &QVariantAnimation::valueChanged, this, [this, group](const QVariant& v) {
        if (m_fade == group)
            setContentAlpha(v.toDouble());
    });
    connect(group, &QAbstractAnimation::finished, this, [this, turn, group, alpha, then = std::move(then)] {
        group->deleteLater();
        if (turn != m_fadeTurn || m_fade != group)
            return;
        setContentAlpha(alpha);
        if (then)
            then();
    });
    // A group without a pause starts on its fade at once; the start value
    // then has to be set here, before the first frame.
    if (delay <= 0) {
        if (m_fade)
            static_cast<QAbstractAnimation*>(m_fade.data())->stop();
        m_fade = group;
        fade->setStartValue(m_alpha);
    }
    group->start();
}

void NotchShapeView::setDot(std::optional<QPointF> at, Mark mark, double seconds)
{
    m_dot->set(at, mark, seconds);
}

bool NotchShapeView::dotVisible() const
{
    return m_dot->opacity() > 0;
}

std::optional<Notch::Form> NotchShapeView::presentedForm() const
{
    if (!m_form)
        return std::nullopt;
    if (m_presented.isEmpty())
        return m_form;
    const QRectF box = m_presented.boundingRect();
    Notch::Form f = *m_form;
    f.body = QRectF(box.left() + f.shoulder, box.top(), std::max(box.width() - 2 * f.shoulder, 2.0), box.height());
    return f;
}

void NotchShapeView::paintEvent(QPaintEvent*)
{
    if (m_presented.isEmpty() || m_viewAlpha <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_viewAlpha);
    p.fillPath(m_presented, Qt::black);
}

void NotchShapeView::resizeEvent(QResizeEvent*)
{
    m_clip->setGeometry(rect());
    m_content->setGeometry(rect());
    m_dot->setGeometry(rect());
}

} // namespace tolvan
