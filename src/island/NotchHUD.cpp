#include "island/NotchHUD.h"

#include "island/MessageCanvas.h"
#include "island/NotchLauncherSeam.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"

#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include <cmath>
#include <memory>

namespace tolvan {
namespace {

constexpr QSizeF room(1000, 260);
constexpr int hudLevel = 26;
constexpr double messageRadius = 18;
constexpr double messageShoulder = 8;
constexpr double expectingWait = 1.5;

double honoured(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return std::min(seconds, 24.0 * 3600);
}

int milliseconds(double seconds)
{
    return int(std::llround(honoured(seconds) * 1000));
}

// The bare notch as an outline to grow from or shrink into.
Notch::Form bareNotch(const QRectF& notch)
{
    return Notch::Form{Notch::seed(notch), 10, 0, Notch::Edge::top};
}

// Where nothing blends the panel shows only the island.
void followOutline(PanelWindow* panel, NotchShapeView* view)
{
    QObject::connect(view, &NotchShapeView::outlineChanged, panel, [panel, view] {
        panel->setPaintedRegion(QRegion(view->presentedPath().toFillPolygon().toPolygon()));
    });
}

} // namespace

NotchHUD& NotchHUD::shared()
{
    static NotchHUD* hud = new NotchHUD(IslandScreens::desktop());
    return *hud;
}

NotchHUD::NotchHUD(IslandScreens screens, QObject* parent)
    : QObject(parent)
    , m_screens(std::move(screens))
    , m_hideTimer(new QTimer(this))
{
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setTimerType(Qt::PreciseTimer);
    connect(m_hideTimer, &QTimer::timeout, this, [this] { hide(m_hideFor); });
}

NotchHUD::~NotchHUD()
{
    delete m_panel;
    delete m_bottomPanel;
}

QImage NotchHUD::thumbnail(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    const double longer = std::max(image.width(), image.height());
    const double scale = std::min(160.0 / longer, 1.0);
    const QSize size(std::max(int(image.width() * scale), 1), std::max(int(image.height() * scale), 1));
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
    return out;
}

QRect NotchHUD::panelFrame(const ScreenFacts& screen, const QRectF& notch)
{
    const int x = int(std::floor(screen.frame.left() + notch.center().x() - room.width() / 2));
    return QRect(x, int(screen.frame.top()), int(room.width()), int(room.height()));
}

QRect NotchHUD::bottomFrame(const ScreenFacts& screen)
{
    const int height = int(std::min(screen.frame.height(), 420.0));
    return QRect(int(screen.frame.left()), int(screen.frame.bottom()) - height, int(screen.frame.width()), height);
}

double NotchHUD::panelOffset(const ScreenFacts& screen) const
{
    return m_panel ? m_panel->x() - screen.frame.left() : 0;
}

std::optional<Notch::Form> NotchHUD::restingForm(const ScreenFacts& screen) const
{
    if (std::optional<Notch::Form> form = NotchLauncherSeam::closedFormOn(screen))
        return Notch::shifted(*form, -panelOffset(screen));
    return std::nullopt;
}

void NotchHUD::makePanel()
{
    if (m_panel)
        return;
    m_panel = new PanelWindow(hudLevel);
    m_canvas = new MessageCanvas;
    m_view = new NotchShapeView(m_canvas, m_panel);
    m_view->setGeometry(0, 0, int(room.width()), int(room.height()));
    m_panel->resize(room.toSize());
    m_panel->setInputRegion(QRegion()); // every click goes through
    followOutline(m_panel, m_view);
}

void NotchHUD::makeBottomPanel()
{
    if (m_bottomPanel)
        return;
    m_bottomPanel = new PanelWindow(hudLevel);
    m_bottomView = new NotchShapeView(new QWidget, m_bottomPanel);
    m_bottomPanel->setInputRegion(QRegion());
    followOutline(m_bottomPanel, m_bottomView);
}

void NotchHUD::place(const ScreenFacts& screen, const QRectF& notch)
{
    const QRect frame = panelFrame(screen, notch);
    m_panel->setGeometry(frame);
    m_view->setGeometry(0, 0, frame.width(), frame.height());
    const double dx = frame.left() - screen.frame.left();
    m_notchHere = notch.translated(-dx, 0);
    m_screenHere = screen;
}

bool NotchHUD::show(const Message& message, double seconds)
{
    seconds = honoured(seconds);
    const std::optional<ScreenFacts> screen = m_screens.underPointer();
    if (!screen)
        return false;
    const std::optional<QRectF> notch = Notch::rect(*screen);
    if (!notch)
        return false;
    if (islandOpen()) {
        m_held = std::pair{message, seconds};
        return true;
    }
    m_hideTimer->stop();
    const int generation = ++m_generation;

    const QRect frame = panelFrame(*screen, *notch);
    makePanel();
    const bool sameSpot = m_panel->isMapped() && m_panel->geometry() == frame;
    place(*screen, *notch);
    const MessageLayout layout =
        MessageLayout::make(message, notch->size(), room, m_notchHere.center().x());
    m_panel->present();

    const Notch::Form target{layout.body, messageRadius, messageShoulder, Notch::Edge::top};
    m_showing = message;
    if (sameSpot) {
        // A message or a hand-off is already here: the old content fades,
        // then the island takes its new size, then the new content shows.
        // The outline moves only once nothing shows in it: sooner, a
        // narrower outline would cut the old content still showing, and a
        // longer message would be cut by the outline still growing towards
        // it. A hide meanwhile (no message showing) keeps it hidden.
        const auto reveal = [this, layout, message, generation] {
            if (generation != m_generation || !m_showing)
                return;
            m_canvas->set(layout, message);
            m_view->fadeContent(1, 0.18);
        };
        const double out = m_view->contentAlpha() > 0 ? 0.08 : 0;
        m_view->fadeContent(0, out, 0, [this, target, generation, reveal] {
            if (generation == m_generation)
                m_view->setShape(target, std::nullopt, NotchShapeView::Motion::settle, reveal);
        });
    } else {
        m_canvas->set(layout, message);
        m_view->setContentAlpha(0);
        const Notch::Form start = restingForm(*screen).value_or(bareNotch(m_notchHere));
        m_view->setShape(target, start, NotchShapeView::Motion::grow);
        NotchLauncherSeam::suspend(true);
        m_view->fadeContent(1, 0.2, 0.12);
    }
    m_hideFor = generation;
    m_hideTimer->start(milliseconds(seconds));
    return true;
}

void NotchHUD::hide(int generation)
{
    if (!m_view || !m_panel || generation != m_generation)
        return;
    m_showing.reset();
    // The outline goes once the content has faded: moving at once, it
    // would cut through the content still showing in its first frames.
    const double out = m_view->contentAlpha() > 0 ? 0.12 : 0;
    m_view->fadeContent(0, out, 0, [this, generation] {
        if (generation != m_generation)
            return;
        std::optional<Notch::Form> target = m_screenHere ? restingForm(*m_screenHere) : std::nullopt;
        const auto motion = target ? NotchShapeView::Motion::settle : NotchShapeView::Motion::shrink;
        if (!target)
            target = bareNotch(m_notchHere);
        m_view->setShape(*target, std::nullopt, motion, [this, generation] {
            if (generation != m_generation)
                return;
            m_panel->hide(); // leaves the capture exclusions
            endSuspensionIfFree();
        });
    });
}

void NotchHUD::handOff(const Notch::Form& form, const ScreenFacts& screen, bool expectingMessage)
{
    const std::optional<QRectF> notch = Notch::rect(screen);
    if (!notch)
        return;
    m_hideTimer->stop();
    const int generation = ++m_generation;
    makePanel();
    place(screen, *notch);
    Notch::Form here = Notch::shifted(form, -panelOffset(screen));
    here.edge = Notch::Edge::top;
    m_view->setContentAlpha(0);
    m_view->setShape(here, here, std::nullopt);
    m_panel->present();
    NotchLauncherSeam::suspend(true);
    if (!expectingMessage) {
        hide(generation);
        return;
    }
    m_hideFor = generation;
    m_hideTimer->start(milliseconds(expectingWait));
}

void NotchHUD::handOffBottom(const Notch::Form& form, const ScreenFacts& screen)
{
    const int turn = ++m_bottomTurn;
    makeBottomPanel();
    const QRect frame = bottomFrame(screen);
    m_bottomPanel->setGeometry(frame);
    m_bottomView->setGeometry(0, 0, frame.width(), frame.height());
    Notch::Form here = form;
    here.body.translate(-(frame.left() - screen.frame.left()), -(screen.frame.height() - frame.height()));
    here.edge = Notch::Edge::bottom;
    m_bottomView->setShape(here, here, std::nullopt);
    m_bottomPanel->present();
    const Notch::Form point{QRectF(here.body.center().x() - 1, here.body.bottom() - 2, 2, 2), 1, 0,
                            Notch::Edge::bottom};
    m_bottomView->setShape(point, std::nullopt, NotchShapeView::Motion::shrink, [this, turn] {
        if (turn == m_bottomTurn)
            m_bottomPanel->hide();
    });
}

std::optional<NotchHUD::Taken> NotchHUD::takeOver(const ScreenFacts& screen)
{
    if (!m_panel || !m_panel->isMapped() || !m_view->shown() || m_screenHere != screen)
        return std::nullopt;
    const std::optional<Notch::Form> presented = m_view->presentedForm();
    if (!presented)
        return std::nullopt;
    m_hideTimer->stop();
    ++m_generation;
    std::optional<Message> message = std::exchange(m_showing, std::nullopt);
    m_panel->hide();
    // The launcher stays suspended: the island taking over ends it.
    return Taken{Notch::shifted(*presented, panelOffset(screen)), std::move(message)};
}

bool NotchHUD::releaseHeld(double after)
{
    if (!m_held)
        return false;
    const auto [message, seconds] = *std::exchange(m_held, std::nullopt);
    if (!(after > 0))
        return show(message, seconds);
    QTimer::singleShot(milliseconds(after), this, [this, message, seconds] { show(message, seconds); });
    return true;
}

void NotchHUD::islandOpened(const void* island)
{
    m_islands.insert(island);
}

void NotchHUD::islandClosed(const void* island)
{
    m_islands.remove(island);
}

void NotchHUD::endSuspensionIfFree()
{
    if (m_islands.isEmpty() && !(m_panel && m_panel->isMapped()))
        NotchLauncherSeam::suspend(false);
}

} // namespace tolvan
