#include "core/PermissionWatcher.h"

#include "core/Preferences.h"
#include "support/LogCapture.h"

#include "FakePermissionProbe.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

using namespace tolvan;
using namespace std::chrono_literals;
using tolvan::test::LogCapture;
using tolvan::test::ManualClock;

namespace {

class PermissionWatcherTest : public ::testing::Test {
protected:
    // A watcher over a probe that answers `keys`, `screen` and `sound` at launch.
    std::unique_ptr<PermissionWatcher> make(bool keys, bool screen, bool sound)
    {
        auto owned = std::make_unique<FakePermissionProbe>();
        probe = owned.get();
        probe->keys = keys;
        probe->screen = screen;
        probe->sound = sound;
        return std::make_unique<PermissionWatcher>(std::move(owned), preferences, clock);
    }

    QTemporaryDir dir;
    Preferences preferences{dir.filePath("Tolvan.conf")};
    ManualClock clock;
    FakePermissionProbe* probe = nullptr;
};

} // namespace

TEST_F(PermissionWatcherTest, ReadsAllThreeAtStart)
{
    const auto watcher = make(true, false, true);
    EXPECT_TRUE(watcher->accessibility());
    EXPECT_FALSE(watcher->screenRecording());
    EXPECT_TRUE(watcher->microphone());
    EXPECT_FALSE(watcher->screenRecordingAtLaunch());
    EXPECT_FALSE(watcher->allGranted());
}

TEST_F(PermissionWatcherTest, AccessibilityGrantRunsTheCallbackOnceBeforePublishing)
{
    const auto watcher = make(false, true, false);
    QStringList events;
    watcher->onAccessibilityGranted = [&] { events << QStringLiteral("callback sees %1").arg(watcher->accessibility()); };
    QObject::connect(watcher.get(), &PermissionWatcher::accessibilityChanged,
                     [&](bool granted) { events << QStringLiteral("published %1").arg(granted); });
    watcher->start();

    LogCapture log;
    clock.advance(1s);
    EXPECT_TRUE(events.isEmpty()) << "nothing changed yet";
    probe->keys = true;
    clock.advance(1s);
    EXPECT_EQ(events, QStringList({"callback sees 0", "published 1"}));
    EXPECT_EQ(log.entries(), QStringList({"INFO permissions: accessibility changed: false → true"}));

    // Later polls are silent.
    clock.advance(5s);
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(watcher->allGranted());
}

TEST_F(PermissionWatcherTest, ChangesAreLoggedWithoutARestartRemark)
{
    const auto watcher = make(true, false, false);
    watcher->start();
    LogCapture log;
    probe->screen = true;
    probe->sound = true;
    clock.advance(1s);
    probe->keys = false;
    clock.advance(PermissionWatcher::grantedPoll); // both were granted: the slower poll
    EXPECT_EQ(log.entries(), QStringList({
                                 "INFO permissions: microphone changed: false → true",
                                 "INFO permissions: screenRecording changed: false → true",
                                 "INFO permissions: accessibility changed: true → false",
                             }));
    // X11 applies a grant to the running process.
    EXPECT_TRUE(watcher->screenRecording());
    EXPECT_FALSE(watcher->needsRelaunch());
}

TEST_F(PermissionWatcherTest, AllGrantedIgnoresTheMicrophone)
{
    EXPECT_TRUE(make(true, true, false)->allGranted());
    EXPECT_FALSE(make(true, false, true)->allGranted());
    EXPECT_FALSE(make(false, true, true)->allGranted());
}

TEST_F(PermissionWatcherTest, PollRunsEverySecondUntilStopped)
{
    const auto watcher = make(false, false, false);
    const int atStart = probe->reads;
    watcher->start();
    watcher->start(); // a second start replaces the poll instead of adding one
    clock.advance(3s);
    EXPECT_EQ(probe->reads - atStart, 9);
    watcher->stop();
    clock.advance(3s);
    EXPECT_EQ(probe->reads - atStart, 9);
}

TEST_F(PermissionWatcherTest, PollSlowsWhileKeysAndScreenAreGrantedAndQuickensWhenOneIsLost)
{
    const auto watcher = make(true, true, false);
    const int atStart = probe->reads;
    const auto polls = [&] { return (probe->reads - atStart) / 3; };
    watcher->start();
    clock.advance(PermissionWatcher::grantedPoll - 1ms);
    EXPECT_EQ(polls(), 0);
    clock.advance(1ms);
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(clock.pendingIntervals(), std::vector<std::chrono::milliseconds>{PermissionWatcher::grantedPoll});

    probe->screen = false;
    clock.advance(PermissionWatcher::grantedPoll);
    EXPECT_EQ(polls(), 2);
    EXPECT_FALSE(watcher->screenRecording());
    clock.advance(3 * PermissionWatcher::missingPoll);
    EXPECT_EQ(polls(), 5) << "a missing grant is looked for every second";

    probe->screen = true;
    clock.advance(PermissionWatcher::missingPoll);
    clock.advance(PermissionWatcher::grantedPoll);
    EXPECT_EQ(polls(), 7);
    watcher->stop();
    EXPECT_TRUE(clock.pendingIntervals().empty());
}

TEST_F(PermissionWatcherTest, RequestsProbeAgainAndAskForHelpWhenStillMissing)
{
    struct Case {
        const char* name;
        void (PermissionWatcher::*request)();
        PermissionWatcher::Pane pane;
        const char* asked;
        const char* logLine;
    };
    const Case cases[] = {
        {"accessibility", &PermissionWatcher::requestAccessibility, PermissionWatcher::Pane::accessibility,
         "askedAccessibility", "INFO permissions: user asked to allow accessibility"},
        {"screen", &PermissionWatcher::requestScreenRecording, PermissionWatcher::Pane::screenRecording,
         "askedScreenRecording", "INFO permissions: user asked to allow screen recording"},
        {"microphone", &PermissionWatcher::requestMicrophone, PermissionWatcher::Pane::microphone, nullptr,
         "INFO permissions: user asked to allow the microphone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto watcher = make(false, false, false);
        QList<PermissionWatcher::Pane> help;
        QObject::connect(watcher.get(), &PermissionWatcher::helpRequested,
                         [&](PermissionWatcher::Pane pane) { help << pane; });
        LogCapture log;
        (watcher.get()->*c.request)();
        EXPECT_EQ(log.entries(),
                  QStringList({c.logLine, "INFO permissions: no system prompt: opening Settings"}));
        EXPECT_EQ(help, QList<PermissionWatcher::Pane>{c.pane});
        EXPECT_FALSE(PermissionWatcher::helpText(c.pane).isEmpty());
        if (c.asked) {
            EXPECT_EQ(QSettings(preferences.fileName(), QSettings::IniFormat).value(c.asked).toString(), "true");
        }
        // There is no restart to come back to the walkthrough for.
        EXPECT_FALSE(preferences.showWelcomeOnNextLaunch());
    }
    EXPECT_TRUE(preferences.askedAccessibility());
    EXPECT_TRUE(preferences.askedScreenRecording());
}

TEST_F(PermissionWatcherTest, RequestThatFindsTheThingPossibleNeedsNoHelp)
{
    const auto watcher = make(false, false, false);
    QList<PermissionWatcher::Pane> help;
    QObject::connect(watcher.get(), &PermissionWatcher::helpRequested,
                     [&](PermissionWatcher::Pane pane) { help << pane; });
    probe->screen = true;
    LogCapture log;
    watcher->requestScreenRecording();
    EXPECT_TRUE(help.isEmpty());
    EXPECT_EQ(log.entries(), QStringList({"INFO permissions: user asked to allow screen recording",
                                          "INFO permissions: screenRecording changed: false → true"}));
    EXPECT_TRUE(preferences.askedScreenRecording());
    EXPECT_FALSE(preferences.showWelcomeOnNextLaunch());
}
