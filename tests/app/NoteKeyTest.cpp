// Notes without a screenshot: the note key opens the bar and saves it on a
// second press; the text goes to the chat's clipboard, the clipboard with a
// hint, or the session the next shot joins, and survives a failed save.
#include "NoteFixture.h"
#include "app/AppDelegate.h"
#include "capture/ScreenshotService.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "session/Delivery.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "voice/NoteBar.h"
#include "voice/NoteBarField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

using test::sessionsText;

class NoteKeyTest : public test::NoteFixture {};

} // namespace

TEST_F(NoteKeyTest, TheNoteKeyOpensTheBarAndASecondPressSavesIt)
{
    const QString project = test::homeDir() + "/note-key";
    ASSERT_TRUE(QDir().mkpath(project));
    Preferences::shared().selectProject(project);
    AppDelegate delegate;
    test::LogCapture log;
    delegate.noteKeyPressed();
    auto* bar = dynamic_cast<NoteBar*>(delegate.service().noteBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isShown());
    EXPECT_TRUE(log.contains("note without a screenshot: bar opened"));
    EXPECT_EQ(bar->statusText(), "Note without a screenshot · type · Enter saves, Esc drops");
    bar->field()->insertPlainText(QStringLiteral("  rename the button  "));
    delegate.noteKeyPressed();
    ASSERT_TRUE(waitUntil([&] { return !bar->isShown(); }, 3000));
    EXPECT_TRUE(sessionsText(project + "/.screenshots").contains("\"rename the button\""));
    EXPECT_EQ(toasts, QStringList{"Note saved · /tolvan sends it with the screenshots (2 s)"});

    // Dropped with Escape: nothing is saved.
    delegate.noteKeyPressed();
    ASSERT_TRUE(bar->isShown());
    bar->field()->insertPlainText(QStringLiteral("never mind"));
    bar->dismiss(false, false);
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(sessionsText(project + "/.screenshots").contains("never mind"));
    EXPECT_EQ(toasts.size(), 1);
}
