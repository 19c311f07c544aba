#include "settings/VoicePage.h"

#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SpeechModelFixture.h"
#include "speech/DictationController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>

namespace tolvan::test {
namespace {

class VoicePageTest : public SpeechModelFixture {
protected:
    static QString modelText(VoicePage& page)
    {
        QStringList texts;
        for (auto* label : page.modelControl()->findChildren<QLabel*>())
            texts << label->text();
        for (auto* button : page.modelControl()->findChildren<QPushButton*>())
            texts << button->text();
        return texts.join(QLatin1Char('|'));
    }
};

TEST_F(VoicePageTest, MicrophoneRowFollowsTheTrigger)
{
    VoicePage page(prefs, nullptr);
    page.show();
    settle();
    EXPECT_TRUE(page.microphonePicker()->isEnabled());
    EXPECT_FALSE(page.microphoneRow()->detailLabel()->isVisible());
    EXPECT_EQ(page.microphonePicker()->itemText(0), QStringLiteral("Turns on with one tap of right Super"));

    prefs.setMicOnTap(false);
    prefs.setTriggerIsDoubleTap(false);
    prefs.setTriggerKeyRaw(QStringLiteral("leftOption"));
    settle();
    EXPECT_FALSE(page.microphonePicker()->isEnabled());
    EXPECT_TRUE(page.microphoneRow()->detailLabel()->isVisible());
    EXPECT_EQ(page.microphonePicker()->currentIndex(), 1); // shown, not changed
    EXPECT_EQ(page.microphonePicker()->itemText(0), QStringLiteral("Turns on with one tap of left Alt"));
    EXPECT_FALSE(prefs.micOnTap());

    for (const QString& stored : {QStringLiteral("RightCommand"), QString(), QStringLiteral("junk")})
        EXPECT_EQ(VoicePage::triggerKeyName(stored), QStringLiteral("right Super")) << stored.toStdString();
    EXPECT_EQ(VoicePage::triggerKeyName(QStringLiteral("fn")), QStringLiteral("fn"));
}

TEST_F(VoicePageTest, LanguageAndSwitchStoreAtOnce)
{
    prefs.setDictationLanguage(QStringLiteral("de"));
    VoicePage page(prefs, nullptr);
    EXPECT_EQ(page.languagePicker()->currentIndex(), -1); // an unknown code selects nothing
    page.languagePicker()->setCurrentIndex(page.languagePicker()->findText(QStringLiteral("English")));
    EXPECT_EQ(prefs.dictationLanguage(), QStringLiteral("en"));
    page.languagePicker()->setCurrentIndex(page.languagePicker()->findText(QStringLiteral("Русский")));
    EXPECT_EQ(prefs.dictationLanguage(), QStringLiteral("ru"));
    prefs.setDictationLanguage(QStringLiteral("en")); // changed elsewhere
    EXPECT_EQ(page.languagePicker()->currentText(), QStringLiteral("English"));

    auto* voiceOn = page.group()->rows().first()->findChild<QCheckBox*>();
    ASSERT_NE(voiceOn, nullptr);
    voiceOn->setChecked(false);
    EXPECT_FALSE(prefs.voiceEnabled());
}

TEST(VoicePageText, PercentDropsTheFraction)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0%"}, {0.417, "41%"}, {0.999, "99%"}, {1.0, "100%"}, {0.29, "28%"}, {-1, "0%"}};
    for (const auto& [fraction, text] : cases)
        EXPECT_EQ(VoicePage::percentText(fraction), QString::fromLatin1(text)) << fraction;
    EXPECT_EQ(VoicePage::downloadMegabytes(547LL * 1024 * 1024), 547);
}

TEST_F(VoicePageTest, ModelRowFollowsTheController)
{
    makeController(false);
    VoicePage page(prefs, dictation.get());
    page.resize(560, 330);
    page.show();
    settle();
    EXPECT_EQ(modelText(page), QStringLiteral("Download (547 MB)"));
    auto* download = page.modelControl()->findChild<QPushButton*>(QStringLiteral("downloadModel"));
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->toolTip(), QStringLiteral("Takes about 547 MB on disk"));
    download->click();
    settle();
    auto* bar = page.modelControl()->findChild<QProgressBar*>(QStringLiteral("downloadBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(modelText(page), QStringLiteral("0%"));

    engine->progress(0.417);
    settle();
    bar = page.modelControl()->findChild<QProgressBar*>(QStringLiteral("downloadBar"));
    EXPECT_EQ(bar->value(), 417);
    EXPECT_EQ(modelText(page), QStringLiteral("41%"));
    picture(page, QStringLiteral("voice-downloading"));

    engine->present = true;
    engine->downloading->addResult(SpeechEngine::Result<void>{});
    engine->downloading->finish();
    for (int i = 0; i < 20 && dictation->modelState().kind != DictationController::ModelState::Kind::ready; ++i)
        settle();
    settle();
    ASSERT_EQ(dictation->modelState().kind, DictationController::ModelState::Kind::ready);
    if (!dictation->preparing()) {
        EXPECT_EQ(modelText(page), QStringLiteral("✓ Ready|Delete"));
        picture(page, QStringLiteral("voice-ready"));
    }

    // Deleting asks nothing: the download button is back at once.
    engine->present = false;
    auto* remove = page.modelControl()->findChild<QPushButton*>(QStringLiteral("deleteModel"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    settle();
    EXPECT_EQ(modelText(page), QStringLiteral("Download (547 MB)"));

    // A failed download says why under the row's title, until the next try.
    const QString described = page.modelRow()->detailLabel()->text();
    page.modelControl()->findChild<QPushButton*>(QStringLiteral("downloadModel"))->click();
    settle();
    engine->downloading->addResult(SpeechEngine::Result<void>{
        std::unexpected(SpeechEngineError{SpeechEngineError::Kind::diskFull, QStringLiteral("12 bytes free")})});
    engine->downloading->finish();
    for (int i = 0; i < 20 && dictation->modelState().kind != DictationController::ModelState::Kind::failed; ++i)
        settle();
    ASSERT_EQ(dictation->modelState().kind, DictationController::ModelState::Kind::failed);
    EXPECT_EQ(modelText(page), QStringLiteral("Retry download"));
    EXPECT_EQ(page.modelRow()->detailLabel()->text(), QStringLiteral("The disk is full: the speech model does not fit."));
    picture(page, QStringLiteral("voice-failed"));
    page.modelControl()->findChild<QPushButton*>(QStringLiteral("retryDownload"))->click();
    settle();
    EXPECT_EQ(modelText(page), QStringLiteral("0%"));
    EXPECT_EQ(page.modelRow()->detailLabel()->text(), described);
}

TEST_F(VoicePageTest, PicturesInBothPalettes)
{
    makeController(false);
    prefs.setTriggerIsDoubleTap(false);
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(settingsPalette(dark));
        SettingsView view(sources(), SettingsView::Page::voice);
        view.setAutoFillBackground(true);
        view.resize(760, 560);
        ASSERT_NE(qobject_cast<VoicePage*>(view.content()), nullptr); // the view passes no controller here
        picture(view, dark ? QStringLiteral("voice-dark") : QStringLiteral("voice-light"));
        VoicePage page(prefs, dictation.get());
        page.setAutoFillBackground(true);
        page.resize(560, 330);
        picture(page, dark ? QStringLiteral("voice-page-dark") : QStringLiteral("voice-page-light"));
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan::test
