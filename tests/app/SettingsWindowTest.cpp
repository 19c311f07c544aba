// The delegate's settings window: made once and kept, the page it opens on,
// Ctrl+, from another window of the program, and the island's and menu's
// settings, mode and project items that reach it.
#include "app/AppDelegate.h"
#include "review/EditsActions.h"
#include "app/SettingsWindow.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "island/NotchLauncher.h"
#include "platform/WindowFocus.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

using namespace tolvan;

namespace {

using Page = SettingsView::Page;

// Sends the press and the release through sendEvent, which delivers each event at once without the
// event loop, so the caller can check the result on the next line.
void pressCtrlComma(QWidget& target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    QCoreApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    QCoreApplication::sendEvent(&target, &release);
}

// Runs the event loop until a single-shot timer of ms fires; each pass handles pending events for
// at most 50 ms, so waitMs(1) gives work queued by the code under test a turn before the test goes
// on.
void waitMs(int ms)
{
    bool done = false;
    QTimer::singleShot(ms, [&done] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Every test starts from the same shared preferences: build mode, voice and stats sharing off.
// Toast texts are collected instead of shown.
class SettingsWindowTest : public ::testing::Test {
protected:
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    // Texts handed to the presenter set in SetUp, in the order they came;
    // IslandItemsReachTheActions reads the first.
    QList<QString> toasts;

    void SetUp() override
    {
        // Preferences::shared() is one object for the whole test program, so a mode left by an
        // earlier test would carry over without this reset.
        Preferences& prefs = Preferences::shared();
        prefs.setModeRaw(QStringLiteral("build"));
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
        // The presenter captures this fixture, so TearDown replaces it with an empty function
        // before the fixture and its list are gone.
        Toast::setPresenter([this](const QString& text, double) { toasts.append(text); });
    }
    void TearDown() override { Toast::setPresenter({}); }
};

TEST_F(SettingsWindowTest, OneWindowKeptAndReusedOnTheAskedPage)
{
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    // No window is made at launch; the first showSettings call makes it.
    EXPECT_FALSE(delegate.settingsWindow());

    delegate.showSettings(Page::voice);
    SettingsWindow* window = delegate.settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tolvan Settings"));
    EXPECT_EQ(window->size(), QSize(900, 620));
    // Equal minimum and maximum sizes keep the window at 900 by 620.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_EQ(window->view().page(), Page::voice);

    // No page asked: the page shown stays.
    window->view().showPage(QStringLiteral("keys"));
    // With no page given, the page shown before (keys) stays.
    delegate.showSettings();
    EXPECT_EQ(delegate.settingsWindow(), window);
    EXPECT_EQ(window->view().page(), Page::keys);

    // Closed, then asked for Voice: the same window, on Voice.
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate.showSettings(Page::voice);
    // Closing does not destroy the window: the delegate hands back the same pointer and shows it
    // again.
    EXPECT_EQ(delegate.settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view().page(), Page::voice);

    // Closed on Statistics; Ctrl+, in another window of ours brings it back there.
    window->view().showPage(QStringLiteral("stats"));
    window->close();
    // A plain widget with no tie to the delegate, so the shortcut must be handled for the whole
    // program to reopen the settings window, on the page it was closed on.
    QWidget other;
    other.show();
    pressCtrlComma(other);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view().page(), Page::stats);

    // In review mode a page it does not list is not shown.
    Preferences::shared().setModeRaw(QStringLiteral("review"));
    // Agent is not listed in review mode, so the page stays on Statistics, while About, which
    // review mode lists, is shown.
    delegate.showSettings(Page::agent);
    EXPECT_EQ(window->view().page(), Page::stats);
    delegate.showSettings(Page::about);
    EXPECT_EQ(window->view().page(), Page::about);
    // Set back to build mode because the shared preferences outlive this test.
    Preferences::shared().setModeRaw(QStringLiteral("build"));
    delegate.applicationWillTerminate();
}

TEST_F(SettingsWindowTest, ReviewersPageComesWithItsFactory)
{
    AppDelegate delegate;
    // Without a factory for Reviewers the window still opens, but on General.
    delegate.showSettings(Page::reviewers);
    ASSERT_TRUE(delegate.settingsWindow());
    EXPECT_EQ(delegate.settingsWindow()->view().page(), Page::general);
    delegate.setSettingsPageFactory(Page::reviewers,
                                    [](SettingsView&) { return new QLabel(QStringLiteral("the reviewers")); });
    delegate.showSettings(Page::reviewers);
    EXPECT_EQ(delegate.settingsWindow()->view().page(), Page::reviewers);
    // The content is the widget the factory returned, so its label text comes back unchanged.
    EXPECT_EQ(qobject_cast<QLabel*>(delegate.settingsWindow()->view().content())->text(),
              QStringLiteral("the reviewers"));
}

TEST_F(SettingsWindowTest, IslandItemsReachTheActions)
{
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    // The launcher only exists once applicationDidFinishLaunching has run.
    NotchLauncher* launcher = delegate.launcher();
    ASSERT_TRUE(launcher);
    // Collects log lines so the test can check that neither edits window logged that it was not
    // available.
    test::LogCapture log;

    launcher->perform(LauncherItem::settings);
    ASSERT_TRUE(delegate.settingsWindow());
    EXPECT_TRUE(delegate.settingsWindow()->isVisible());

    launcher->perform(LauncherItem::reviewMode);
    EXPECT_EQ(Preferences::shared().mode(), AppMode::review);
    // value(0) gives an empty string when no toast came, so a missing toast fails the check
    // instead of reading past the list's end.
    EXPECT_EQ(toasts.value(0), QStringLiteral("Review mode is on: edits on someone else's work"));
    launcher->perform(LauncherItem::buildMode);
    EXPECT_EQ(Preferences::shared().mode(), AppMode::build);

    // The edits item opens the "Edits" window, the my edits item "My edits".
    launcher->perform(LauncherItem::edits);
    ASSERT_TRUE(delegate.edits().window());
    EXPECT_TRUE(delegate.edits().window()->isVisible());
    EXPECT_FALSE(log.contains(QStringLiteral("edits window not available yet")));
    launcher->perform(LauncherItem::myEdits);
    EXPECT_FALSE(log.contains(QStringLiteral("my edits window not available yet")));
    ASSERT_TRUE(delegate.myEditsWindow());
    delegate.myEditsWindow()->close();
    // Counts each time the delegate opens the inbox. The edits item at the start ran before this
    // opener was set, so it does not count.
    int inbox = 0;
    delegate.inboxOpener = [&inbox] { ++inbox; };
    LauncherNews returned;
    returned.kind = LauncherNews::Kind::returned;
    returned.count = 1;
    launcher->openNews(returned);
    launcher->perform(LauncherItem::edits);
    // The returned news and the edits item that follows both open the inbox, which gives 2.
    EXPECT_EQ(inbox, 2);

    // The project menu: no project, then none is offered a skill.
    launcher->switchProject(std::nullopt);
    // Switching to no project clears the stored project URL.
    EXPECT_FALSE(Preferences::shared().projectURL());
    delegate.applicationWillTerminate();
    // Lets the event loop take one turn after terminating, before the delegate is destroyed.
    waitMs(1);
}

} // namespace
