// The delegate's keys on a real X server, where accessibility holds: the
// trigger listens, the delete key listens only when it is set and apart
// from the trigger's key, and only the trigger reports Escape, taps and
// pastes.
#include "app/AppDelegate.h"
#include "capture/TriggerMonitor.h"
#include "core/Preferences.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace tolvan;

TEST(AppDelegateDesktopTest, DeleteKeyListensOnlyWhenSetAndWithoutTheTriggersExtras)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    Preferences& prefs = Preferences::shared();
    prefs.setDeleteKey(ModifierKey::rightOption);

    AppDelegate delegate;
    test::LogCapture log;
    delegate.startTrigger();
    ASSERT_TRUE(delegate.monitor().isListening());
    EXPECT_TRUE(bool(delegate.monitor().onEscape));
    EXPECT_TRUE(bool(delegate.monitor().onTap));
    ASSERT_TRUE(delegate.deleteMonitor().isListening());
    EXPECT_EQ(delegate.deleteMonitor().trigger(), *prefs.deleteTrigger());
    EXPECT_FALSE(bool(delegate.deleteMonitor().onEscape));
    EXPECT_FALSE(bool(delegate.deleteMonitor().onTap));
    EXPECT_FALSE(bool(delegate.deleteMonitor().onPaste));
    EXPECT_EQ(log.entries().filter("INFO trigger: listening:").size(), 2);

    // Off, or the trigger's own key: the delete monitor stays off.
    for (const std::optional<ModifierKey>& key : {std::optional<ModifierKey>(), std::optional(ModifierKey::rightCommand)}) {
        prefs.setDeleteKey(key);
        delegate.startTrigger();
        EXPECT_TRUE(delegate.monitor().isListening());
        EXPECT_FALSE(delegate.deleteMonitor().isListening());
    }

    // The quit stops both before it logs, and logs last.
    prefs.setDeleteKey(ModifierKey::rightOption);
    delegate.startTrigger();
    test::LogCapture quit;
    delegate.applicationWillTerminate();
    EXPECT_EQ(quit.entries(), (QStringList{"INFO trigger: stopped", "INFO trigger: stopped", "INFO app: quit"}));
    EXPECT_FALSE(delegate.monitor().isListening());
    EXPECT_FALSE(delegate.deleteMonitor().isListening());
}
