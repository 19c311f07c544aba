#include "island/ToastPresenter.h"

#include "island/IslandScreens.h"
#include "island/NotchHUD.h"
#include "island/PanelWindow.h"
#include "ui/GlassCard.h"
#include "ui/IslandFont.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

namespace tolvan {
namespace {

constexpr double cardHeight = 40;
constexpr double padding = 20;
constexpr double aboveBottom = 90;
constexpr double cornerRadius = 20;
constexpr int fadeInMs = 150;
constexpr int fadeOutMs = 300;

QFont cardFont()
{
    return islandFont(14, QFont::Medium);
}

} // namespace

ToastPresenter& ToastPresenter::shared()
{
    static ToastPresenter* presenter = new ToastPresenter([](const QString& text, double seconds) {
        NotchHUD::Message message;
        message.title = text;
        return NotchHUD::shared().show(message, seconds);
    });
    return *presenter;
}

ToastPresenter::ToastPresenter(Offer offer, QObject* parent)
    : QObject(parent)
    , m_offer(std::move(offer))
    , m_hide(new QTimer(this))
{
    m_hide->setSingleShot(true);
    m_hide->setTimerType(Qt::PreciseTimer);
    connect(m_hide, &QTimer::timeout, this, [this] {
        if (!m_panel)
            return;
        QPointer<PanelWindow> panel = m_panel;
        auto* effect = static_cast<QGraphicsOpacityEffect*>(panel->findChild<GlassCard*>()->graphicsEffect());
        auto* fade = new QPropertyAnimation(effect, "opacity", panel);
        fade->setDuration(fadeOutMs);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, [this, panel] {
            if (panel)
                dismiss(panel);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

ToastPresenter::~ToastPresenter()
{
    if (m_panel)
        delete m_panel.data();
}

double ToastPresenter::clampSeconds(double seconds)
{
    if (!(seconds > 0)) // NaN too
        return 0;
    return std::min(seconds, 24.0 * 3600);
}

QRectF ToastPresenter::frame(QSizeF label, const ScreenFacts& screen)
{
    const QRectF& visible = screen.visibleFrame;
    const double width = std::min(std::ceil(label.width()) + 2 * padding, std::max(visible.width() - 2 * padding, 2 * padding));
    const double x = std::round(visible.left() + (visible.width() - width) / 2);
    const double y = visible.bottom() - aboveBottom - cardHeight;
    return QRectF(x, y, width, cardHeight);
}

void ToastPresenter::show(const QString& text, double seconds)
{
    seconds = clampSeconds(seconds);
    m_hide->stop();
    if (m_panel) // a newer toast removes the old one at once, without a fade
        dismiss(m_panel);

    if (m_offer && m_offer(text, seconds))
        return;

    const std::optional<ScreenFacts> screen = IslandScreens::desktop().underPointer();
    if (!screen)
        return;
    // The card holds one line: breaks become spaces, and a text wider than
    // the screen ends in an ellipsis instead of running off it.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFont font = cardFont();
    const QFontMetricsF metrics(font);
    const QSizeF labelSize(std::ceil(metrics.horizontalAdvance(line)), std::ceil(metrics.height()));
    const QRectF area = frame(labelSize, *screen);
    if (labelSize.width() > area.width() - 2 * padding)
        line = metrics.elidedText(line, Qt::ElideRight, area.width() - 2 * padding);

    auto* panel = new PanelWindow(25);
    panel->setGeometry(area.toAlignedRect());
    auto* card = new GlassCard(cornerRadius, panel);
    card->setGeometry(panel->rect());
    auto* label = new QLabel(line, card->body());
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setGeometry(QRect(int(padding), int(std::floor((cardHeight - labelSize.height()) / 2)),
                             int(area.width() - 2 * padding), int(labelSize.height())));
    auto* effect = new QGraphicsOpacityEffect(card);
    effect->setOpacity(0);
    card->setGraphicsEffect(effect);

    QPainterPath outline;
    outline.addRoundedRect(QRectF(panel->rect()), cornerRadius, cornerRadius);
    panel->setPaintedRegion(QRegion(outline.toFillPolygon().toPolygon()));
    panel->setInputRegion(QRegion()); // clicks go through the card
    panel->present();

    auto* fadeIn = new QPropertyAnimation(effect, "opacity", panel);
    fadeIn->setDuration(fadeInMs);
    fadeIn->setEndValue(1.0);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    m_panel = panel;
    m_hide->start(int(std::llround(seconds * 1000)));
}

void ToastPresenter::dismiss(PanelWindow* panel)
{
    panel->hide(); // leaves the capture exclusions
    panel->deleteLater();
    if (m_panel == panel)
        m_panel = nullptr;
}

} // namespace tolvan
