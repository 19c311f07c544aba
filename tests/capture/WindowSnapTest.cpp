// The window list for snapping: layers from types and states, the rules
// that decide what a click may take, and pixels turned into points.
#include "capture/WindowSnap.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

using Type = WindowList::Window::Type;
namespace Layer = WindowSnap::Layer;

WindowList::Window made(quint32 id, QRect bounds, std::optional<qint32> pid = 100)
{
    WindowList::Window w;
    w.id = id;
    w.bounds = bounds;
    w.pid = pid;
    w.windowClass = QStringLiteral("App%1").arg(id);
    return w;
}

TEST(WindowSnapTest, LayersFollowTypesAndStates)
{
    const struct {
        std::optional<Type> type;
        bool above, below, fullscreen;
        int layer;
    } cases[] = {
        {std::nullopt, false, false, false, Layer::normal},
        {Type::normal, false, false, false, Layer::normal},
        {Type::dialog, false, false, false, Layer::normal},
        {Type::desktop, false, false, false, Layer::desktop},
        {Type::normal, false, true, false, Layer::desktop},
        // Below wins over above; the desktop type over everything.
        {Type::normal, true, true, false, Layer::desktop},
        {Type::dock, false, false, false, Layer::dock},
        {Type::dock, true, false, false, Layer::dock},
        {Type::notification, false, false, false, Layer::status},
        {Type::normal, true, false, false, Layer::floating},
        {Type::utility, true, false, true, Layer::floating},
        // Full screen alone stays on the normal layer.
        {Type::normal, false, false, true, Layer::normal},
    };
    for (const auto& c : cases) {
        WindowList::Window w = made(1, {0, 0, 100, 100});
        w.type = c.type;
        w.above = c.above;
        w.below = c.below;
        w.fullscreen = c.fullscreen;
        EXPECT_EQ(WindowSnap::layer(w), c.layer)
            << int(c.type.value_or(Type(-1))) << ' ' << c.above << c.below << c.fullscreen;
    }
}

TEST(WindowSnapTest, OffersWhatAClickMayTake)
{
    const WindowSnap::Own own{7, {900}};
    const WindowSnap::Screens oneToOne;
    const struct {
        const char* what;
        WindowList::Window window;
        bool offered;
    } cases[] = {
        {"40 × 40", made(1, {10, 10, 40, 40}), true},
        {"39 × 400", made(1, {10, 10, 39, 400}), false},
        {"400 × 39", made(1, {10, 10, 400, 39}), false},
        {"no bounds: vanished", [] { auto w = made(1, {}); w.bounds.reset(); return w; }(), false},
        {"alpha 0.05", [] { auto w = made(1, {0, 0, 500, 500}); w.opacity = 0.05; return w; }(), false},
        {"alpha 0.06", [] { auto w = made(1, {0, 0, 500, 500}); w.opacity = 0.06; return w; }(), true},
        {"desktop", [] { auto w = made(1, {0, 0, 500, 500}); w.type = Type::desktop; return w; }(), false},
        {"dock", [] { auto w = made(1, {0, 0, 500, 500}); w.type = Type::dock; return w; }(), false},
        {"notification", [] { auto w = made(1, {0, 0, 500, 500}); w.type = Type::notification; return w; }(), false},
        {"above", [] { auto w = made(1, {0, 0, 500, 500}); w.above = true; return w; }(), true},
        {"ours, normal", made(1, {0, 0, 500, 500}, 7), true},
        {"ours, above", [] { auto w = made(1, {0, 0, 500, 500}, 7); w.above = true; return w; }(), false},
        // A panel of ours, however it was mapped, and even without a pid.
        {"our panel", made(900, {0, 0, 1920, 1080}, std::nullopt), false},
        {"shell part, normal", [] { auto w = made(1, {0, 0, 500, 500}); w.windowClass = "Plasmashell"; return w; }(),
         true},
        {"shell part, above",
         [] { auto w = made(1, {0, 0, 500, 500}); w.windowClass = "PLASMASHELL"; w.above = true; return w; }(), false},
        {"shell instance, above",
         [] { auto w = made(1, {0, 0, 500, 500}); w.instance = "dunst"; w.above = true; return w; }(), false},
    };
    for (const auto& c : cases) {
        const QList<WindowSnap::Window> windows = WindowSnap::offered({c.window}, own, oneToOne);
        EXPECT_EQ(windows.size(), c.offered ? 1 : 0) << c.what;
    }

    // Front to back, in the list's order, with owner and layer.
    WindowList::Window above = made(2, {100, 100, 300, 200});
    above.above = true;
    const QList<WindowSnap::Window> windows =
        WindowSnap::offered({above, made(1, {0, 0, 800, 600})}, own, oneToOne);
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0], (WindowSnap::Window{QRectF(100, 100, 300, 200), "App2", Layer::floating}));
    EXPECT_EQ(windows[1], (WindowSnap::Window{QRectF(0, 0, 800, 600), "App1", Layer::normal}));
    // The front one wins where they overlap; nothing outside both.
    EXPECT_EQ(WindowSnap::window({150, 150}, windows), windows[0]);
    EXPECT_EQ(WindowSnap::window({50, 50}, windows), windows[1]);
    EXPECT_EQ(WindowSnap::window({900, 50}, windows), std::nullopt);
    EXPECT_EQ(WindowSnap::window({50, 50}, {}), std::nullopt);
}

TEST(WindowSnapTest, PixelsBecomePointsPerScreen)
{
    // A 2× screen at the origin and a 1× screen to its right.
    WindowSnap::Screens screens{{{QRect(0, 0, 3840, 2160), 2}, {QRect(3840, 0, 1920, 1080), 1}}};
    EXPECT_EQ(screens.toPoints(QRect(200, 100, 800, 600)), QRectF(100, 50, 400, 300));
    EXPECT_EQ(screens.toPoints(QRect(4000, 100, 80, 60)), QRectF(4000, 100, 80, 60));
    EXPECT_EQ(screens.toPixels(QPointF(100.5, 50.25)), QPoint(201, 100));
    EXPECT_EQ(screens.toPixels(QPointF(4000, 100)), QPoint(4000, 100));

    // A 2× window of 40 × 40 pixels is only 20 points wide: not offered.
    EXPECT_TRUE(WindowSnap::offered({made(1, {0, 0, 40, 40})}, {}, screens).isEmpty());
    EXPECT_EQ(WindowSnap::offered({made(1, {0, 0, 80, 80})}, {}, screens).size(), 1);
}

} // namespace
} // namespace tolvan
