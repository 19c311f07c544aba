#include "island/IslandPanel.h"

#include "island/NotchLauncherSeam.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace tolvan {
namespace {

constexpr int islandLevel = 26;
constexpr double radius = 18;
constexpr double shoulder = 8;

IslandPanel*& currentIsland()
{
    static IslandPanel* island = nullptr;
    return island;
}

} // namespace

// The end of a shrink, shared with the step that runs it so that it outlives
// an island dropped right after close().
struct IslandPanel::Shrink {
    QPointer<PanelWindow> window;
    bool pending = false;
    bool orphaned = false;
};

std::unique_ptr<IslandPanel> IslandPanel::make(const ScreenFacts& screen, bool keyable, NotchHUD& hud)
{
    const std::optional<QRectF> notch = Notch::rect(screen);
    if (!notch)
        return nullptr;
    return std::unique_ptr<IslandPanel>(new IslandPanel(screen, *notch, keyable, hud));
}

IslandPanel::IslandPanel(const ScreenFacts& screen, const QRectF& notch, bool keyable, NotchHUD& hud)
    : m_hud(hud)
    , m_screen(screen)
    , m_window(new PanelWindow(islandLevel, keyable))
    , m_canvas(new QWidget)
    , m_shrink(std::make_shared<Shrink>())
{
    const QRect frame = NotchHUD::panelFrame(screen, notch);
    m_notch = QRectF(screen.frame.left() + notch.left() - frame.left(), 0, notch.width(), notch.height());
    m_canvas->setAttribute(Qt::WA_NoSystemBackground);
    m_view = new NotchShapeView(m_canvas, m_window);
    m_view->setGeometry(0, 0, frame.width(), frame.height());
    m_window->setGeometry(frame);
    m_window->setInputRegion(QRegion());
    m_shrink->window = m_window;
    m_canvas->installEventFilter(this);
    m_window->installEventFilter(this);
    // Outlives this object when it is dropped while shrinking: holds no `this`.
    connect(m_view, &NotchShapeView::outlineChanged, m_window, [window = m_window.data(), view = m_view] {
        window->setPaintedRegion(QRegion(view->presentedPath().toFillPolygon().toPolygon()));
    });
}

IslandPanel::~IslandPanel()
{
    m_dying = true; // the widgets going down below must not call back
    if (currentIsland() == this)
        currentIsland() = nullptr;
    if (m_shrink->pending) {
        // The shrink ends on its own and takes the window with it.
        m_shrink->orphaned = true;
        return;
    }
    // Destroyed while open (the program quits): leave nothing behind.
    m_hud.islandClosed(this);
    delete m_window.data();
    if (m_opened && !m_closing)
        m_hud.endSuspensionIfFree();
}

IslandPanel* IslandPanel::current()
{
    return currentIsland();
}

double IslandPanel::offset() const
{
    return m_window->x() - m_screen.frame.left();
}

std::optional<NotchHUD::Message> IslandPanel::open(const Layout& layout)
{
    if (m_opened)
        return std::nullopt;
    m_opened = true;
    const std::optional<NotchHUD::Taken> taken = m_hud.takeOver(m_screen);
    const std::optional<NotchHUD::Message> message = taken ? taken->message : std::nullopt;
    m_body = layout ? layout(message) : QRectF();

    std::optional<Notch::Form> start;
    if (taken)
        start = Notch::shifted(taken->form, -offset());
    else if (std::optional<Notch::Form> resting = NotchLauncherSeam::closedFormOn(m_screen))
        start = Notch::shifted(*resting, -offset());
    else
        start = Notch::Form{Notch::seed(m_notch), 10, 0, Notch::Edge::top};

    NotchLauncherSeam::suspend(true);
    currentIsland() = this;
    m_hud.islandOpened(this);
    m_window->present();
    if (QWindow* native = m_window->windowHandle())
        native->installEventFilter(this); // sees every press before its widget does

    m_view->setContentAlpha(0);
    m_view->setShape(Notch::Form{m_body, radius, shoulder, Notch::Edge::top}, start,
                     taken ? NotchShapeView::Motion::settle : NotchShapeView::Motion::grow);
    m_view->fadeContent(1, 0.2, taken ? 0.05 : 0.1);
    follow();
    return message;
}

void IslandPanel::close(bool messageFollows)
{
    if (m_closing || !m_opened)
        return;
    m_closing = true;
    m_window->setInputRegion(QRegion());
    if (currentIsland() == this)
        currentIsland() = nullptr;
    m_hud.islandClosed(this);
    if (QWidget* focus = QApplication::focusWidget(); focus && m_window->isAncestorOf(focus))
        focus->clearFocus(); // ends text editing

    if (messageFollows) {
        Notch::Form form = m_view->presentedForm().value_or(Notch::Form{m_body, radius, shoulder, Notch::Edge::top});
        m_hud.handOff(Notch::shifted(form, offset()), m_screen, true);
        m_window->hide();
        m_hud.releaseHeld(3);
        // A screen without a notch rectangle takes no hand-off: nothing holds
        // the notch any more.
        m_hud.endSuspensionIfFree();
        return;
    }

    m_view->fadeContent(0, 0.12);
    std::optional<Notch::Form> target = NotchLauncherSeam::closedFormOn(m_screen);
    NotchShapeView::Motion motion = NotchShapeView::Motion::settle;
    if (target) {
        target = Notch::shifted(*target, -offset());
    } else {
        target = Notch::Form{Notch::seed(m_notch), 10, 0, Notch::Edge::top};
        motion = NotchShapeView::Motion::shrink;
    }
    m_shrink->pending = true;
    // The shrink may outlast a HUD of shorter life than the program's own.
    QPointer<NotchHUD> hud = &m_hud;
    m_view->setShape(*target, std::nullopt, motion, [shrink = m_shrink, hud] {
        shrink->pending = false;
        if (!shrink->window)
            return;
        shrink->window->hide(); // leaves the capture exclusions
        if (hud && !hud->releaseHeld(0))
            hud->endSuspensionIfFree();
        if (shrink->orphaned)
            shrink->window->deleteLater();
    });
}

QRegion IslandPanel::clickRegion(const QWidget* canvas, const QRectF& body)
{
    QRegion region;
    for (const QObject* child : canvas->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisibleTo(canvas))
            region += widget->geometry();
    }
    return region.intersected(body.toAlignedRect());
}

void IslandPanel::follow()
{
    if (m_closing || !m_opened || !m_window)
        return;
    // Every child's moves and shows change the region: watch each (a
    // second install of the same filter replaces the first).
    for (QObject* child : m_canvas->children())
        if (child->isWidgetType())
            child->installEventFilter(this);
    m_window->setInputRegion(clickRegion(m_canvas, m_body));
}

bool IslandPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_dying)
        return false;
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
        if (watched == m_canvas)
            follow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // A child moved, or the window was shown again (its input shape is
        // set anew with each map).
        if (watched != m_window || event->type() == QEvent::Show)
            follow();
        break;
    case QEvent::MouseButtonPress:
        // A keyable island takes the keyboard when one of its widgets is
        // clicked; the desktop gives override-redirect windows none itself.
        if (m_window && watched == m_window->windowHandle() && m_window->keyable())
            m_window->activateWindow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvan
