#include "island/LauncherTipPanel.h"

#include "island/LauncherTip.h"
#include "island/PanelWindow.h"
#include "ui/PanelCut.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <cmath>

namespace tolvan {

namespace {

constexpr int appearMs = 160;
constexpr int slideMs = 180;
constexpr int fadeOutMs = 120;

// Quick to start, gently settling.
QEasingCurve tipCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.8), QPointF(0.3, 1.0), QPointF(1, 1));
    return curve;
}

QRect between(const QRect& a, const QRect& b, double t)
{
    const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QRect(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height()));
}

// Where nothing blends, the panel is the bubble while it shows and nothing
// while it is faded out.
void cut(PanelWindow& panel, const LauncherTip& tip)
{
    panel.setPaintedRegion(tip.alpha() > 0 ? PanelCut::rounded(QRectF(QPointF(), QSizeF(panel.size())), 9)
                                           : QRegion());
}

} // namespace

LauncherTipPanel::LauncherTipPanel(int level, QObject* parent) : QObject(parent), m_level(level)
{
}

LauncherTipPanel::~LauncherTipPanel()
{
    delete m_panel.data();
}

void LauncherTipPanel::ensurePanel()
{
    if (m_panel)
        return;
    m_panel = new PanelWindow(m_level);
    m_panel->setObjectName(QStringLiteral("launcherTip"));
    m_tip = new LauncherTip(m_panel);

    // Frame and alpha move together on a show; a hide fades only the alpha
    // and lets a slide under way finish.
    m_motion = new QVariantAnimation(m_panel);
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    m_motion->setEasingCurve(tipCurve());
    connect(m_motion, &QVariantAnimation::valueChanged, m_panel, [this](const QVariant& v) {
        const QRect frame = between(m_from, m_target, v.toDouble());
        m_panel->setGeometry(frame);
        m_tip->setGeometry(QRect(QPoint(0, 0), frame.size()));
        cut(*m_panel, *m_tip);
    });

    m_fade = new QVariantAnimation(m_panel);
    connect(m_fade, &QVariantAnimation::valueChanged, m_panel,
            [this](const QVariant& v) {
                m_tip->setAlpha(m_fromAlpha + (m_toAlpha - m_fromAlpha) * v.toDouble());
                cut(*m_panel, *m_tip);
            });
}

void LauncherTipPanel::moveTo(const QRect& frame, double alpha, int ms)
{
    m_motion->stop();
    m_from = m_panel->geometry();
    m_target = frame;
    m_motion->setDuration(ms);
    m_motion->start();

    m_fade->stop();
    disconnect(m_fade, &QVariantAnimation::finished, nullptr, nullptr);
    m_fromAlpha = m_tip->alpha();
    m_toAlpha = alpha;
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(tipCurve());
    m_fade->setDuration(ms);
    m_fade->start();
}

void LauncherTipPanel::show(const QString& title, const QString& text, const QRect& frame)
{
    ensurePanel();
    ++m_turn;
    const bool moving = m_panel->isVisible() && m_tip->alpha() > 0;
    if (moving) {
        m_tip->crossFadeTo(title, text);
        moveTo(frame, 1, slideMs);
        return;
    }
    m_motion->stop();
    m_fade->stop();
    m_tip->setWords(title, text);
    m_tip->setAlpha(0);
    const QRect higher = frame.translated(0, -4);
    m_panel->setGeometry(higher);
    m_tip->setGeometry(QRect(QPoint(0, 0), frame.size()));
    cut(*m_panel, *m_tip);
    if (!m_panel->isVisible())
        m_panel->present();
    moveTo(frame, 1, appearMs);
}

void LauncherTipPanel::hide()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    const int turn = ++m_turn;
    m_fade->stop();
    disconnect(m_fade, &QVariantAnimation::finished, nullptr, nullptr);
    m_fromAlpha = m_tip->alpha();
    m_toAlpha = 0;
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    m_fade->setDuration(fadeOutMs);
    // A tip shown while this one fades wins: the panel stays.
    connect(m_fade, &QVariantAnimation::finished, m_panel, [this, turn] {
        if (m_turn == turn && m_panel)
            m_panel->hide();
    });
    m_fade->start();
}

} // namespace tolvan
