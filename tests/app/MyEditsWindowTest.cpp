// The delegate's "My edits" window: every route reaches the opener set at
// launch; a visible window is only raised, a closed one is replaced by a
// new window with a fresh view; each opening counts as a use of the
// launcher's edits slot.
#include "app/AppDelegate.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "island/NotchLauncher.h"
#include "review/MyEditsView.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

using namespace tolvan;

namespace {

class MyEditsWindowTest : public ::testing::Test {
protected:
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};

    void SetUp() override
    {
        Preferences& prefs = Preferences::shared();
        prefs.setModeRaw(QStringLiteral("review"));
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
    }
    static MyEditsView* view(AppDelegate& delegate)
    {
        return delegate.myEditsWindow() ? delegate.myEditsWindow()->findChild<MyEditsView*>() : nullptr;
    }
};

TEST_F(MyEditsWindowTest, AVisibleWindowIsRaisedAClosedOneIsMadeAnew)
{
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.myEditsOpener);
    const QString usesBefore = Preferences::shared().notchUsesRaw();

    delegate.showMyEdits();
    QWidget* window = delegate.myEditsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "My edits");
    EXPECT_EQ(window->size(), QSize(1180, 720));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QPointer<MyEditsView> first = view(delegate);
    ASSERT_TRUE(first);
    EXPECT_NE(Preferences::shared().notchUsesRaw(), usesBefore) << "a use of the edits slot";
    EXPECT_TRUE(Preferences::shared().notchUsesRaw().contains(QStringLiteral("edits")));

    // Visible: the same window and view come forward, state and all.
    first->setProject(QStringLiteral("Shop"));
    delegate.launcher()->perform(LauncherItem::myEdits);
    EXPECT_EQ(delegate.myEditsWindow(), window);
    EXPECT_EQ(view(delegate), first.data());
    EXPECT_EQ(first->project(), "Shop");

    // Closed: the next opening is a new window with a fresh view.
    window->close();
    ASSERT_TRUE(Notify::shared().onOpen);
    Notify::shared().onOpen(Notify::Kind::editDone);
    ASSERT_TRUE(view(delegate));
    EXPECT_NE(view(delegate), first.data());
    EXPECT_EQ(view(delegate)->project(), "");
    EXPECT_TRUE(delegate.myEditsWindow()->isVisible());
    test::waitUntil([&] { return first.isNull(); }, 1000);
    EXPECT_TRUE(first.isNull()) << "the kept window before goes with its view";
    delegate.myEditsWindow()->close();
    delegate.applicationWillTerminate();
}

} // namespace
