/*
 * Progress UI for a running page capture, shown in one of two forms. When IslandPanel::make gives
 * an island, it builds a card with a two-colour title, a wrapped subtitle, an Esc hint and a
 * sliding light. Otherwise it opens a small floating PanelWindow with a label and a Stop button.
 * Both forms call m_onStop when stop is asked for. update refreshes the frame counter, setShown
 * shows or hides whichever window exists, and close tears everything down once; the destructor
 * calls close.
 */
#include "overlay/PageProgress.h"

#include "core/Brand.h"
#include "island/IslandClickView.h"
#include "island/IslandPanel.h"
#include "island/KeyHint.h"
#include "island/NotchHUD.h"
#include "island/PanelWindow.h"
#include "ui/GlassCard.h"
#include "ui/PanelCut.h"
#include "ui/IslandFont.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainterPath>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <cmath>

namespace tolvan {

namespace {

// The floating panel's size and the slide's period.
constexpr double panelWidth = 320;
constexpr double panelHeight = 44;
constexpr double slideSeconds = 1.6;

QString escKey()
{
    return QStringLiteral("Esc");
}

QString stopWords()
{
    return QCoreApplication::translate("tolvan::PageProgress", "stop");
}

// The light sliding along the card's bottom edge while the capture runs: a
// violet band 0.4 of the track wide, fading at both ends, crossing the track
// in 1.6 s and back at the start, only while it is on screen.
class SlideBar : public QWidget {
public:
    explicit SlideBar(QWidget* parent)
        : QWidget(parent)
        , m_animation(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // The band is 0.4 of the width, so at -0.4 it sits wholly left of the track and at 1.2
        // wholly right. On a 300-wide track its left edge runs from -120 to 360.
        m_animation->setStartValue(-0.4);
        m_animation->setEndValue(1.2);
        m_animation->setDuration(int(slideSeconds * 1000));
        m_animation->setEasingCurve(QEasingCurve::InOutQuad);
        // -1 repeats forever.
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_position = value.toDouble();
            update();
        });
    }

    bool running() const { return m_animation->state() == QAbstractAnimation::Running; }

protected:
    // The animation runs only while the bar is on screen.
    void showEvent(QShowEvent*) override { m_animation->start(); }
    void hideEvent(QHideEvent*) override { m_animation->stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 1, 1);
        // Clipped to the rounded track, so the band is cut off at the track's ends.
        painter.setClipPath(track);
        const double band = 0.4 * width();
        const double left = m_position * width();
        QLinearGradient gradient(left, 0, left + band, 0);
        QColor clear = Brand::violet();
        clear.setAlphaF(0);
        // Transparent at both ends, solid violet only between 0.45 and 0.55 of the band.
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.45, Brand::violet());
        gradient.setColorAt(0.55, Brand::violet());
        gradient.setColorAt(1, clear);
        painter.fillRect(QRectF(left, 0, band, height()), gradient);
    }

private:
    QVariantAnimation* m_animation;
    double m_position = -0.4;
};

} // namespace

QString PageProgress::title(int frames)
{
    return tr("Capturing the page · frame %1").arg(frames);
}

QString PageProgress::panelLine(int frames)
{
    return tr("Capturing the page… frame %1").arg(frames);
}

QString PageProgress::subtitle(bool alongPage)
{
    return alongPage ? tr(
                                                   "Tolvan scrolls it top to bottom so the agent sees each place "
                                                   "you marked on the whole page.")
                     : tr(
                                                   "Tolvan scrolls it to the end and joins it into one picture.");
}

double PageProgress::cardWidth(double notchWidth, double hintWidth, double titleWidth)
{
    // The widest of the three needs wins: notch 200, hint 60 and title 300 give max(440, 312, 420)
    // = 440.
    return std::max({440.0, notchWidth + 112, hintWidth + titleWidth + 60});
}

QRectF PageProgress::panelFrame(const QRectF& visible)
{
    // Horizontally centred, with its top 104 above the visible area's bottom.
    return QRectF(visible.center().x() - panelWidth / 2, visible.bottom() - 104, panelWidth, panelHeight);
}

PageProgress::PageProgress(const ScreenFacts& screen, bool alongPage, std::function<void()> onStop, NotchHUD* hud)
    : m_onStop(std::move(onStop))
{
    // Without a given HUD the shared one is used; a null island selects the floating panel.
    m_island = IslandPanel::make(screen, false, hud ? *hud : NotchHUD::shared());
    if (m_island)
        showInIsland(alongPage);
    else
        showPanel(screen);
}

PageProgress::~PageProgress()
{
    close();
}

QWidget* PageProgress::panel() const
{
    return m_panel.data();
}

void PageProgress::showPanel(const ScreenFacts& screen)
{
    // Level 25, the toast's: above the page, never activating, on every
    // workspace, and left out of captures while mapped.
    m_panel = new PanelWindow(25, false);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    // An empty visible frame falls back to the whole screen frame.
    m_panel->setGeometry(panelFrame(screen.visibleFrame.isEmpty() ? screen.frame : screen.visibleFrame).toRect());
    auto* card = new GlassCard(22, m_panel);
    card->setGeometry(0, 0, int(panelWidth), int(panelHeight));
    m_panel->setPaintedRegion(PanelCut::rounded(QRectF(card->geometry()), 22));
    m_card = card;
    m_label = new QLabel(card->body());
    m_label->setFont(islandFont(13, QFont::Medium));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    // Up to 4 before the button: the widest counter (frame 40) fits the system font.
    m_label->setGeometry(18, 13, 206, 18);
    m_stop = new QPushButton(tr("Stop"), card->body());
    m_stop->setGeometry(228, 8, 80, 28);
    m_stop->setFocusPolicy(Qt::NoFocus);
    // A missing callback makes the button do nothing.
    QObject::connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_onStop)
            m_onStop();
    });
    // The label gets its first text before the panel is presented.
    update(1);
    m_panel->present();
}

void PageProgress::showInIsland(bool alongPage)
{
    const QRectF n = m_island->notch();
    const QFont titleFont = islandFont(13, QFont::Medium);
    const QFont subtitleFont = islandFont(11.5);
    // Measured on a three-digit counter, so the label has a fixed width while the frames count up.
    const double tw = std::ceil(QFontMetricsF(titleFont).horizontalAdvance(title(888)));
    const double kw = Notch::keyHintWidth(escKey(), stopWords());
    const double W = cardWidth(n.width(), kw, tw);
    // 18 of margin on each side.
    const double T = W - 36;
    const QString sub = subtitle(alongPage);
    // The subtitle's height when wrapped at the text width, measured in a box 60 tall.
    const double sh = std::ceil(QFontMetricsF(subtitleFont)
                                    .boundingRect(QRectF(0, 0, T, 60), Qt::TextWordWrap | Qt::AlignLeft, sub)
                                    .height());
    const double top = n.height() + 8;
    // Card height is the notch plus 8, a 23-high title row, the subtitle, and 12 below.
    const double H = sh + top + 23 + 12;

    auto* card = new IslandClickView(m_island->canvas());
    card->setGeometry(QRectF(n.center().x() - W / 2, 0, W, H).toRect());
    m_card = card;
    m_label = new QLabel(card);
    m_label->setFont(titleFont);
    m_label->setTextFormat(Qt::RichText);
    // 4 more than the measured title width, so a rounded-down rect does not clip the last glyph.
    m_label->setGeometry(QRectF(18, top, tw + 4, 20).toRect());
    auto* subtitleLabel = new QLabel(sub, card);
    subtitleLabel->setFont(subtitleFont);
    subtitleLabel->setWordWrap(true);
    QPalette muted = subtitleLabel->palette();
    muted.setColor(QPalette::WindowText, Brand::muted());
    subtitleLabel->setPalette(muted);
    subtitleLabel->setGeometry(QRectF(18, top + 23, T, sh).toRect());
    auto* hint = new IslandClickView(card);
    hint->setGeometry(QRectF(W - 18 - kw, top + 1, kw, 18).toRect());
    hint->painter = [](QPainter& painter, const QRectF& bounds) {
        Notch::drawKeyHint(painter, escKey(), stopWords(), bounds.left(), bounds.center().y());
    };
    // The hint's action checks this pointer, so a click after PageProgress is gone does nothing.
    QPointer<PageProgress> self(this);
    hint->action = [self] {
        if (self && self->m_onStop)
            self->m_onStop();
    };
    m_slide = new SlideBar(card);
    // A 2-high strip along the card's bottom edge.
    m_slide->setGeometry(QRectF(18, H - 2, T, 2).toRect());
    update(1);
    const QRectF body(n.center().x() - W / 2, 0, W, H);
    (void)m_island->open([body](const std::optional<NotchHUD::Message>&) { return body; });
    card->show();
    m_island->follow();
    const QWidget* window = m_island->window();
    const double windowX = window ? window->geometry().x() : 0;
    // In screen coordinates: the centre of the title row, from the island window's x plus the
    // card's left, 18 of margin and half the title width.
    m_parkSpot = QPointF(windowX + n.center().x() - W / 2 + 18 + tw / 2, m_island->screen().frame.top() + top + 10);
}

void PageProgress::update(int frames)
{
    if (!m_label)
        return;
    if (m_island) {
        // Everything after the first " · " stands out in violet.
        const QString text = title(frames);
        // The separator stays in the head: "… page · frame 12" splits into "… page · " and "frame
        // 12".
        const qsizetype cut = text.indexOf(QStringLiteral(" · "));
        const QString head = cut < 0 ? text : text.left(cut + 3);
        const QString tail = cut < 0 ? QString() : text.mid(cut + 3);
        // Both parts are escaped, so the text is never read as markup.
        m_label->setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                             .arg(Brand::text().name(), head.toHtmlEscaped(), Brand::violet().name(),
                                  tail.toHtmlEscaped()));
    } else {
        m_label->setText(panelLine(frames));
    }
}

void PageProgress::setShown(bool shown)
{
    // After close both windows stay as close left them.
    if (m_closed)
        return;
    if (m_panel) {
        if (shown)
            m_panel->present();
        else
            m_panel->hide();
    }
    if (m_island && m_island->window()) {
        QWidget* window = m_island->window();
        window->setVisible(shown);
    }
}

void PageProgress::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_panel) {
        // Hiding takes the window out of the capture exclusions.
        m_panel->hide();
        // Deleted later, outside any event handler that may still use the window.
        m_panel->deleteLater();
    }
    if (m_island)
        m_island->close(false);
}

} // namespace tolvan
