#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QVariantAnimation;

namespace tolvan {

class LauncherTip;
class PanelWindow;

// The panel of the launcher's tips, made on first use and kept. A tip that
// appears drops 4 pt into place while it fades in (0.16 s); a tip on screen
// given new words slides to its new place (0.18 s) while the words
// cross-fade; hiding fades it out in 0.12 s and takes the panel down only
// when no newer tip came meanwhile. Main thread only.
class LauncherTipPanel : public QObject {
    Q_OBJECT

public:
    explicit LauncherTipPanel(int level, QObject* parent = nullptr);
    ~LauncherTipPanel() override;

    // Shows the words in a bubble whose frame ends at `frame` (global, y
    // down); the frame's size is the bubble's fitting size.
    void show(const QString& title, const QString& text, const QRect& frame);
    void hide();

    PanelWindow* panel() const { return m_panel; }
    LauncherTip* tip() const { return m_tip; }
    // The frame the tip is moving to (or stands at).
    QRect target() const { return m_target; }

private:
    void ensurePanel();
    void moveTo(const QRect& frame, double alpha, int ms);

    int m_level;
    QPointer<PanelWindow> m_panel;
    LauncherTip* m_tip = nullptr;
    QVariantAnimation* m_motion = nullptr;
    QVariantAnimation* m_fade = nullptr;
    QRect m_from;
    QRect m_target;
    double m_fromAlpha = 0;
    double m_toAlpha = 0;
    int m_turn = 0;
};

} // namespace tolvan
