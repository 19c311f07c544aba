// The one-time tips after a shot with real settings and real session
// folders: which tip a shot gets, when a tip waits and when it is used up.
#include "app/ShotTips.h"
#include "core/Preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

// The read tip with the note key Alt+Super+N. TheReadTipNamesTheNoteKeyAsSet gives the same text
// for optionCommandN and for an unknown value.
const QString readTip = QStringLiteral(
    "Tip: one shot can hold several places — select them one after another, ↩ to finish. A thought without a shot — "
    "Alt+Super+N");

// Each test has its own settings file in a fresh temporary folder, so no test sees another's flags
// or sessions.
class ShotTipsTest : public ::testing::Test {
protected:
    // Only a path: readSession's mkpath creates the folder when a session is needed.
    QString project() const { return dir.filePath("shop"); }
    // An empty ".read" file in a session folder marks that session as read. ASSERT here only
    // returns from this helper.
    void readSession(const QString& name) const
    {
        const QString folder = project() + "/.screenshots/" + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile mark(folder + "/.read");
        // Opening for writing creates the file; it is closed when mark goes out of scope.
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    // The tip of a shot and the two flags afterwards.
    std::tuple<std::optional<ShotTips::Tip>, bool, bool> shot(bool welcomeVisible = false)
    {
        // next() may set the flags, so they are read only after it returns.
        const auto tip = ShotTips::next(prefs, welcomeVisible);
        return {tip, prefs.hintAfterShotShown(), prefs.hintAfterReadShown()};
    }

    QTemporaryDir dir;
    // Declared after dir, so the temporary folder exists before the settings file path is taken
    // from it.
    Preferences prefs{dir.filePath("Tolvan.conf")};
};

using Tip = ShotTips::Tip;
constexpr auto none = std::nullopt;

} // namespace

TEST_F(ShotTipsTest, TheFirstShotHintWaitsForTheWalkthroughAndSkipsReview)
{
    struct Case {
        const char* name;
        bool welcomeVisible;
        const char* step;
        const char* mode;
        std::optional<Tip> tip;
        bool shotShown;
    };
    // A visible walkthrough at its shot step uses up the hint without showing it; at any other
    // step the hint waits, with the flag left false. Once the walkthrough is closed, the hint
    // shows for 7 seconds. Review mode marks the hint as used and shows nothing.
    const Case cases[] = {
        {"walkthrough at its shot step", true, "firstShot", "build", none, true},
        {"walkthrough at another step", true, "voice", "build", none, false},
        {"walkthrough at an unknown step", true, "bogus", "build", none, false},
        {"walkthrough closed at its shot step", false, "firstShot", "build",
         Tip{"The screenshot is in the clipboard — press Ctrl+V in Claude Code", 7}, true},
        {"review", false, "", "review", none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so every case starts from a hint that is not yet used.
        prefs.setHintAfterShotShown(false);
        prefs.setOnboardingStep(c.step);
        prefs.setModeRaw(c.mode);
        // No project is selected here, so the read flag stays false in every case.
        EXPECT_EQ(shot(c.welcomeVisible), std::tuple(c.tip, c.shotShown, false));
    }
}

TEST_F(ShotTipsTest, TheReadTipFollowsOnceAnAgentHasReadASession)
{
    prefs.selectProject(project());
    readSession("2026-05-01_10-00-00");
    // The first shot gets its own hint; the read tip waits for the next.
    const auto [first, shotShown, readShown] = shot();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->seconds, 7);
    EXPECT_FALSE(readShown);

    // The second shot gets the read tip for 8 seconds and sets its flag; the third gets nothing.
    EXPECT_EQ(shot(), std::tuple(std::optional(Tip{readTip, 8}), true, true));
    EXPECT_EQ(shot(), std::tuple(none, true, true)) << "once ever";
}

TEST_F(ShotTipsTest, TheReadTipNeedsBuildModeAProjectAndAReadSession)
{
    // With the first hint already used, only the read tip is in play.
    prefs.setHintAfterShotShown(true);
    prefs.selectProject(project());
    // A session folder without a ".read" mark does not count as read.
    ASSERT_TRUE(QDir().mkpath(project() + "/.screenshots/unread"));
    EXPECT_EQ(shot(), std::tuple(none, true, false)) << "nothing read yet";
    readSession("read");

    prefs.setModeRaw("review");
    EXPECT_EQ(shot(), std::tuple(none, true, false)) << "review";
    prefs.setModeRaw("build");
    // Chat as the agent holds back the read tip, as review mode does; claudeCode is set back
    // before the no-project case.
    prefs.setAgentRaw("chat");
    EXPECT_EQ(shot(), std::tuple(none, true, false)) << "chat";
    prefs.setAgentRaw("claudeCode");
    prefs.selectProject(std::nullopt);
    EXPECT_EQ(shot(), std::tuple(none, true, false)) << "no project";

    prefs.selectProject(project());
    // With build mode, claudeCode, a project and a read session all back, the tip shows.
    EXPECT_EQ(shot(), std::tuple(std::optional(Tip{readTip, 8}), true, true));
}

TEST_F(ShotTipsTest, TheReadTipNamesTheNoteKeyAsSet)
{
    const QString first =
        QStringLiteral("Tip: one shot can hold several places — select them one after another, ↩ to finish");
    // An unknown key value falls back to Alt+Super+N; "off" drops the second sentence altogether.
    const std::pair<const char*, QString> cases[] = {
        {"optionCommandN", first + ". A thought without a shot — Alt+Super+N"},
        {"controlOptionCommandN", first + ". A thought without a shot — Ctrl+Alt+Super+N"},
        {"controlCommandN", first + ". A thought without a shot — Ctrl+Super+N"},
        {"bogus", first + ". A thought without a shot — Alt+Super+N"},
        {"off", first},
    };
    for (const auto& [raw, text] : cases)
        EXPECT_EQ(ShotTips::readTip(raw), text) << raw;
}
