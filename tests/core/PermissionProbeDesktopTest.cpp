#include "platform/X11PermissionProbe.h"

#include "core/Clock.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tolvan;

namespace {

class PermissionProbeDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tolvan::test::inDesktopSession())
            GTEST_SKIP() << "needs the test desktop (tests/support/desktop-session)";
    }
};

} // namespace

// The test desktop has an X server with XInput 2 and no sound server.
TEST_F(PermissionProbeDesktopTest, ProbesTheRealDesktop)
{
    X11PermissionProbe probe;
    EXPECT_TRUE(probe.accessibility());
    EXPECT_TRUE(probe.screenRecording());
    EXPECT_FALSE(probe.microphone());
}

TEST_F(PermissionProbeDesktopTest, APollCostsOneXRequest)
{
    X11PermissionProbe probe;
    probe.accessibility(); // connects and asks for XInput 2 once
    // The first root read waits for its answer and sends the next poll's.
    EXPECT_TRUE(probe.screenRecording());
    const quint64 before = probe.requestsSent();
    for (int i = 0; i < 10; ++i) {
        probe.accessibility();
        EXPECT_TRUE(probe.screenRecording());
        probe.microphone();
    }
    EXPECT_EQ(probe.requestsSent() - before, 10u);
}

TEST_F(PermissionProbeDesktopTest, WithoutADisplayNothingIsGranted)
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999");
    X11PermissionProbe probe;
    const bool keys = probe.accessibility();
    const bool screen = probe.screenRecording();
    qputenv("DISPLAY", display);
    EXPECT_FALSE(keys);
    EXPECT_FALSE(screen);
    // The display comes back: the next probe connects again.
    EXPECT_TRUE(probe.accessibility());
}

TEST_F(PermissionProbeDesktopTest, TheWatcherSeesEverythingGrantedButTheMicrophone)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath("Tolvan.conf"));
    PermissionWatcher watcher(Platform::shared().permissionProbe(), preferences, Clock::system());
    EXPECT_TRUE(watcher.accessibility());
    EXPECT_TRUE(watcher.screenRecording());
    EXPECT_FALSE(watcher.microphone());
    EXPECT_TRUE(watcher.allGranted());
}
