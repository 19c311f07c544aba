// The scroll-area probe over a tree held in memory: which element is the
// scroll area under a selection, and how far it reads as scrolled.
#include "page/AXScroller.h"
#include "platform/DesktopApps.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "support/FakeAccessibilityTree.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvan {
namespace {

using test::FakeAccessibilityTree;
using Node = AccessibilityTree::Node;
using States = AccessibilityTree::States;
using Value = AccessibilityTree::Value;

constexpr qint32 editorPid = 50;
constexpr qint32 ownPid = 7;

// One screen of `ratio` pixels per point; the editor's window (pid 50)
// at (100, 100) points, 800 × 700, and our own window at (1200, 100).
WindowSnap::Desktop desktop(double ratio = 1)
{
    const auto window = [ratio](quint32 id, QRect points, qint32 pid) {
        WindowList::Window w;
        w.id = id;
        w.bounds = QRect(points.topLeft() * ratio, points.size() * ratio);
        w.pid = pid;
        return w;
    };
    WindowSnap::Desktop d;
    d.windows = {window(1, {100, 100, 800, 700}, editorPid), window(2, {1200, 100, 400, 400}, ownPid)};
    d.own = {ownPid, {}};
    d.screens.screens = {{QRect(0, 0, int(1920 * ratio), int(1080 * ratio)), ratio}};
    return d;
}

// The editor's tree; its scroll area is 600 points high at (100, 150).
struct Page {
    QString areaRole = "scroll pane";
    std::optional<QRectF> content;        // points
    std::optional<Value> bar;             // a vertical bar with this value
    double knob = 0;                      // the knob's height in points, 0 for none
    States barStates{false, false, true, false};
    bool barWrapped = false;              // inside a wrapper of its own, as Qt does

    Page withContent(QRectF c) const
    {
        Page p = *this;
        p.content = c;
        return p;
    }
    Page withBar(Value v, double knobHeight = 0) const
    {
        Page p = *this;
        p.bar = v;
        p.knob = knobHeight;
        return p;
    }
    // Qt's way: the area a filler, its bar wrapped and of no orientation.
    Page qt() const
    {
        Page p = *this;
        p.areaRole = "filler";
        p.barStates = {};
        p.barWrapped = true;
        return p;
    }
};

class AXScrollerTest : public ::testing::Test {
protected:
    QRect pixels(QRectF points) const
    {
        return QRect(QPoint(int(points.x() * ratio), int(points.y() * ratio)),
                     QSize(int(points.width() * ratio), int(points.height() * ratio)));
    }
    Node build(const Page& page, QRectF areaFrame = {100, 150, 800, 600}, std::optional<Node> into = {})
    {
        if (!app) {
            app = tree->addApplication(editorPid, "Editor");
            window = tree->add(app, "frame", pixels({100, 100, 800, 700}));
        }
        const Node area = tree->add(into.value_or(window), page.areaRole, pixels(areaFrame));
        if (page.content)
            tree->add(area, "panel", pixels(*page.content));
        if (page.bar) {
            const QRectF barFrame(areaFrame.right() - 14, areaFrame.y(), 14, areaFrame.height());
            const Node holder = page.barWrapped ? tree->add(area, "filler", pixels(barFrame)) : area;
            const Node bar = tree->add(holder, "scroll bar", pixels(barFrame), {}, page.barStates);
            tree->element(bar).value = page.bar;
            if (page.knob > 0)
                tree->add(bar, "push button", pixels({barFrame.x(), barFrame.y() + 40, 14, page.knob}));
        }
        return area;
    }
    std::optional<AXScroller> find(QRectF r = {100, 150, 800, 600})
    {
        return AXScroller::find(r, shared, desktop(ratio), Platform::shared().desktopApps()).result();
    }
    std::optional<double> readAt(const Page& page)
    {
        build(page);
        const std::optional<AXScroller> s = find();
        if (!s)
            return std::nullopt;
        return AXScroller(*s).read().result();
    }

    // A new tree in place of the one built so far.
    void fresh()
    {
        shared = std::make_shared<FakeAccessibilityTree>();
        tree = shared.get();
        app = window = 0;
    }

    double ratio = 1;
    std::shared_ptr<FakeAccessibilityTree> shared = std::make_shared<FakeAccessibilityTree>();
    FakeAccessibilityTree* tree = shared.get();
    Node app = 0, window = 0;
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST_F(AXScrollerTest, TheOffsetComesFromTheContentElseTheBar)
{
    const struct {
        const char* what;
        Page page;
        std::optional<double> offset;
    } cases[] = {
        {"content scrolled by 300", Page{}.withContent({100, -150, 780, 1800}), 300},
        {"content past its end: the largest offset", Page{}.withContent({100, -2000, 780, 1800}), 1200},
        {"content pulled down: 0", Page{}.withContent({100, 200, 780, 1800}), 0},
        {"content 1 point taller, bar 0.5, knob a quarter of 600",
         Page{}.withContent({100, 150, 780, 601}).withBar({0.5, 0, 1}, 150), 900},
        {"bar without a knob: the range in pixels", Page{}.withBar({300, 0, 600}), 300},
        {"Qt's bar: wrapped, no orientation, taller than wide", Page{}.withBar({1000, 0, 3400}).qt(), 1000},
        {"a position beyond the range reads at the end", Page{}.withBar({900, 0, 600}), 600},
        {"fitting content, a bar with nothing to scroll", Page{}.withContent({100, 150, 780, 600}).withBar({0, 0, 0}),
         std::nullopt},
        {"a knob as tall as the bar is none: the range decides", Page{}.withBar({300, 0, 600}, 599.5), 300},
        {"NaN from the bar", Page{}.withBar({nan, 0, 600}), std::nullopt},
        {"a range no toolkit holds", Page{}.withBar({1e300, 0, 2e300}), std::nullopt},
    };
    for (const auto& c : cases) {
        fresh();
        const std::optional<double> offset = readAt(c.page);
        ASSERT_EQ(offset.has_value(), c.offset.has_value()) << c.what;
        if (offset) {
            EXPECT_NEAR(*offset, *c.offset, 1e-6) << c.what;
        }
    }
}

TEST_F(AXScrollerTest, ScreensOfTwoPixelsAPointReadInPoints)
{
    ratio = 2;
    EXPECT_EQ(readAt(Page{}.withContent({100, -150, 780, 1800})), 300.0);
    fresh();
    // The range is the toolkit's pixels, the knob's share turns it to points.
    EXPECT_EQ(readAt(Page{}.withBar({600, 0, 1200})), 300.0);
}

TEST_F(AXScrollerTest, FindsOnlyAreasThatReadAndCoverHalfTheSelection)
{
    // An area that neither has content wider than 20 points nor a bar.
    build(Page{}.withContent({100, 150, 20, 900}));
    EXPECT_FALSE(find());

    // A horizontal bar is no vertical one.
    fresh();
    Page sideways = Page{}.withBar({10, 0, 100}).qt();
    sideways.barStates.horizontal = true;
    build(sideways);
    EXPECT_FALSE(find()) << "a filler with no vertical bar is no scroll area";

    // An inner area over 40 % of the selection's height is passed over for
    // the outer one; without the outer one nothing is found.
    for (const bool outer : {true, false}) {
        fresh();
        std::optional<Node> holder;
        if (outer)
            holder = build(Page{}.withContent({100, -150, 780, 1800}));
        build(Page{}.withContent({100, 300, 780, 1800}), {100, 330, 800, 240}, holder);
        const std::optional<AXScroller> s = find();
        EXPECT_EQ(s.has_value(), outer);
        if (s) {
            EXPECT_EQ(s->frame(), QRectF(100, 150, 800, 600));
        }
    }
}

TEST_F(AXScrollerTest, LooksAtThirtyElementsAtMost)
{
    for (const int depth : {29, 30}) {
        fresh();
        // The area, then `depth` nested panels over its whole content.
        Node at = build(Page{});
        for (int i = 0; i < depth; ++i)
            at = tree->add(at, "panel", pixels({100, -150, 780, 1800}));
        EXPECT_EQ(find().has_value(), depth == 29) << depth << " elements inside the area";
    }
}

TEST_F(AXScrollerTest, NothingOverOurOwnWindowOrNoWindow)
{
    build(Page{}.withContent({100, -150, 780, 1800}));
    EXPECT_FALSE(find({1300, 200, 200, 200})) << "our own window";
    EXPECT_FALSE(find({1000, 850, 100, 100})) << "no window";
    EXPECT_EQ(tree->visits(), 0);
}

TEST_F(AXScrollerTest, KindPidFrameAndCopiesThatShareTheElement)
{
    build(Page{}.withContent({100, -150, 780, 1800}));
    const Node area2 = build(Page{}.withContent({100, 150, 780, 1800}), {100, 150, 800, 600});
    tree->element(app).texts.name.clear();
    // Two areas in one place: the topmost (last) is found.
    std::optional<AXScroller> first = find();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pid(), editorPid);
    EXPECT_EQ(first->kind(), "an app · AXScrollArea");
    EXPECT_EQ(first->read().result(), 0.0);

    // A copy reads the same element and refreshes the frame of both.
    tree->element(area2).extents = QRect(100, 160, 800, 600);
    AXScroller copy = *first;
    EXPECT_EQ(copy.read().result(), 10.0);
    EXPECT_EQ(first->frame(), QRectF(100, 160, 800, 600));

    // The element gone: nothing; adopting another's element reads again.
    tree->element(app).texts.name = "Editor";
    tree->element(window).children.removeAll(area2);
    std::optional<AXScroller> again = find();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind(), "Editor · AXScrollArea");
    tree->element(area2).extents.reset();
    EXPECT_EQ(first->read().result(), std::nullopt);
    first->adopt(*again);
    EXPECT_EQ(first->frame(), QRectF(100, 150, 800, 600));
    EXPECT_EQ(copy.read().result(), 300.0);

    // Every element kept is let go of with its last scroller.
    first.reset();
    again.reset();
    EXPECT_EQ(tree->holds(), 1);
}

// GTK's way: a scroll pane holding a viewport and the bars, the viewport
// losing its place once scrolled; the page review's second search over the
// last frame then finds the pane, which reads through its bar.
TEST_F(AXScrollerTest, AViewportThatLosesItsPlaceGivesWayToItsPane)
{
    const Node pane = build(Page{}.withBar({0, 0, 3400}));
    const Node viewport = tree->add(pane, "viewport", pixels({100, 150, 780, 600}));
    const Node page = tree->add(viewport, "drawing area", pixels({100, 150, 780, 4000}));
    std::optional<AXScroller> scroller = find();
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->read().result(), 0.0);

    tree->element(viewport).extents.reset();
    tree->element(page).extents = pixels({100, -850, 780, 4000});
    tree->element(tree->element(pane).children.front()).value = Value{1000, 0, 3400};
    EXPECT_EQ(scroller->read().result(), std::nullopt);
    const std::optional<AXScroller> again = find(scroller->frame());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pid(), scroller->pid());
    scroller->adopt(*again);
    const std::optional<double> offset = scroller->read().result();
    ASSERT_TRUE(offset);
    EXPECT_NEAR(*offset, 1000, 1e-6);
}

TEST_F(AXScrollerTest, AHangingAreaCostsOneTimeOut)
{
    const Node area = build(Page{}.withContent({100, -150, 780, 1800}));
    std::optional<AXScroller> s = find();
    ASSERT_TRUE(s);
    tree->element(area).hangs = true;
    EXPECT_EQ(s->read().result(), std::nullopt);
    EXPECT_EQ(tree->timeouts(), 1);
    EXPECT_EQ(tree->lastTimeout(), std::chrono::milliseconds(500));
}

} // namespace
} // namespace tolvan
