// The first-run walkthrough's frame over a real settings file: the step
// lists, the index rule, moving, storing the step, Done and the first shot.
#include "settings/SettingsFixture.h"
#include "settings/WelcomeView.h"

#include <QKeyEvent>
#include <QPushButton>

namespace tolvan {
namespace {

using S = OnboardingStep;

class WelcomeViewTest : public test::SettingsFixture {
protected:
    int doneCalls = 0;

    WelcomeView::Sources welcomeSources()
    {
        WelcomeView::Sources s;
        s.preferences = &prefs;
        s.permissions = watcher.get();
        s.actions.onDone = [this] { ++doneCalls; };
        return s;
    }
};

TEST(OnboardingStepTest, ListsFollowModeAndAgent)
{
    struct Case {
        const char* mode;
        const char* agent;
        QList<S> steps;
    };
    const QList<Case> cases{
        {"build", "claudeCode", {S::role, S::agent, S::project, S::permissions, S::voice, S::firstShot}},
        {"build", "chat", {S::role, S::agent, S::permissions, S::voice, S::firstShot}},
        {"build", "bogus", {S::role, S::agent, S::project, S::permissions, S::voice, S::firstShot}},
        {"xyz", "chat", {S::role, S::agent, S::permissions, S::voice, S::firstShot}},
        {"Review", "codex", {S::role, S::agent, S::project, S::permissions, S::voice, S::firstShot}},
        {"review", "chat", {S::role, S::name, S::permissions, S::voice, S::invite, S::firstShot}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(onboardingSteps(QString::fromUtf8(c.mode), QString::fromUtf8(c.agent)), c.steps) << c.mode << c.agent;
}

TEST(OnboardingStepTest, StoredStepAndMovesStayInsideTheList)
{
    EXPECT_EQ(storedOnboardingStep(QString()), S::role);
    EXPECT_EQ(storedOnboardingStep(QStringLiteral("bogus")), S::role);
    EXPECT_EQ(storedOnboardingStep(QStringLiteral("FirstShot")), S::role); // raw values are exact
    EXPECT_EQ(storedOnboardingStep(QStringLiteral("firstShot")), S::firstShot);
    for (const S step : allOnboardingSteps)
        EXPECT_EQ(fromString<S>(toString(step)), step);

    const QList<S> chat = onboardingSteps(QStringLiteral("build"), QStringLiteral("chat"));
    EXPECT_EQ(onboardingMove(chat, S::role, -1), S::role);
    EXPECT_EQ(onboardingMove(chat, S::firstShot, +1), S::firstShot);
    EXPECT_EQ(onboardingMove(chat, S::agent, +1), S::permissions);
    // A step outside the list counts as the first.
    EXPECT_EQ(onboardingIndex(chat, S::project), 0);
    EXPECT_EQ(onboardingMove(chat, S::project, +1), S::agent);
}

TEST_F(WelcomeViewTest, CounterAndNextFollowTheModeLive)
{
    prefs.setAgentRaw(QStringLiteral("chat"));
    WelcomeView view(welcomeSources(), S::agent);
    EXPECT_EQ(view.counter()->text(), QStringLiteral("Step 2 of 5"));
    view.nextButton()->click();
    EXPECT_EQ(view.step(), S::permissions);

    WelcomeView role(welcomeSources(), S::role);
    prefs.setModeRaw(QStringLiteral("review"));
    EXPECT_EQ(role.counter()->text(), QStringLiteral("Step 1 of 6"));
    role.go(+1);
    EXPECT_EQ(role.step(), S::name);
    role.go(-1);
    prefs.setModeRaw(QStringLiteral("build"));
    role.go(+1);
    EXPECT_EQ(role.step(), S::agent);
}

TEST_F(WelcomeViewTest, AStoredStepOutsideTheListCountsAsTheFirst)
{
    struct Case {
        const char* mode;
        const char* agent;
        const char* stored;
        S shown;
        S next;
    };
    const QList<Case> cases{
        {"build", "chat", "project", S::project, S::agent},
        {"build", "claudeCode", "name", S::name, S::agent},
        {"review", "chat", "agent", S::agent, S::name},
    };
    for (const Case& c : cases) {
        prefs.setModeRaw(QString::fromUtf8(c.mode));
        prefs.setAgentRaw(QString::fromUtf8(c.agent));
        prefs.setOnboardingStep(QString::fromUtf8(c.stored));
        WelcomeView view(welcomeSources(), std::nullopt);
        view.show();
        EXPECT_EQ(view.step(), c.shown) << c.stored;
        EXPECT_EQ(view.counter()->text().left(7), QStringLiteral("Step 1 ")) << c.stored;
        EXPECT_FALSE(view.backButton()->isVisible()) << c.stored;
        EXPECT_EQ(view.dotRects().first().width(), 22) << c.stored;
        view.nextButton()->click();
        EXPECT_EQ(view.step(), c.next) << c.stored;
    }
}

TEST_F(WelcomeViewTest, OpeningWritesNothingAndEveryMoveIsStored)
{
    prefs.setOnboardingStep(QStringLiteral("voice"));
    WelcomeView view(welcomeSources(), S::permissions);
    EXPECT_EQ(view.step(), S::permissions);
    EXPECT_EQ(prefs.onboardingStep(), QStringLiteral("voice"));
    view.go(+1);
    EXPECT_EQ(prefs.onboardingStep(), QStringLiteral("voice"));
    view.go(-1);
    EXPECT_EQ(prefs.onboardingStep(), QStringLiteral("permissions"));
}

TEST_F(WelcomeViewTest, DotsBackAndTheDefaultButton)
{
    WelcomeView view(welcomeSources(), S::project);
    view.show();
    settle();
    const QList<QRect> dots = view.dotRects();
    ASSERT_EQ(dots.size(), 6);
    const QList<QSize> sizes{{7, 7}, {7, 7}, {22, 7}, {7, 7}, {7, 7}, {7, 7}};
    for (qsizetype i = 0; i < dots.size(); ++i)
        EXPECT_EQ(dots.at(i).size(), sizes.at(i)) << i;
    EXPECT_EQ(dots.at(1).left() + 7 + 7, dots.at(2).left());
    EXPECT_TRUE(view.backButton()->isVisible());
    EXPECT_EQ(view.nextButton()->text(), QStringLiteral("Next"));
    EXPECT_TRUE(view.nextButton()->isDefault());
    EXPECT_TRUE(view.nextButton()->isEnabled());

    // Return presses the default button.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view.backButton(), &press);
    EXPECT_EQ(view.step(), S::permissions);
    view.backButton()->click();
    EXPECT_EQ(view.step(), S::project);

    // The pixels: the current dot in the accent colour, earlier and later
    // ones in the text colour at two strengths.
    const QImage image = view.grab().toImage();
    const QColor accent = view.palette().color(QPalette::Highlight);
    const QColor current = image.pixelColor(dots.at(2).center());
    EXPECT_NEAR(current.red(), accent.red(), 3);
    EXPECT_NEAR(current.blue(), accent.blue(), 3);
    const QColor background = view.palette().color(QPalette::Window);
    const int earlier = std::abs(image.pixelColor(dots.at(0).center()).lightness() - background.lightness());
    const int later = std::abs(image.pixelColor(dots.at(4).center()).lightness() - background.lightness());
    EXPECT_GT(earlier, later);
    EXPECT_GT(later, 0);
}

TEST_F(WelcomeViewTest, DoneOnlyOnTheFirstShotStep)
{
    prefs.setOnboardingStep(QStringLiteral("firstShot"));
    WelcomeView view(welcomeSources(), std::nullopt);
    EXPECT_EQ(view.nextButton()->text(), QStringLiteral("Done"));
    view.nextButton()->click();
    EXPECT_EQ(doneCalls, 1);
    EXPECT_TRUE(prefs.modeChosen());
    EXPECT_EQ(prefs.onboardingStep(), QString());
    WelcomeView again(welcomeSources(), std::nullopt);
    EXPECT_EQ(again.step(), S::role);
}

TEST_F(WelcomeViewTest, AShotCountsOnlyOnTheFirstShotStep)
{
    const QUrl shot = QUrl::fromLocalFile(dir.filePath(QStringLiteral("shot.png")));
    WelcomeView view(welcomeSources(), S::voice);
    view.lastShotChanged(shot);
    EXPECT_FALSE(view.tookShot());
    view.go(+1);
    ASSERT_EQ(view.step(), S::firstShot);
    view.lastShotChanged(std::nullopt);
    EXPECT_FALSE(view.tookShot());
    view.lastShotChanged(shot);
    EXPECT_TRUE(view.tookShot());
    view.lastShotChanged(std::nullopt); // the shot deleted
    EXPECT_TRUE(view.tookShot());
}

TEST_F(WelcomeViewTest, Pictures)
{
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        for (const S step : {S::role, S::project, S::firstShot}) {
            WelcomeView view(welcomeSources(), step);
            welcomePicture(view, QStringLiteral("welcome-frame-") + toString(step) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
            EXPECT_EQ(view.size(), QSize(600, 560));
            EXPECT_EQ(view.backButton()->isVisible(), step != S::role);
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
