// The window list on a real X server with openbox: the windows are another
// process's (tests/support/window-maker.c), mapped with the geometry,
// properties and types each test needs.
#include "platform/X11WindowList.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

namespace tolvan {
namespace {

using test::WindowMaker;

const WindowList::Window* find(const QList<WindowList::Window>& list, quint32 id)
{
    auto it = std::find_if(list.begin(), list.end(), [id](const WindowList::Window& w) { return w.id == id; });
    return it == list.end() ? nullptr : &*it;
}

qsizetype indexOf(const QList<WindowList::Window>& list, quint32 id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}

class WindowListDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(maker.running()) << WindowMaker::program().toStdString();
    }

    WindowMaker::Made make(const QRect& rect, const QStringList& options = {})
    {
        std::optional<WindowMaker::Made> made = maker.map(rect, options);
        EXPECT_TRUE(made) << maker.lastError().toStdString();
        return made.value_or(WindowMaker::Made{});
    }

    WindowMaker maker;
    X11WindowList list;
};

// Maps four windows that between them cover every property read below, so one read of the list
// checks all of them against each other.
TEST_F(WindowListDesktopTest, ReadsEveryPropertyOfTheWindowsOnScreenFrontToBack)
{
    const WindowMaker::Made plain = make({300, 200, 400, 300}, {"title=" + WindowMaker::hex("Grüße — ✓"),
                                                                 "class=" + WindowMaker::hex("sample") + ","
                                                                     + WindowMaker::hex("Sample")});
    // "bare" gives an undecorated window, which is why faded.top is 0 and it has no title bar
    // below; "pid=none" leaves the pid unset and "opacity=0" sets one of zero.
    const WindowMaker::Made faded = make({350, 250, 200, 100}, {"opacity=0", "pid=none", "bare"});
    // An opacity of 2147483648 reads back as about 0.5, as 2147483648 / 4294967295 ≈ 0.5; the dock
    // type also takes the window out of the normal layer.
    const WindowMaker::Made dock = make({900, 600, 120, 40}, {"type=DOCK", "pid=4242", "opacity=2147483648"});
    const WindowMaker::Made dialog = make({920, 300, 120, 80}, {"type=DIALOG"});

    const std::optional<QList<WindowList::Window>> windows = list.onScreen();
    ASSERT_TRUE(windows);
    const WindowList::Window* p = find(*windows, plain.id);
    const WindowList::Window* f = find(*windows, faded.id);
    const WindowList::Window* d = find(*windows, dock.id);
    const WindowList::Window* g = find(*windows, dialog.id);
    ASSERT_TRUE(p && f && d && g);

    // The frame belongs to the window: openbox decorates the plain one.
    EXPECT_GT(plain.top, 0);
    // Bounds are the framed rectangle, decorations included, not the client rectangle that was
    // asked for.
    EXPECT_EQ(p->bounds, plain.framed());
    EXPECT_EQ(f->bounds, faded.framed());
    // The title strip is the frame's top edge; an undecorated window has none.
    EXPECT_EQ(p->titleBar, QRect(plain.framed().topLeft(), QSize(plain.framed().width(), plain.top)));
    EXPECT_EQ(faded.top, 0);
    EXPECT_EQ(f->titleBar, std::nullopt);
    EXPECT_EQ(p->pid, qint32(maker.pid()));
    EXPECT_EQ(f->pid, std::nullopt);
    EXPECT_EQ(d->pid, 4242);
    EXPECT_EQ(p->opacity, std::nullopt);
    // A zero opacity is still a value read, 0.0, while a window without the property gives
    // nullopt.
    EXPECT_EQ(f->opacity, 0.0);
    EXPECT_NEAR(d->opacity.value_or(-1), 0.5, 1e-6);
    EXPECT_TRUE(p->normalLayer);
    EXPECT_TRUE(g->normalLayer);
    EXPECT_FALSE(d->normalLayer);
    EXPECT_EQ(d->type, WindowList::Window::Type::dock);
    EXPECT_EQ(g->type, WindowList::Window::Type::dialog);
    EXPECT_EQ(p->type, std::nullopt);
    EXPECT_FALSE(p->above || p->below || p->fullscreen);
    EXPECT_EQ(p->title, QStringLiteral("Grüße — ✓"));
    EXPECT_EQ(p->instance, QStringLiteral("sample"));
    EXPECT_EQ(p->windowClass, QStringLiteral("Sample"));
    EXPECT_EQ(f->title, QString());
    EXPECT_EQ(f->windowClass, QString());

    // Mapped later is in front.
    EXPECT_LT(indexOf(*windows, faded.id), indexOf(*windows, plain.id));
}

TEST_F(WindowListDesktopTest, TitlesInEveryEncodingAWindowMayUse)
{
    // Each case pairs the options given to the helper with the title expected back.
    const struct {
        QStringList options;
        QString title;
    } cases[] = {
        // WM_NAME is Latin-1.
        {{"name=" + WindowMaker::hex("caf\xe9")}, QStringLiteral("café")},
        // _NET_WM_NAME wins over WM_NAME.
        {{"name=" + WindowMaker::hex("old"), "title=" + WindowMaker::hex("new")}, QStringLiteral("new")},
        // An empty _NET_WM_NAME leaves WM_NAME.
        {{"name=" + WindowMaker::hex("old"), "title="}, QStringLiteral("old")},
        {{}, QString()},
    };
    // Every case maps one more window and earlier ones stay mapped, so each lookup goes by the new
    // id.
    for (const auto& c : cases) {
        const WindowMaker::Made made = make({400, 300, 200, 150}, c.options);
        const std::optional<QList<WindowList::Window>> windows = list.onScreen();
        ASSERT_TRUE(windows);
        const WindowList::Window* w = find(*windows, made.id);
        ASSERT_TRUE(w) << c.options.join(' ').toStdString();
        EXPECT_EQ(w->title, c.title) << c.options.join(' ').toStdString();
    }

    // Broken UTF-8 never fails: the bad bytes become replacement characters.
    const WindowMaker::Made broken = make({400, 300, 200, 150}, {"title=" + WindowMaker::hex("ok \xff\xfe end")});
    // value() throws std::bad_optional_access if the read fails, which gtest counts as a failure
    // of this test.
    const WindowList::Window* w = find(list.onScreen().value(), broken.id);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->title.startsWith(QStringLiteral("ok "))) << w->title.toStdString();
    EXPECT_TRUE(w->title.endsWith(QStringLiteral(" end"))) << w->title.toStdString();
    // Only the intact edges and at least one replacement character are checked, not how many bad
    // bytes were replaced.
    EXPECT_TRUE(w->title.contains(QChar(QChar::ReplacementCharacter)));
}

TEST_F(WindowListDesktopTest, WindowsOffScreenAreNotListed)
{
    const WindowMaker::Made minimized = make({300, 300, 200, 150});
    const WindowMaker::Made elsewhere = make({320, 320, 200, 150});
    const WindowMaker::Made gone = make({340, 340, 200, 150});
    const WindowMaker::Made stays = make({360, 360, 200, 150});
    // Three ways off screen: iconified, moved to desktop 1 and destroyed; the fourth window shows
    // the list was read at all.
    ASSERT_TRUE(maker.iconify(minimized.id)) << maker.lastError().toStdString();
    ASSERT_TRUE(maker.toDesktop(elsewhere.id, 1)) << maker.lastError().toStdString();
    ASSERT_TRUE(maker.destroy(gone.id));

    const QList<WindowList::Window> windows = list.onScreen().value();
    EXPECT_FALSE(find(windows, minimized.id));
    EXPECT_FALSE(find(windows, elsewhere.id));
    EXPECT_FALSE(find(windows, gone.id));
    EXPECT_TRUE(find(windows, stays.id));
}

TEST_F(WindowListDesktopTest, ActiveWindowIsTheOneTheWindowManagerFocused)
{
    const WindowMaker::Made first = make({300, 200, 300, 200}, {"title=" + WindowMaker::hex("First")});
    const WindowMaker::Made second = make({700, 200, 300, 200}, {"title=" + WindowMaker::hex("Second")});
    // first is activated twice, so the last switch goes back to a window that had focus before.
    for (const WindowMaker::Made& made : {first, second, first}) {
        ASSERT_TRUE(maker.activate(made.id)) << maker.lastError().toStdString();
        // openbox may still name the window focused before for a moment, as
        // a late focus event of the previous switch arrives, and may name
        // none between two: wait for the window, and keep what was read
        // when it was named.
        std::optional<WindowList::Window> active;
        // Polls until a read names the wanted window; active keeps that read, so a later read
        // naming none or the previous window cannot undo it.
        test::waitUntil([&] {
            if (std::optional<WindowList::Window> now = list.active(); now && now->id == made.id)
                active = now;
            return active.has_value();
        });
        ASSERT_TRUE(active);
        EXPECT_EQ(active->id, made.id);
        EXPECT_EQ(active->bounds, made.framed());
        EXPECT_EQ(active->pid, qint32(maker.pid()));
    }
}

TEST_F(WindowListDesktopTest, WindowTreeGivesTheSameWindowsInTheSameOrder)
{
    const WindowMaker::Made low = make({300, 200, 300, 200}, {"title=" + WindowMaker::hex("low")});
    const WindowMaker::Made high = make({350, 250, 300, 200}, {"title=" + WindowMaker::hex("high"), "bare"});
    // A second reader that walks the window tree instead of asking the window manager; both must
    // agree on each window's properties and order.
    X11WindowList tree({}, X11WindowList::Source::windowTree);
    const QList<WindowList::Window> fromTree = tree.onScreen().value();
    const QList<WindowList::Window> fromManager = list.onScreen().value();
    for (const WindowMaker::Made& made : {low, high}) {
        const WindowList::Window* t = find(fromTree, made.id);
        const WindowList::Window* m = find(fromManager, made.id);
        ASSERT_TRUE(t && m);
        EXPECT_EQ(t->bounds, m->bounds);
        EXPECT_EQ(t->title, m->title);
        EXPECT_EQ(t->pid, m->pid);
    }
    // high was mapped later, so it must also be ahead of low in the tree's front-to-back order.
    EXPECT_LT(indexOf(fromTree, high.id), indexOf(fromTree, low.id));
}

TEST_F(WindowListDesktopTest, WindowsVanishingWhileTheListIsReadAreHarmless)
{
    // A second helper process that maps and destroys windows while this process reads the list.
    WindowMaker churner;
    ASSERT_TRUE(churner.running());
    churner.startChurn(400);
    int reads = 0;
    QElapsedTimer timer;
    timer.start();
    // Reads for as long as the other process maps and destroys windows.
    while (timer.elapsed() < 1500) {
        const std::optional<QList<WindowList::Window>> windows = list.onScreen();
        ASSERT_TRUE(windows);
        ++reads;
    }
    EXPECT_TRUE(churner.finishChurn());
    // More than 10 reads show that reading went on throughout rather than blocking.
    EXPECT_GT(reads, 10);
}

} // namespace
} // namespace tolvan
