// The pinned area as the delegate keeps it: restored at launch, shot by the
// trigger, moved into the settings, unpinned, flashed when it is shot, and
// the hint that says how it is taken.
#include "app/AppDelegate.h"
#include "overlay/PinnedFrame.h"
#include "overlay/PinnedView.h"
#include "capture/ScreenshotService.h"
#include "core/Preferences.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

using namespace tolvan;

TEST(PinnedAreaTest, HintNamesTheTriggerAndTheOtherModifier)
{
    const struct {
        Trigger trigger;
        const char* hint;
    } cases[] = {
        {Trigger::doubleTap(ModifierKey::rightCommand),
         "right Super ×2 — take it · with Alt — the ordinary selection"},
        {Trigger::singleTap(ModifierKey::leftControl), "left Ctrl — take it · with Alt — the ordinary selection"},
        {Trigger::doubleTap(ModifierKey::rightOption),
         "right Alt ×2 — take it · with Shift — the ordinary selection"},
        {Trigger::singleTap(ModifierKey::leftOption), "left Alt — take it · with Shift — the ordinary selection"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppDelegate::pinHint(c.trigger), QString::fromUtf8(c.hint));
}

TEST(PinnedAreaTest, StoredAreaIsShownShotMovedAndUnpinned)
{
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRectF area(screen.left() + 100, screen.top() + 100, 300, 200);
    Preferences::shared().setPinnedArea(area);
    Preferences::shared().setVoiceEnabled(false);
    Preferences::shared().setShareStats(false);
    test::LogCapture log;
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        PinnedFrame& pinned = delegate.pinned();
        ASSERT_EQ(pinned.rect(), area);
        ASSERT_TRUE(pinned.view());
        // The label is the size chip of the current budget.
        EXPECT_TRUE(pinned.view()->label().contains(" · ")) << pinned.view()->label().toStdString();

        // The trigger shoots the pinned area; with the other modifier, the overlay.
        delegate.triggerFired(false);
        EXPECT_TRUE(log.contains("request: region(100,100,300×200)")) << log.entries().join('\n').toStdString();
        delegate.triggerFired(true);
        EXPECT_TRUE(log.contains("request: interactive"));

        // A freeze of the pinned area flashes the frame.
        ASSERT_TRUE(delegate.service().didFreeze);
        delegate.service().didFreeze();
        EXPECT_EQ(pinned.view()->flashLevel(), 1);

        // Moved: the settings follow.
        pinned.onChange(area.translated(20, 10));
        EXPECT_EQ(Preferences::shared().pinnedArea(), area.translated(20, 10));

        // Unpinned by its close button.
        pinned.onUnpin();
        EXPECT_FALSE(pinned.rect());
        EXPECT_FALSE(pinned.view());
        EXPECT_EQ(Preferences::shared().pinnedAreaRaw(), QString());
        EXPECT_TRUE(log.contains("area unpinned"));
        delegate.applicationWillTerminate();
    }
}
