// The walkthrough's permissions and speech-model pages over the permission
// watcher with a probe the test answers and the dictation controller with an
// engine whose download and loading the test drives.
#include "settings/SpeechModelFixture.h"
#include "settings/WelcomePermissionRow.h"
#include "settings/WelcomeView.h"
#include "speech/DictationController.h"
#include "speech/SpeechEngine.h"

#include <QProgressBar>
#include <QPromise>
#include <QPushButton>

namespace tolvan {
namespace {

using S = OnboardingStep;
using Kind = DictationController::ModelState::Kind;

class WelcomeSetupPagesTest : public test::SpeechModelFixture {
protected:
    WelcomeView::Sources welcomeSources()
    {
        WelcomeView::Sources s;
        s.preferences = &prefs;
        s.permissions = watcher.get();
        s.dictation = dictation.get();
        return s;
    }
    static QList<welcome::PermissionRow*> rows(const WelcomeView& view)
    {
        return view.page()->findChildren<welcome::PermissionRow*>();
    }
    static QString buttonText(const welcome::PermissionRow* row)
    {
        return row->button() ? row->button()->text() : QString();
    }
    static QStringList texts(const WelcomeView& view)
    {
        QStringList all;
        for (const QLabel* label : view.page()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                all.append(label->text());
        for (const QPushButton* button : view.page()->findChildren<QPushButton*>())
            all.append(button->text());
        return all;
    }};

TEST_F(WelcomeSetupPagesTest, PermissionRowsNameTheKeyAndFollowTheWatcher)
{
    WelcomeView view(welcomeSources(), S::permissions);
    QList<welcome::PermissionRow*> list = rows(view);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->detailLabel()->text(),
              QStringLiteral("Lets Tolvan notice right Super ×2. It only listens — it never blocks or records your typing."));
    for (const auto* row : list)
        EXPECT_EQ(buttonText(row), QStringLiteral("Allow…"));

    // After a request the first two send to the system's settings; the
    // microphone keeps "Allow…".
    list[0]->button()->click();
    list[1]->button()->click();
    list[2]->button()->click();
    EXPECT_TRUE(prefs.askedAccessibility());
    EXPECT_TRUE(prefs.askedScreenRecording());
    prefs.setTriggerIsDoubleTap(false);
    prefs.setTriggerKeyRaw(QStringLiteral("leftOption"));
    settle();
    list = rows(view);
    EXPECT_EQ(buttonText(list[0]), QStringLiteral("Open system settings…"));
    EXPECT_EQ(buttonText(list[1]), QStringLiteral("Open system settings…"));
    EXPECT_EQ(buttonText(list[2]), QStringLiteral("Allow…"));
    EXPECT_TRUE(list[0]->detailLabel()->text().startsWith(QStringLiteral("Lets Tolvan notice left Alt. It only")));

    // A grant shows within the watcher's next reading; no restart banner on X11.
    probe->keys = true;
    probe->screen = true;
    watcher->refresh();
    settle();
    list = rows(view);
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(list[0]->isGranted());
    EXPECT_TRUE(list[1]->isGranted());
    EXPECT_EQ(list[1]->button(), nullptr);
    EXPECT_FALSE(texts(view).contains(QStringLiteral("Restart Tolvan")));
}

TEST_F(WelcomeSetupPagesTest, SpeechModelRowFollowsTheDownload)
{
    makeController(false);
    WelcomeView view(welcomeSources(), S::voice);
    const QString note = QStringLiteral("You can go on: the download continues in the background.");
    EXPECT_TRUE(texts(view).contains(QStringLiteral("547 MB to download, about 547 MB on disk once prepared. You can "
                                                    "do it later in Settings → Voice.")));
    EXPECT_TRUE(texts(view).contains(QStringLiteral("Download")));
    EXPECT_FALSE(texts(view).contains(note));

    for (QPushButton* b : view.page()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Download"))
            b->click();
    settle();
    ASSERT_EQ(dictation->modelState().kind, Kind::downloading);
    engine->progress(0.999);
    settle();
    EXPECT_TRUE(texts(view).contains(QStringLiteral("99%")));
    EXPECT_TRUE(texts(view).contains(note));
    welcomePicture(view, QStringLiteral("welcome-voice-downloading"));

    engine->downloading->addResult(SpeechEngine::Result<void>{
        std::unexpected(SpeechEngineError{SpeechEngineError::Kind::unreachable, QStringLiteral("Host not found")})});
    engine->downloading->finish();
    for (int i = 0; i < 20 && dictation->modelState().kind == Kind::downloading; ++i)
        settle();
    ASSERT_EQ(dictation->modelState().kind, Kind::failed);
    settle();
    EXPECT_TRUE(texts(view).contains(QStringLiteral("Retry download")));
    EXPECT_FALSE(texts(view).contains(note));
    // The page says why, in the user's words, not the network's.
    EXPECT_TRUE(texts(view).contains(
        QStringLiteral("The download server could not be reached. Check the internet connection.")));
    EXPECT_FALSE(texts(view).join(' ').contains(QStringLiteral("Host not found")));
    welcomePicture(view, QStringLiteral("welcome-voice-failed"));
}

TEST_F(WelcomeSetupPagesTest, AReadyModelBeingPreparedSaysSo)
{
    prefs.setVoiceEnabled(true);
    makeController(true, true);
    WelcomeView view(welcomeSources(), S::voice);
    EXPECT_TRUE(view.page()->findChild<QWidget*>(QStringLiteral("ready")));
    dictation->preload();
    settle();
    ASSERT_TRUE(dictation->preparing());
    QWidget* preparing = view.page()->findChild<QWidget*>(QStringLiteral("preparing"));
    ASSERT_TRUE(preparing);
    EXPECT_TRUE(texts(view).contains(QStringLiteral("Getting ready…")));
    EXPECT_FALSE(preparing->toolTip().isEmpty());
    engine->finishLoads();
    for (int i = 0; i < 20 && dictation->preparing(); ++i)
        settle();
    settle();
    EXPECT_TRUE(view.page()->findChild<QWidget*>(QStringLiteral("ready")));
}

TEST_F(WelcomeSetupPagesTest, Pictures)
{
    makeController(false);
    probe->keys = true;
    watcher->refresh();
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        for (const S step : {S::permissions, S::voice}) {
            WelcomeView view(welcomeSources(), step);
            welcomePicture(view, QStringLiteral("welcome-") + toString(step) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
