// Speech while selecting, on the test desktop: the real overlay, the real
// dictation controller, a microphone playing a spoken phrase and an engine
// that answers at once. What was said while the first area was drawn
// becomes that area's note in session.json; a second area keeps its own.
#include "capture/ScreenshotService.h"
#include "support/OverlayDesktopOf.h"
#include "support/CaptureDesktop.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "overlay/SelectionOverlayController.h"
#include "overlay/SelectionOverlayInstall.h"
#include "overlay/SelectionView.h"
#include "overlay/OverlayPanel.h"
#include "support/LogCapture.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "speech/DictationController.h"
#include "speech/DictationFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tolvan;
using tolvan::test::waitUntil;

TEST(OverlayVoiceDesktopTest, SpeechWhileDrawingBecomesThatAreasNote)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    const auto speech = test::phrases({"Move the button to the left."});
    ASSERT_FALSE(speech.empty()) << "espeak-ng did not speak";
    QTemporaryDir temp;
    Preferences prefs(temp.path() + "/settings.ini");
    const QString project = temp.path() + "/project";
    ASSERT_TRUE(QDir().mkpath(project));
    prefs.setProjectPath(project);
    prefs.setCopyToClipboard(false);
    prefs.setVoiceEnabled(true);
    // The overlay reads the shared settings: the microphone opens as the
    // first area is drawn.
    Preferences::shared().setMicOnTap(false);

    test::ScriptedInput::Script script;
    script.speech = speech;
    auto engine = std::make_unique<test::ScriptedEngine>();
    DictationServices services;
    services.makeCapture = [&script] { return std::make_unique<SpeechCapture>(std::make_unique<test::ScriptedInput>(script)); };
    services.microphoneAllowed = [] { return true; };
    services.notify = [](const QString&, const QString&) { return true; };
    services.askNotifyIfNotYet = [] {};
    services.toast = [](const QString&, double) {};
    DictationController voice(std::move(engine), prefs, services);

    auto backend = std::make_unique<X11CaptureBackend>(test::captureDesktop(), &voice, &prefs);
    installSelectionOverlay(*backend, test::overlayDesktop(), &voice);
    X11CaptureBackend* backendView = backend.get();
    ScreenshotService service(std::move(backend), &prefs);
    service.setPreflight([] { return true; });
    auto shown = [&] { return static_cast<SelectionOverlayController*>(backendView->activeOverlay()); };

    test::ShotHands hands;
    ASSERT_TRUE(hands.ok());
    test::LogCapture log;
    service.capture(CaptureRequest::interactive());
    ASSERT_TRUE(waitUntil([&] { return shown() && shown()->panel() && shown()->panel()->hasGrabs(); }));
    hands.drag(QPoint(100, 100), QPoint(400, 300));
    ASSERT_TRUE(waitUntil([&] { return shown()->view()->model().regions().size() == 1; }));
    // The phrase was said while the area was drawn: it arrives as its note.
    ASSERT_TRUE(waitUntil([&] { return shown()->view()->model().regions()[0].note.startsWith("heard "); }, 10000))
        << log.entries().join('\n').toStdString() << "\nnote: " << shown()->view()->model().regions()[0].note.toStdString();
    const QString said = shown()->view()->model().regions()[0].note;
    hands.drag(QPoint(500, 150), QPoint(700, 400));
    ASSERT_TRUE(waitUntil([&] { return shown()->view()->model().regions().size() == 2; }));
    waitUntil([] { return false; }, 300);
    hands.tapKey(test::ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return !service.isCapturing(); }, 15000));

    QFile json(QDir(service.sessions().currentDirectory()).filePath("session.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray bytes = json.readAll();
    const QJsonArray entries = QJsonDocument::fromJson(bytes).object().value("entries").toArray();
    ASSERT_GE(entries.size(), 2) << bytes.toStdString();
    QStringList notes;
    for (const QJsonValue& entry : entries)
        notes << entry.toObject().value("note").toString();
    EXPECT_TRUE(notes.contains(said)) << bytes.toStdString();
    EXPECT_EQ(notes.count(said), 1) << bytes.toStdString();
    EXPECT_FALSE(voice.isDelivering());
    Preferences::shared().setMicOnTap(true);
}
