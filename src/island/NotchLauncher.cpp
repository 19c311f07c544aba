#include "island/NotchLauncher.h"

#include "core/InboxCounts.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "island/LauncherTip.h"
#include "island/LauncherView.h"
#include "island/PanelWindow.h"
#include "platform/PointerWatch.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QtConcurrent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace tolvan {

using namespace std::chrono_literals;

namespace {

constexpr int panelLevel = 26;

} // namespace

NotchLauncher::NotchLauncher(Preferences& preferences, Clock& clock, IslandScreens screens,
                             QObject* parent)
    : QObject(parent),
      m_prefs(preferences),
      m_clock(clock),
      m_screens(std::move(screens)),
      m_slots(preferences, clock, [this] { return hasRecipients && hasRecipients(); }),
      m_tips(new LauncherTipPanel(panelLevel, this))
{
}

NotchLauncher::~NotchLauncher()
{
    m_warming.waitForFinished();
    delete m_panel.data();
}

// --- Start and refresh

void NotchLauncher::start(std::unique_ptr<PointerWatch> watch)
{
    if (m_started) {
        refresh();
        return;
    }
    m_started = true;
    m_watch = std::move(watch);
    if (m_watch) {
        connect(m_watch.get(), &PointerWatch::moved, this, &NotchLauncher::pointerMoved);
        connect(m_watch.get(), &PointerWatch::lost, this, [](const QString& reason) {
            Log::write(Log::Level::error, Log::Category::app, QStringLiteral("notch: pointer watch lost: ") + reason);
        });
    }
    connect(&m_prefs, &Preferences::changed, this, &NotchLauncher::refreshSoon);
    if (inboxCounts)
        connect(inboxCounts.data(), &InboxCounts::changed, this, &NotchLauncher::refreshSoon);
    refresh();
    if (m_notch)
        Log::write(Log::Level::info, Log::Category::app,
                   QStringLiteral("notch: %1×%2 pt").arg(qint64(m_notch->width())).arg(qint64(m_notch->height())));
    else
        Log::write(Log::Level::info, Log::Category::app, QStringLiteral("notch: none"));
}

// A refresh never runs inside the notification that asked for it, and a
// burst of notifications makes one.
void NotchLauncher::refreshSoon()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshQueued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void NotchLauncher::refresh()
{
    m_news = currentNews();
    if (!m_open) {
        const std::optional<Home> h = home();
        m_screen = h ? std::optional(h->screen) : std::nullopt;
        m_notch = h ? std::optional(h->notch) : std::nullopt;
    }
    if (m_prefs.notchHUD() && (m_notch || m_open)) {
        if (!m_open)
            placeClosed();
    } else {
        takeDown();
    }
    updateZones();
    emit changed();
}

void NotchLauncher::takeDown()
{
    m_openTask.reset();
    m_closeTask.reset();
    m_open = false;
    m_ready = false;
    m_hovered.reset();
    m_projectHovered = false;
    hideTip();
    if (m_panel)
        m_panel->hide();
}

std::optional<NotchLauncher::News> NotchLauncher::currentNews()
{
    News::Facts facts;
    facts.updateVersion = waitingUpdate ? waitingUpdate() : std::nullopt;
    if (inboxCounts) {
        facts.inbox = inboxCounts->inbox();
        facts.returned = inboxCounts->returned();
        facts.checked = inboxCounts->sentDone();
    }
    facts.canCapture = !canCapture || canCapture();
    facts.blockedReason = facts.canCapture || !blockedReason ? std::nullopt : blockedReason();
    facts.reviewMode = m_prefs.mode() == AppMode::review;
    const News::Current now = News::current(facts);
    // The badge is worked out at every refresh, also while the line says
    // something else, so it never shows edits that are long gone.
    m_editsWaiting = now.editsWaiting;
    return now.news;
}

// --- Where the island lives

std::optional<QRectF> NotchLauncher::rectOn(const ScreenFacts& screen) const
{
    return Notch::rect(screen, m_prefs.notchHUD(), m_prefs.notchPill());
}

std::optional<NotchLauncher::Home> NotchLauncher::home() const
{
    const QList<ScreenFacts> screens = m_screens.list();
    for (const ScreenFacts& s : screens)
        if (Notch::real(s)) {
            if (std::optional<QRectF> r = rectOn(s))
                return Home{s, *r};
            break;
        }
    if (screens.isEmpty())
        return std::nullopt;
    qsizetype main = m_screens.primary ? m_screens.primary() : 0;
    if (main < 0 || main >= screens.size())
        main = 0;
    if (std::optional<QRectF> r = rectOn(screens[main]))
        return Home{screens[main], *r};
    return std::nullopt;
}

std::optional<NotchShapeView::Mark> NotchLauncher::mark() const
{
    if (canCapture && !canCapture())
        return NotchShapeView::Mark::blocked;
    if (m_news)
        return NotchShapeView::Mark::news;
    if (!m_notch)
        return std::nullopt;
    const bool on = m_notch->width() > 0 ? m_prefs.notchReady() : m_prefs.notchRest();
    return on ? std::optional(NotchShapeView::Mark::ready) : std::nullopt;
}

std::optional<double> NotchLauncher::roomCenter() const
{
    if (!m_screen || !m_notch)
        return std::nullopt;
    const double w = std::max(m_notch->width() + 140, 440.0) + 16;
    const double mid = m_screen->frame.left() + m_notch->center().x();
    const double panelX = std::floor(mid - w / 2);
    return mid - panelX;
}

bool NotchLauncher::resting(const ScreenFacts& screen, const QRectF& island) const
{
    return island.width() == 0 && !m_open && m_panel && m_panel->isVisible() && m_screen == screen
        && m_prefs.notchRest();
}

QList<QRectF> NotchLauncher::zones() const
{
    if (!m_started || !m_prefs.notchHUD())
        return {};
    if (m_open && m_layout && m_panel)
        return {bodyOnScreen().adjusted(-10, -10, 10, 10)};
    if (m_suspended)
        return {};
    QList<QRectF> result;
    for (const ScreenFacts& s : m_screens.list())
        if (std::optional<QRectF> r = rectOn(s))
            result.append(LauncherLayout::hotZone(s, *r, resting(s, *r)));
    return result;
}

void NotchLauncher::updateZones()
{
    if (m_watch)
        m_watch->setZones(zones());
}

QRectF NotchLauncher::bodyOnScreen() const
{
    const QRectF body = m_layout->body;
    return QRectF(m_panel->x() + body.x(), m_panel->y() + body.y(), body.width(), body.height());
}

// --- The pointer

void NotchLauncher::pointerMoved(QPointF p)
{
    if (!m_started || !m_prefs.notchHUD() || (m_suspended && !m_open) || m_menuShown)
        return;
    QRectF zone;
    if (m_open && m_panel && m_layout) {
        zone = bodyOnScreen().adjusted(-10, -10, 10, 10);
    } else {
        const QList<ScreenFacts> screens = m_screens.list();
        const auto at = std::find_if(screens.begin(), screens.end(), [&](const ScreenFacts& s) {
            const QRectF& f = s.frame;
            return p.x() >= f.left() && p.x() < f.right() && p.y() >= f.top() && p.y() < f.bottom();
        });
        const std::optional<QRectF> r = at != screens.end() ? rectOn(*at) : std::nullopt;
        if (!r) {
            m_openTask.reset();
            return;
        }
        const ScreenFacts& s = *at;
        m_restHot = resting(s, *r);
        zone = LauncherLayout::hotZone(s, *r, m_restHot);
        if (zone.contains(p) && !m_openTask) {
            m_screen = s;
            m_notch = *r;
        }
    }
    if (zone.contains(p)) {
        m_closeTask.reset();
        if (m_open) {
            updateHover(p);
            return;
        }
        if (m_openTask)
            return;
        std::chrono::milliseconds dwell = 350ms;
        if (m_restHot && m_screen) {
            const QRectF box(m_screen->frame.left() + m_notch->left() - 30, m_screen->frame.top() - 2, 60, 22);
            dwell = box.contains(p) ? 250ms : 350ms;
        }
        if (m_notch && m_notch->width() > 0)
            dwell = 150ms;
        // The thumbnails decode on a worker while the pointer dwells; the
        // opening then finds them ready unless their files changed.
        if (m_warming.isFinished()) {
            const double ratio = m_panel ? m_panel->devicePixelRatioF() : 2.0;
            m_warming = QtConcurrent::run([cache = m_thumbs, files = LauncherSeries::shownFiles(m_prefs, sessions.data()),
                                           cell = (QSizeF(34, 22) * std::max(ratio, 1.0)).toSize()] {
                cache->warm(files, cell);
            });
        }
        m_openTask = m_clock.schedule(dwell, false, [this] {
            // Destroying the handle inside its own action is safe: the
            // action was copied out before it ran.
            auto task = std::move(m_openTask);
            if (!m_screen || !m_notch || m_suspended)
                return;
            const bool rest = m_restHot;
            if (LauncherLayout::hotZone(*m_screen, *m_notch, rest).contains(m_screens.pointer()))
                open();
        });
        return;
    }
    m_openTask.reset();
    if (m_hovered || m_projectHovered) {
        m_hovered.reset();
        m_projectHovered = false;
        hideTip();
        emit changed();
    }
    if (m_open && !m_closeTask)
        m_closeTask = m_clock.schedule(300ms, false, [this] {
            auto task = std::move(m_closeTask);
            close();
        });
}

void NotchLauncher::updateHover(QPointF p)
{
    if (!m_panel || !m_layout || !m_ready || m_menuShown)
        return;
    const QPointF q = p - QPointF(m_panel->x(), m_panel->y());
    const std::optional<qsizetype> target = m_layout->iconAt(q);
    const bool chip = !target && m_layout->project && m_layout->project->contains(q);
    if (target == m_hovered && chip == m_projectHovered)
        return;
    m_hovered = target;
    m_projectHovered = chip;
    emit changed();
    if (target && *target < m_items.size()) {
        const Item item = m_items[*target];
        showTip(title(item), help(item, m_prefs), m_layout->icons[*target]);
    } else if (chip) {
        showTip(QCoreApplication::translate("NotchLauncher", "Project"),
                m_series.projectSet
                    ? QCoreApplication::translate("NotchLauncher", "The screenshots go here. Click to choose another project or to move the series into one.")
                    : QCoreApplication::translate("NotchLauncher", "No project folder is chosen: the screenshots go to the clipboard. Click to choose one."),
                *m_layout->project);
    } else {
        hideTip();
    }
}

void NotchLauncher::click(QPointF q)
{
    if (!m_open || !m_ready || !m_layout)
        return;
    if (std::optional<qsizetype> i = m_layout->iconAt(q); i && *i < m_items.size()) {
        const Item item = m_items[*i];
        Log::write(Log::Level::info, Log::Category::app, QStringLiteral("notch: ") + toString(item));
        snapClosed();
        if (perform)
            perform(item);
        return;
    }
    if (m_layout->news && m_layout->news->contains(q) && m_news) {
        const News news = *m_news;
        snapClosed();
        if (openNews)
            openNews(news);
        return;
    }
    if (m_layout->project && m_layout->project->contains(q)) {
        showProjectMenu(*m_layout->project);
        return;
    }
    if (m_layout->series && m_layout->series->contains(q) && m_series.dir) {
        const QString dir = *m_series.dir;
        snapClosed();
        if (openSeries)
            openSeries(dir);
        return;
    }
}

// --- Tips

void NotchLauncher::showTip(const QString& title, const QString& text, const QRectF& under)
{
    if (!m_panel)
        return;
    const QSize size = LauncherTip::fittingSize(title, text);
    double x = m_panel->x() + under.center().x() - size.width() / 2.0;
    if (m_screen) {
        x = std::max(x, m_screen->frame.left() + 8);
        x = std::min(x, m_screen->frame.right() - size.width() - 8);
    }
    const double b = m_layout ? m_layout->body.bottom() : m_panel->height();
    m_tips->show(title, text,
                 QRect(int(std::round(x)), int(std::round(m_panel->y() + b + 6)), size.width(), size.height()));
}

void NotchLauncher::hideTip()
{
    m_tips->hide();
}

// --- The project menu

namespace {

std::optional<qsizetype> execMenu(const QList<ProjectChoice>& rows, QPoint at)
{
    QMenu menu;
    QList<QAction*> actions;
    for (const ProjectChoice& row : rows) {
        QAction* action = nullptr;
        if (row.kind == ProjectChoice::Kind::separator)
            action = menu.addSeparator();
        else if (row.kind == ProjectChoice::Kind::header)
            action = menu.addSection(row.title);
        else {
            action = menu.addAction(row.text());
            if (row.kind == ProjectChoice::Kind::project) {
                action->setCheckable(true);
                action->setChecked(row.current);
            }
        }
        actions.append(action);
    }
    QAction* picked = menu.exec(at);
    const qsizetype index = actions.indexOf(picked);
    return index >= 0 ? std::optional(index) : std::nullopt;
}

} // namespace

void NotchLauncher::showProjectMenu(const QRectF& under)
{
    if (!m_panel)
        return;
    // The project a session belongs to: the folder holding its ".screenshots".
    std::optional<QString> series;
    if (sessions)
        if (const std::optional<SessionStore::Last> here = sessions->sessionHere()) {
            const QFileInfo root(QFileInfo(here->dir).absolutePath());
            if (root.fileName() == u".screenshots")
                series = root.absolutePath();
        }
    const QList<ProjectChoice> rows =
        ProjectChoice::rows(m_prefs.recentProjects(), m_prefs.projectURL(), series, m_series.movable);
    m_menuShown = true;
    m_hovered.reset();
    m_projectHovered = false;
    hideTip();
    emit changed();
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("notch: project menu"));
    const QPoint at(int(m_panel->x() + under.left()), int(m_panel->y() + under.bottom() + 4));
    const QPointer<NotchLauncher> self(this);
    const std::optional<qsizetype> picked = menuRunner ? menuRunner(rows, at) : execMenu(rows, at);
    if (!self)
        return;
    m_menuShown = false;
    snapClosed();
    if (!picked || *picked < 0 || *picked >= rows.size())
        return;
    const ProjectChoice row = rows[*picked];
    if (row.logWord().isEmpty())
        return;
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("notch: project menu → ") + row.logWord());
    switch (row.kind) {
    case ProjectChoice::Kind::project:
        if (!row.current && switchProject)
            switchProject(row.folder);
        break;
    case ProjectChoice::Kind::move:
        if (moveSeries)
            moveSeries(row.folder);
        break;
    case ProjectChoice::Kind::choose:
        if (chooseProject)
            chooseProject();
        break;
    case ProjectChoice::Kind::noProject:
        if (switchProject)
            switchProject(std::nullopt);
        break;
    case ProjectChoice::Kind::moveElsewhere:
        if (moveSeries)
            moveSeries(std::nullopt);
        break;
    case ProjectChoice::Kind::header:
    case ProjectChoice::Kind::separator: break;
    }
}

// --- Opening and closing

Notch::Form NotchLauncher::bareNotch() const
{
    const QRectF n = m_layout->notch;
    if (n.width() > 0)
        return Notch::Form{n, 10, 0, Notch::Edge::top};
    return Notch::Form{QRectF(n.center().x() - 1, 0, 2, 2), 10, 0, Notch::Edge::top};
}

void NotchLauncher::open()
{
    // A suspended launcher stays shut: its panel is invisible, and an
    // island nobody can see must not take clicks.
    if (m_open || !m_notch || m_suspended || (isBusy && isBusy()))
        return;
    m_items = m_slots.currentItems();
    m_news = currentNews();
    const double ratio = m_panel ? m_panel->devicePixelRatioF() : 2.0;
    m_series = LauncherSeries::load(m_prefs, sessions.data(), (QSizeF(34, 22) * std::max(ratio, 1.0)).toSize(),
                                    m_thumbs.get());
    LauncherLayout::Input in;
    in.notch = m_notch->size();
    in.items = int(m_items.size());
    in.dot = mark().has_value();
    in.thumbs = int(m_series.thumbs.size());
    in.seriesText = m_series.text;
    in.news = m_news ? std::optional(m_news->text()) : std::nullopt;
    in.center = roomCenter();
    in.project = m_series.project;
    m_layout = LauncherLayout::make(in);
    m_open = true;
    m_hovered.reset();
    m_projectHovered = false;
    hideTip();
    ensurePanel();
    setClickable(false);
    m_ready = false;
    placePanel(m_layout->size);
    m_shapeView->setContentAlpha(0);
    m_shapeView->setDot(std::nullopt, NotchShapeView::Mark::ready, 0.1);
    const Notch::Form from = mark() ? Notch::Form{m_layout->start, 10, 8, Notch::Edge::top} : bareNotch();
    m_shapeView->setShape(Notch::Form{m_layout->body, 18, 8, Notch::Edge::top}, from, NotchShapeView::Motion::grow);
    m_shapeView->fadeContent(1, 0.2, 0.1);
    const int turn = ++m_openTurn;
    m_readyTask = m_clock.schedule(150ms, false, [this, turn] {
        auto task = std::move(m_readyTask);
        if (!m_open || m_openTurn != turn)
            return;
        m_ready = true;
        setClickable(true);
        updateHover(m_screens.pointer());
        emit changed();
    });
    updateZones();
    emit changed();
}

void NotchLauncher::close()
{
    if (!m_open || !m_layout)
        return;
    m_open = false;
    m_ready = false;
    m_hovered.reset();
    m_projectHovered = false;
    hideTip();
    setClickable(false);
    m_shapeView->fadeContent(0, 0.12);
    const int turn = m_openTurn;
    auto done = [self = QPointer<NotchLauncher>(this), turn] {
        if (self && !self->m_open && self->m_openTurn == turn)
            self->placeClosed();
    };
    if (mark())
        m_shapeView->setShape(Notch::Form{m_layout->start, 10, 8, Notch::Edge::top}, std::nullopt,
                              NotchShapeView::Motion::settle, done);
    else
        m_shapeView->setShape(bareNotch(), std::nullopt, NotchShapeView::Motion::shrink, done);
    updateZones();
    emit changed();
}

void NotchLauncher::snapClosed()
{
    m_open = false;
    m_ready = false;
    m_hovered.reset();
    m_projectHovered = false;
    hideTip();
    m_closeTask.reset();
    placeClosed();
}

void NotchLauncher::placeClosed()
{
    const std::optional<Home> h = home();
    m_screen = h ? std::optional(h->screen) : std::nullopt;
    m_notch = h ? std::optional(h->notch) : std::nullopt;
    if (!h || !m_prefs.notchHUD()) {
        if (m_panel)
            m_panel->hide();
        updateZones();
        emit changed();
        return;
    }
    ensurePanel();
    setClickable(false);
    const std::optional<NotchShapeView::Mark> m = mark();
    if (!m) {
        m_panel->hide();
        m_layout.reset();
        updateZones();
        emit changed();
        return;
    }
    LauncherLayout::Input in;
    in.notch = m_notch->size();
    in.dot = true;
    in.closedOnly = true;
    in.center = roomCenter();
    m_layout = LauncherLayout::make(in);
    const bool wasVisible = m_panel->isVisible();
    placePanel(m_layout->size);
    m_shapeView->setContentAlpha(0);
    const Notch::Form target{m_layout->start, 10, 8, Notch::Edge::top};
    if (wasVisible)
        m_shapeView->setShape(target);
    else
        m_shapeView->setShape(target, bareNotch(), NotchShapeView::Motion::grow);
    const QRectF start = m_layout->start;
    const double x = m_notch->width() > 0 ? start.right() - 13 : start.center().x();
    m_shapeView->setDot(QPointF(x, start.center().y()), *m, wasVisible ? 0.15 : 0.3);
    updateZones();
    emit changed();
}

std::optional<Notch::Form> NotchLauncher::closedForm(const ScreenFacts& screen)
{
    if (m_open || !m_panel || !m_panel->isVisible() || m_screen != screen || !m_layout || !mark())
        return std::nullopt;
    return Notch::Form{m_layout->start.translated(m_panel->x() - screen.frame.left(), 0), 10, 8, Notch::Edge::top};
}

void NotchLauncher::setSuspended(bool on)
{
    if (on == m_suspended)
        return;
    m_suspended = on;
    // A dwell that began before the notch was taken must not open an
    // island nobody can see.
    m_openTask.reset();
    if (!on) {
        m_fadeTask.reset();
        if (m_shapeView)
            m_shapeView->setDot(std::nullopt, NotchShapeView::Mark::ready, 0);
        if (m_panel)
            m_panel->setOpacity(1);
        if (!m_open)
            placeClosed();
        updateZones();
        return;
    }
    if (m_open)
        snapClosed();
    m_fadeTask = m_clock.schedule(30ms, false, [this] {
        auto task = std::move(m_fadeTask);
        if (m_suspended && m_panel)
            m_panel->setOpacity(0);
    });
    updateZones();
}

// --- The panel

PanelWindow* NotchLauncher::ensurePanel()
{
    if (m_panel)
        return m_panel;
    m_panel = new PanelWindow(panelLevel);
    m_panel->setObjectName(QStringLiteral("notchLauncher"));
    m_view = new LauncherView(*this);
    m_view->setObjectName(QStringLiteral("launcherContent"));
    QWidget* content = m_view;
    m_shapeView = new NotchShapeView(content, m_panel);
    m_shapeView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Where nothing blends, the panel is only the island, closed or open.
    connect(m_shapeView, &NotchShapeView::outlineChanged, m_panel, [panel = m_panel.data(), view = m_shapeView] {
        panel->setPaintedRegion(QRegion(view->presentedPath().toFillPolygon().toPolygon()));
    });
    m_panel->installEventFilter(this);
    return m_panel;
}

void NotchLauncher::placePanel(const QSizeF& size)
{
    const double w = std::ceil(size.width());
    const double mid = m_screen->frame.left() + m_notch->center().x();
    const QRect frame(int(std::floor(mid - size.width() / 2)), int(m_screen->frame.top()), int(w),
                      int(std::ceil(size.height())));
    m_panel->setGeometry(frame);
    m_shapeView->setGeometry(QRect(QPoint(0, 0), frame.size()));
    if (!m_panel->isVisible())
        m_panel->present();
}

void NotchLauncher::setClickable(bool clickable)
{
    if (!m_panel)
        return;
    if (clickable && m_layout)
        m_panel->setInputRegion(QRegion(m_layout->body.toAlignedRect()));
    else
        m_panel->setInputRegion(QRegion());
}

bool NotchLauncher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            click(mouse->position());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvan
