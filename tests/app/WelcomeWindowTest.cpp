// The delegate's walkthrough window: where the launch and the other openers
// open it, bringing a visible one forward, a fresh view after closing, Done,
// and the routes of the menu, the settings and the island.
#include "app/AppDelegate.h"
#include "app/AppMenuActions.h"
#include "app/WelcomeWindow.h"
#include "capture/ScreenshotService.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "app/ProjectActions.h"
#include "core/Toast.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

using S = OnboardingStep;

class WelcomeWindowTest : public ::testing::Test {
protected:
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};

    void SetUp() override
    {
        Preferences& prefs = Preferences::shared();
        prefs.setModeRaw(QStringLiteral("build"));
        prefs.setAgentRaw(QStringLiteral("claudeCode"));
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
        prefs.setHasSeenWelcome(false);
        prefs.setShowWelcomeOnNextLaunch(false);
        prefs.setModeChosen(false);
        prefs.setOnboardingStep(QString());
        Toast::setPresenter([](const QString&, double) {});
    }
    void TearDown() override
    {
        Toast::setPresenter({});
        Preferences::shared().setHasSeenWelcome(false);
    }
};

TEST_F(WelcomeWindowTest, LaunchOpensTheStoredStepUntilSeen)
{
    struct Case {
        bool seen;
        bool showNext;
        const char* stored;
        std::optional<S> opened; // permissions are not granted without a desktop
    };
    const QList<Case> cases{
        {false, false, "voice", S::voice},
        {false, false, "FirstShot", S::role},
        {true, true, "agent", S::agent},
        {true, false, "agent", S::permissions},
    };
    for (const Case& c : cases) {
        Preferences& prefs = Preferences::shared();
        prefs.setHasSeenWelcome(c.seen);
        prefs.setShowWelcomeOnNextLaunch(c.showNext);
        prefs.setOnboardingStep(QString::fromUtf8(c.stored));
        AppDelegate delegate;
        ASSERT_FALSE(delegate.permissions().allGranted());
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(delegate.welcomeWindow()) << c.stored;
        EXPECT_TRUE(delegate.welcomeVisible());
        EXPECT_EQ(delegate.welcomeWindow()->view().step(), *c.opened) << c.stored;
        EXPECT_FALSE(prefs.showWelcomeOnNextLaunch());
        // Opening writes nothing.
        EXPECT_EQ(prefs.onboardingStep(), QString::fromUtf8(c.stored));
    }
}

TEST_F(WelcomeWindowTest, AVisibleWindowComesForwardAndAClosedOneStartsAfresh)
{
    Preferences& prefs = Preferences::shared();
    prefs.setOnboardingStep(QStringLiteral("voice"));
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    WelcomeWindow* window = delegate.welcomeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tolvan"));
    EXPECT_EQ(window->size(), QSize(600, 560));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    delegate.showWelcome(S::permissions);
    EXPECT_EQ(delegate.welcomeWindow(), window);
    EXPECT_EQ(window->view().step(), S::voice);

    // Closed with its button: nothing written, and the next opening builds
    // a new view.
    window->view().go(-1);
    EXPECT_EQ(prefs.onboardingStep(), QStringLiteral("permissions"));
    window->close();
    EXPECT_FALSE(delegate.welcomeVisible());
    EXPECT_EQ(prefs.onboardingStep(), QStringLiteral("permissions"));
    EXPECT_FALSE(prefs.hasSeenWelcome());
    delegate.showWelcome();
    ASSERT_TRUE(delegate.welcomeWindow());
    EXPECT_EQ(delegate.welcomeWindow()->view().step(), S::permissions);
}

TEST_F(WelcomeWindowTest, DoneMarksItSeenAndClosesIt)
{
    Preferences::shared().setOnboardingStep(QStringLiteral("firstShot"));
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.welcomeWindow());
    delegate.welcomeWindow()->view().nextButton()->click();
    EXPECT_TRUE(Preferences::shared().hasSeenWelcome());
    EXPECT_TRUE(Preferences::shared().modeChosen());
    EXPECT_EQ(Preferences::shared().onboardingStep(), QString());
    EXPECT_FALSE(delegate.welcomeVisible());

    // "First steps…" afterwards starts from the beginning.
    AppMenuActions menu(delegate);
    menu.showWelcome(std::nullopt);
    ASSERT_TRUE(delegate.welcomeVisible());
    EXPECT_EQ(delegate.welcomeWindow()->view().step(), S::role);
}

TEST_F(WelcomeWindowTest, OpenersReachTheWalkthrough)
{
    Preferences::shared().setHasSeenWelcome(true);
    Preferences::shared().setOnboardingStep(QStringLiteral("agent"));
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.welcomeWindow());
    delegate.welcomeWindow()->close();

    // The menu's notice names the step; an unknown one opens where it was left.
    AppMenuActions menu(delegate);
    menu.showWelcome(QStringLiteral("voice"));
    EXPECT_EQ(delegate.welcomeWindow()->view().step(), S::voice);
    delegate.welcomeWindow()->close();
    menu.showWelcome(QStringLiteral("bogus"));
    EXPECT_EQ(delegate.welcomeWindow()->view().step(), S::agent);
    delegate.welcomeWindow()->close();

    // Reopening with a permission missing.
    delegate.reopen();
    EXPECT_TRUE(delegate.welcomeVisible());
    delegate.welcomeWindow()->close();

    // A capture refused for the screen permission: permissions once seen,
    // else the stored step.
    ASSERT_TRUE(delegate.service().onScreenCaptureBlocked);
    delegate.service().onScreenCaptureBlocked();
    EXPECT_EQ(delegate.welcomeWindow()->view().step(), S::permissions);
    delegate.welcomeWindow()->close();
    Preferences::shared().setHasSeenWelcome(false);
    delegate.service().onScreenCaptureBlocked();
    EXPECT_EQ(delegate.welcomeWindow()->view().step(), S::agent);
    delegate.welcomeWindow()->close();

    // The settings' "Show".
    delegate.showSettings();
    ASSERT_TRUE(delegate.settingsWindow());
}

} // namespace

TEST_F(WelcomeWindowTest, TheProjectPageShowsTheSkillAddedOnceTheOfferIsAccepted)
{
    QTemporaryDir temp;
    const QString shop = temp.filePath(QStringLiteral("shop"));
    ASSERT_TRUE(QDir().mkpath(shop));
    Preferences& prefs = Preferences::shared();
    prefs.setProjectPath(QString());
    prefs.setOnboardingStep(QStringLiteral("project"));
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.welcomeWindow());
    WelcomeView& view = delegate.welcomeWindow()->view();
    ASSERT_EQ(view.step(), S::project);
    auto addButton = [&view]() -> QPushButton* {
        for (QPushButton* button : view.page()->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Add /tolvan"))
                return button;
        return nullptr;
    };

    // The folder chosen: the page shows it with the command still to add,
    // while the offer of the skill waits for an answer.
    delegate.projects().switchProject(shop);
    QMessageBox* offer = delegate.projects().openAlert();
    ASSERT_TRUE(offer);
    ASSERT_TRUE(test::waitUntil([&] { return addButton() != nullptr; }));
    QCoreApplication::processEvents();

    QAbstractButton* accept = offer->defaultButton();
    ASSERT_TRUE(accept);
    accept->click();
    ASSERT_TRUE(QFile::exists(shop + QStringLiteral("/.claude/skills/tolvan/SKILL.md")));
    EXPECT_TRUE(test::waitUntil([&] { return view.page()->findChild<QWidget*>(QStringLiteral("added")) != nullptr; }));
    EXPECT_FALSE(addButton());
    prefs.setProjectPath(QString());
}
