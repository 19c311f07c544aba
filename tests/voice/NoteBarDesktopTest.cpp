// The floating note bar on the test desktop: shown after a shot it leaves
// the keyboard where it was and stays out of captures; a click gives it the
// keyboard, typed words and Return save the note; the picture of the real
// window is kept for a person to look at.
#include "capture/CaptureExclusions.h"
#include "core/Preferences.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "platform/Platform.h"
#include "speech/DictationController.h"
#include "speech/SpeechCapture.h"
#include "speech/DictationFixture.h"
#include "voice/NoteBar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace tolvan;
using tolvan::test::waitUntil;

TEST(NoteBarDesktopTest, AShotsBarLeavesTheKeyboardUntilClickedThenSavesOnReturn)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    Preferences::shared().setNotchHUD(false); // the floating panel
    QTemporaryDir temp;
    Preferences prefs(temp.path() + "/settings.ini");
    prefs.setVoiceEnabled(false);
    DictationServices services;
    services.makeCapture = [] { return std::make_unique<SpeechCapture>(Platform::shared().audioInput()); };
    services.microphoneAllowed = [] { return true; };
    services.notify = [](const QString&, const QString&) { return true; };
    services.askNotifyIfNotYet = [] {};
    services.toast = [](const QString&, double) {};
    DictationController voice(std::make_unique<test::ScriptedEngine>(), prefs, services);
    NoteBar bar(voice, Platform::shared().windowStates());

    QWidget editor; // the application the user works in
    editor.setGeometry(600, 500, 300, 200);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return editor.isActiveWindow(); }));

    QStringList committed;
    bar.show(QRectF(100, 100, 400, 300), QStringLiteral("right Super"), [&](const QString& t) { committed << t; });
    ASSERT_TRUE(waitUntil([&] { return bar.panel() && bar.panel()->isVisible(); }));
    waitUntil([] { return false; }, 400);
    EXPECT_TRUE(editor.isActiveWindow()); // shown without taking the keyboard
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(quint64(bar.panel()->winId())));
    EXPECT_EQ(bar.statusText(), "Saved · click to type a note"); // voice is off
    EXPECT_EQ(bar.panel()->frameGeometry().topLeft(), QPoint(100, 412));

    QDir().mkpath(QStringLiteral("/tmp/notebar-png"));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, 90, 400, 480, 90)
        .save(QStringLiteral("/tmp/notebar-png/desktop-after-shot.png"));

    test::ShotHands hands;
    ASSERT_TRUE(hands.ok());
    hands.click(bar.panel()->geometry().center());
    ASSERT_TRUE(waitUntil([&] { return bar.panel()->isActiveWindow(); }, 3000));
    EXPECT_EQ(bar.statusText(), "Note · Enter saves, Esc drops · right Super — voice");
    hands.type(QStringLiteral("the footer is cut"));
    waitUntil([] { return false; }, 200);
    QGuiApplication::primaryScreen()
        ->grabWindow(0, 90, 400, 480, 90)
        .save(QStringLiteral("/tmp/notebar-png/desktop-typing.png"));
    hands.tapKey(test::ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return !committed.isEmpty(); }));
    EXPECT_EQ(committed, QStringList{"the footer is cut"});
    EXPECT_FALSE(bar.isShown());
    Preferences::shared().setNotchHUD(true);
}
