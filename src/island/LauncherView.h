#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <utility>

class QVariantAnimation;

namespace tolvan {

class NotchLauncher;

// The contents of the open launcher, drawn in one pass from the launcher's
// state and layout: icons, hover highlight, divider, project chip, series
// thumbnails and line, news line and the edits badge. The island's outline
// is the shape view's; clicks are the panel's.
class LauncherView : public QWidget {
    Q_OBJECT

public:
    explicit LauncherView(NotchLauncher& launcher, QWidget* parent = nullptr);

    // The highlight's rectangle now (it slides between cells); none while
    // nothing is hovered.
    std::optional<QRectF> highlight() const;
    // Its opacity now: it fades in when an icon is first hovered.
    double highlightAlpha() const { return m_target ? m_alpha : 0; }
    // The highlight that fades out where it was when the hover ended, with
    // its opacity now; none once it is gone.
    std::optional<std::pair<QRectF, double>> leaving() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    NotchLauncher& m_launcher;
    std::optional<QRectF> m_highlight; // where it is drawn
    std::optional<QRectF> m_target;
    QVariantAnimation* m_slide;
    double m_alpha = 0;
    QVariantAnimation* m_appear;
    std::optional<QRectF> m_leaving;
    double m_leavingFrom = 0;
    double m_leavingAlpha = 0;
    QVariantAnimation* m_leave;
};

} // namespace tolvan
