#pragma once

#include "island/Notch.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace tolvan {

class NotchDot;

// The view of an island: the outline of a Notch::Form filled black and
// antialiased, a content widget clipped to it, and a small status mark above
// both. It moves between outlines with one of three motions and fades its
// content. All of it on the main thread; completions come on it too.
//
// The view itself takes no part in hit testing: the panels that hold it
// give the desktop an input shape made of the content's own children.
class NotchShapeView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double viewOpacity READ viewOpacity WRITE setViewOpacity)

public:
    // grow: out of the notch or the resting island (spring 0.42 s, bounce
    // 0.14); settle: a change of size (spring 0.34 s, bounce 0.04); shrink:
    // into the notch or a point (0.3 s, cubic (0.45, 0)-(0.75, 0.3)).
    enum class Motion { grow, settle, shrink };
    // ready: three violet dots; news: one ember dot; blocked: one error dot.
    enum class Mark { ready, news, blocked };

    // Takes `content` as its child for life.
    explicit NotchShapeView(QWidget* content, QWidget* parent = nullptr);
    ~NotchShapeView() override;

    QWidget* content() const { return m_content; }

    // Seconds a motion lasts (a spring's settling time).
    static double duration(Motion motion);
    // Share of the way from start to target after `seconds` (may overshoot).
    static double progress(Motion motion, double seconds);

    // Moves to `form`. With `from`, running motions stop and the change
    // starts there; without it, from what is on screen. No motion, or the
    // first form ever set without `from`, jumps. `completion` runs once the
    // change has ended or was replaced by a newer one (after the return).
    void setShape(const Notch::Form& form, std::optional<Notch::Form> from = std::nullopt,
                  std::optional<Motion> motion = std::nullopt, std::function<void()> completion = {});
    // Fades the content to `alpha` over `duration` (ease in and out) after
    // `delay`; a newer fade voids this one, and then `then` never runs.
    void fadeContent(double alpha, double duration, double delay = 0, std::function<void()> then = {});
    double contentAlpha() const { return m_alpha; }
    void setContentAlpha(double alpha);
    // The opacity of the whole view: outline, content and mark, for a view
    // that fades as one (animatable as "viewOpacity"). The content's own
    // fade multiplies with it. Each part paints itself at that opacity, so
    // the content's graphics effect is never drawn inside another one (Qt
    // cannot paint one effect inside another).
    double viewOpacity() const { return m_viewAlpha; }
    void setViewOpacity(double alpha);
    // Shows the mark centred on `at` (none: hides it), changing over `duration`.
    void setDot(std::optional<QPointF> at, Mark mark, double duration = 0);
    bool dotVisible() const;

    // The outline now on screen, read while a motion runs; the body follows
    // its bounding box, the rest comes from the last form set.
    std::optional<Notch::Form> presentedForm() const;
    QPainterPath presentedPath() const { return m_presented; }
    std::optional<Notch::Form> form() const { return m_form; }
    QRectF body() const { return m_form ? m_form->body : QRectF(); }
    bool shown() const { return m_shown; }
    bool isMoving() const;

signals:
    // The outline on screen changed (every frame of a motion).
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void present(const Notch::Outline& outline);
    void finishMotion();
    void applyContentOpacity();

    QWidget* m_content;
    // Holds the content and clips it to the outline. The clip and the fade
    // sit on two widgets: Qt draws the graphics effect of a masked widget
    // not at all on screen, and shifted by the mask's offset when rendered
    // into a picture.
    QWidget* m_clip;
    NotchDot* m_dot;
    QGraphicsOpacityEffect* m_opacity;
    double m_alpha = 1;
    double m_viewAlpha = 1;
    std::optional<Notch::Outline> m_outline; // on screen; none before the first form
    QPainterPath m_presented;
    Notch::Outline m_from;
    Notch::Outline m_target;
    std::optional<Notch::Form> m_form;
    bool m_shown = false;
    QVariantAnimation* m_motion;
    std::optional<Motion> m_motionKind;
    std::function<void()> m_completion;
    int m_fadeTurn = 0;
    QPointer<QObject> m_fade;
};

} // namespace tolvan
