#include "page/AXScroller.h"

#include "capture/ElementProbe.h"
#include "platform/DesktopApps.h"
#include "platform/Platform.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvan {

namespace {

using Node = AccessibilityTree::Node;

// Descending from the window to the element under the centre ends here
// whatever the tree says.
constexpr int maxDepth = 32;
// Children a scroll area's bar is looked for among.
constexpr int maxBarSearch = 16;
// Content narrower than this (points) is a bar or an edge, not the page.
constexpr double minimumContentWidth = 20;
// A toolkit keeps scroll positions in ints: an answer beyond that range is
// not a position.
constexpr double largestOffset = double(std::numeric_limits<qint32>::max());

bool holds(const QRect& r, QPoint p)
{
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

// A handle of the tree's, let go of with the last scroller that uses it.
struct Held {
    std::shared_ptr<AccessibilityTree> tree;
    AccessibilityTree::Handle handle = 0;
    Held(std::shared_ptr<AccessibilityTree> t, AccessibilityTree::Handle h) : tree(std::move(t)), handle(h) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { tree->forget(handle); }
};

// The readers of one scroll area, inside a visit of its tree. Extents come
// in desktop pixels; `pixels` is the area's frame, `ratio` the pixels per
// point where it lies.
struct Reader {
    AccessibilityTree& tree;
    Node area;
    QRect pixels;
    double ratio = 1;

    // The tallest child wider than 20 points (the first on a tie), in pixels.
    std::optional<QRect> content() const
    {
        std::optional<QRect> tallest;
        for (const Node child : tree.children(area)) {
            if (tree.stalled())
                return std::nullopt;
            const std::optional<QRect> e = tree.extents(child);
            if (!e || e->width() / ratio <= minimumContentWidth)
                continue;
            if (!tallest || e->height() > tallest->height())
                tallest = e;
        }
        return tallest;
    }

    bool verticalBar(Node node) const
    {
        if (tree.role(node) != QStringLiteral("scroll bar"))
            return false;
        const AccessibilityTree::States states = tree.states(node);
        if (states.vertical || states.horizontal)
            return states.vertical;
        // Qt names no orientation: a bar taller than wide stands.
        const std::optional<QRect> e = tree.extents(node);
        return e && e->height() > e->width();
    }

    // The area's vertical scroll bar: a child, or the only child of a child
    // that does nothing but hold it (Qt wraps each bar so).
    std::optional<Node> bar() const
    {
        const QList<Node> children = tree.children(area);
        for (qsizetype i = 0; i < children.size() && i < maxBarSearch && !tree.stalled(); ++i) {
            if (verticalBar(children[i]))
                return children[i];
        }
        for (qsizetype i = 0; i < children.size() && i < maxBarSearch && !tree.stalled(); ++i) {
            const QList<Node> inner = tree.children(children[i]);
            if (inner.size() == 1 && verticalBar(inner.front()))
                return inner.front();
        }
        return std::nullopt;
    }

    // The bar's value (0 at the top, 1 at the bottom) and its knob's share
    // of its height, 0 when it cannot be measured.
    std::optional<AXScroller::BarReading> reading() const
    {
        const std::optional<Node> b = bar();
        if (!b)
            return std::nullopt;
        const std::optional<AccessibilityTree::Value> v = tree.value(*b);
        if (!v || !std::isfinite(v->current) || !std::isfinite(v->minimum) || !std::isfinite(v->maximum))
            return std::nullopt;
        const double range = v->maximum - v->minimum;
        AXScroller::BarReading result;
        // A position outside the range it names is read at the nearer end.
        result.value = range > 0 ? std::clamp((v->current - v->minimum) / range, 0.0, 1.0) : 0;
        const std::optional<QRect> frame = tree.extents(*b);
        if (!frame || frame->height() <= 0)
            return result;
        std::optional<int> knob;
        for (const Node child : tree.children(*b)) {
            if (tree.stalled())
                break;
            const std::optional<QRect> e = tree.extents(child);
            if (e && e->height() < frame->height() - ratio && (!knob || e->height() > *knob))
                knob = e->height();
        }
        if (knob && *knob > 0)
            result.proportion = double(*knob) / frame->height();
        else if (range > 0 && pixels.height() > 0)
            // Toolkits draw the knob themselves and give the range in
            // pixels: the visible height over the whole.
            result.proportion = pixels.height() / (pixels.height() + range);
        return result;
    }

    // The offset in points, from the content's place or else the bar.
    std::optional<double> offset() const
    {
        const double height = pixels.height() / ratio;
        if (const std::optional<QRect> c = content(); c && c->height() / ratio > height + 1) {
            const double top = (pixels.y() - c->y()) / ratio;
            return std::clamp(top, 0.0, (c->height() - pixels.height()) / ratio);
        }
        if (tree.stalled())
            return std::nullopt;
        if (const std::optional<AXScroller::BarReading> b = reading(); b && b->proportion > 0 && b->proportion < 1) {
            const double result = std::max(b->value, 0.0) * (height / b->proportion - height);
            if (std::isfinite(result) && result <= largestOffset)
                return result;
        }
        return std::nullopt;
    }
};

double ratioOf(const QRect& pixels, const QRectF& points)
{
    return pixels.height() > 0 && points.height() > 0 ? pixels.height() / points.height() : 1;
}

struct Found {
    Node node;
    QRectF frame; // points
};

// The scroll area under the centre of `region` (points) in an application's
// tree: from the element there outwards, the first scroll area over at
// least half of the region's width and height that reads.
std::optional<Found> scrollArea(AccessibilityTree& t, Node app, QRectF region, const WindowSnap::Screens& screens)
{
    const QPoint pixel = screens.toPixels(region.center());
    std::optional<Node> at;
    for (const Node window : t.children(app)) {
        if (t.stalled())
            return std::nullopt;
        if (const std::optional<QRect> e = t.extents(window); e && holds(*e, pixel)) {
            at = window;
            break;
        }
    }
    for (int depth = 0; at && depth < maxDepth && !t.stalled(); ++depth) {
        const std::optional<Node> child = t.childAt(*at, pixel);
        if (!child)
            break;
        at = child;
    }
    for (int looked = 0; at && looked < AXScroller::maxElements && !t.stalled(); ++looked) {
        const Node e = *at;
        const QString atspi = t.role(e).value_or(QString());
        const QString role =
            ElementProbe::axRole(atspi, ElementProbe::needsStates(atspi) ? t.states(e) : AccessibilityTree::States{});
        if (role == u"AXWindow" || role == u"AXApplication")
            return std::nullopt;
        if (const std::optional<QRect> pixels = t.extents(e)) {
            const QRectF frame = screens.toPoints(*pixels);
            const QRectF common = frame.intersected(region);
            const Reader reader{t, e, *pixels, ratioOf(*pixels, frame)};
            // Toolkits that give a scroll area no role of its own (Qt's
            // widgets) still give it its scroll bar.
            if (!common.isEmpty() && common.width() >= region.width() / 2 && common.height() >= region.height() / 2
                && (role == u"AXScrollArea" || reader.bar()) && (reader.content() || reader.reading()))
                return Found{e, frame};
        }
        at = t.parent(e);
    }
    return std::nullopt;
}

QThreadPool& pool()
{
    // Each job waits for the tree's thread, which does one visit at a time;
    // kept apart from the global pool, whose threads do work that computes.
    // Never destroyed: jobs may still wait for a tree while the process ends.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// The application's name as the desktop knows it: its desktop entry's.
QString entryName(qint32 pid, const WindowSnap::Desktop& desktop, DesktopApps& apps)
{
    for (const WindowList::Window& w : desktop.windows) {
        if (w.pid != pid)
            continue;
        if (const std::optional<DesktopApps::Entry> e =
                apps.forWindowClass(w.instance, w.windowClass))
            return e->name;
        break;
    }
    return {};
}

} // namespace

struct AXScroller::State {
    std::shared_ptr<AccessibilityTree> tree;
    WindowSnap::Screens screens;
    qint32 pid = 0;
    QString kind;
    mutable QMutex mutex; // element and frame: read() refreshes them on a worker
    std::shared_ptr<Held> element;
    QRectF frame;
};

AXScroller::AXScroller(std::shared_ptr<State> state) : m_state(std::move(state)) {}

QFuture<std::optional<AXScroller>> AXScroller::find(QRectF area, WindowList& windows, DesktopApps& apps)
{
    return find(area, Platform::accessibilityTree(), WindowSnap::Desktop::now(windows), apps);
}

QFuture<std::optional<AXScroller>> AXScroller::find(QRectF area, std::shared_ptr<AccessibilityTree> tree,
                                                   WindowSnap::Desktop desktop, DesktopApps& apps)
{
    using Result = std::optional<AXScroller>;
    const std::optional<qint32> pid = tree ? ElementProbe::owner(area.center(), desktop) : std::nullopt;
    if (!pid)
        return QtFuture::makeReadyFuture(Result());
    const QString name = entryName(*pid, desktop, apps);
    return QtConcurrent::run(&pool(), [region = area, tree, screens = desktop.screens, pid = *pid, name]() -> Result {
        if (!tree->available())
            return std::nullopt;
        Result found;
        const auto walk = [&] {
            AccessibilityTree& t = *tree;
            const std::optional<Node> app = t.application(pid);
            const std::optional<Found> area = app ? scrollArea(t, *app, region, screens) : std::nullopt;
            if (!area)
                return;
            auto state = std::make_shared<State>();
            state->tree = tree;
            state->screens = screens;
            state->pid = pid;
            QString label = name;
            if (label.isEmpty() && !t.stalled())
                label = t.texts(*app).name;
            state->kind = (label.isEmpty() ? QStringLiteral("an app") : label) + QStringLiteral(" · AXScrollArea");
            state->element = std::make_shared<Held>(tree, t.hold(area->node));
            state->frame = area->frame;
            found = AXScroller(std::move(state));
        };
        tree->visit(walk, timeout);
        return found;
    });
}

QFuture<std::optional<double>> AXScroller::read()
{
    const std::shared_ptr<State> state = m_state;
    return QtConcurrent::run(&pool(), [state]() -> std::optional<double> {
        std::shared_ptr<Held> element;
        {
            QMutexLocker lock(&state->mutex);
            element = state->element;
        }
        std::optional<double> result;
        AccessibilityTree& t = *state->tree;
        const auto look = [&] {
            const std::optional<Node> area = element ? t.held(element->handle) : std::nullopt;
            if (!area)
                return;
            const std::optional<QRect> pixels = t.extents(*area);
            if (!pixels || t.stalled())
                return;
            const QRectF frame = state->screens.toPoints(*pixels);
            {
                QMutexLocker lock(&state->mutex);
                if (state->element == element)
                    state->frame = frame;
            }
            result = Reader{t, *area, *pixels, ratioOf(*pixels, frame)}.offset();
        };
        t.visit(look, timeout);
        return result;
    });
}

void AXScroller::adopt(const AXScroller& other)
{
    if (other.m_state == m_state)
        return;
    std::shared_ptr<Held> element;
    QRectF frame;
    {
        QMutexLocker lock(&other.m_state->mutex);
        element = other.m_state->element;
        frame = other.m_state->frame;
    }
    QMutexLocker lock(&m_state->mutex);
    m_state->element = std::move(element);
    m_state->frame = frame;
}

qint32 AXScroller::pid() const
{
    return m_state->pid;
}

QString AXScroller::kind() const
{
    return m_state->kind;
}

QRectF AXScroller::frame() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->frame;
}

} // namespace tolvan
