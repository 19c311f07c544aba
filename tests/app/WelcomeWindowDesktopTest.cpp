// The walkthrough window on a real X server with a window manager: a fresh
// settings file opens it at launch, mapped and with the keyboard; Return
// typed through XTest moves it on; its pictures grabbed from the server, of
// every step in both languages and both modes.
#include "app/AppDelegate.h"
#include "app/WelcomeWindow.h"
#include "core/Preferences.h"
#include "core/Translations.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"
#include "support/XTestClient.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>

using namespace tolvan;
using tolvan::test::waitUntil;

TEST(WelcomeWindowDesktopTest, LaunchOpensItAndReturnMovesOn)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    Preferences& prefs = Preferences::shared();
    prefs.setModeRaw(QStringLiteral("build"));
    prefs.setAgentRaw(QStringLiteral("claudeCode"));
    prefs.setHasSeenWelcome(false);
    prefs.setOnboardingStep(QString());
    test::XTestClient keys;
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    WelcomeWindow* window = delegate.welcomeWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->isActiveWindow(); }));
    EXPECT_EQ(window->view().step(), OnboardingStep::role);
    const test::WindowShot first = test::WindowShot::painted(*window, QStringLiteral("welcome-role"));
    EXPECT_FALSE(first.blank());
    test::expectTextsFit(*window);
    EXPECT_FALSE(window->view().backButton()->isVisible());

    keys.tapKey(0xff0d); // Return
    ASSERT_TRUE(waitUntil([&] { return window->view().step() == OnboardingStep::agent; }));
    EXPECT_EQ(prefs.onboardingStep(), QStringLiteral("agent"));
    const test::WindowShot second = test::WindowShot::take(*window, QStringLiteral("welcome-agent"));
    EXPECT_FALSE(second.blank());
    EXPECT_TRUE(window->view().backButton()->isVisible());
    window->close();
    prefs.setHasSeenWelcome(true);
    delegate.applicationWillTerminate();
}

TEST(WelcomeWindowDesktopTest, EveryStepShowsItsTextsWholeInBothLanguagesAndModes)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    Preferences& prefs = Preferences::shared();
    prefs.setAgentRaw(QStringLiteral("claudeCode"));
    prefs.setHasSeenWelcome(true);
    struct Case {
        const char* language;
        AppLanguage code;
        const char* mode;
    };
    const Case cases[] = {{"en", AppLanguage::english, "build"},
                          {"en", AppLanguage::english, "review"},
                          {"ru", AppLanguage::russian, "build"},
                          {"ru", AppLanguage::russian, "review"}};
    for (const Case& c : cases) {
        installTranslations(*QCoreApplication::instance(), c.code);
        prefs.setModeRaw(QString::fromLatin1(c.mode));
        AppDelegate delegate;
        delegate.showWelcome(OnboardingStep::role);
        WelcomeWindow* window = delegate.welcomeWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
        for (const OnboardingStep step : window->view().steps()) {
            window->view().setStep(step);
            QApplication::processEvents();
            const QString name =
                QStringLiteral("welcome-%1-%2-%3%4")
                    .arg(QLatin1String(c.language), QLatin1String(c.mode), toString(step),
                         qApp->devicePixelRatio() > 1 ? QStringLiteral("-%1x").arg(qApp->devicePixelRatio())
                                                      : QString());
            SCOPED_TRACE(name.toStdString());
            // Taken once the server has the page drawn.
            test::WindowShot shot;
            bool drawn = false;
            waitUntil([&] {
                if (!drawn) {
                    shot = test::WindowShot::take(*window, name);
                    drawn = !shot.blank();
                }
                return drawn;
            });
            EXPECT_TRUE(drawn);
            test::expectTextsFit(*window);
        }
        window->close();
        delegate.applicationWillTerminate();
    }
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
}
