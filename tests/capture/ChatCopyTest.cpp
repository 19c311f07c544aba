// The after-shot message and the rules of the chat picture that need no
// clipboard; the clipboard's side is ChatCopyDesktopTest.
#include "LastShotFixture.h"

#include "capture/ChatCopy.h"
#include "capture/ShotStatus.h"
#include "platform/SoundPlayer.h"
#include "session/Delivery.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tolvan;
using namespace tolvan::test;

namespace {

class ChatCopyTest : public ShotFixture {
protected:
    void SetUp() override
    {
        ShotFixture::SetUp();
        service->setHud([this](const ScreenshotService::HudMessage& message, double seconds) {
            shown.append(message);
            this->seconds = seconds;
            return hudAnswers;
        });
    }

    QList<ScreenshotService::HudMessage> shown;
    double seconds = 0;
    bool hudAnswers = true;
};

} // namespace

TEST(ChatCopyRules, OverviewIsFourteenHundredWideAndLeadIsCut)
{
    const struct {
        QSizeF screen;
        double edge;
    } edges[] = {{{1440, 900}, 1400}, {{900, 1440}, 2240}, {{0, 900}, 768}, {{-5, 900}, 768}};
    for (const auto& c : edges)
        EXPECT_DOUBLE_EQ(ScreenshotService::chatOverviewEdge(c.screen), c.edge) << c.screen.width();

    const QString name26(26, u'n');
    EXPECT_EQ(ScreenshotService::leadText(name26), name26);
    EXPECT_EQ(ScreenshotService::leadText(name26 + "x"), QString(25, u'n') + "…");
    EXPECT_EQ(ScreenshotService::leadText(QString(32, u'p')), QString(25, u'p') + "…");
    // Characters, not UTF-16 units: 27 emoji are cut after the 25th.
    QString emoji;
    for (int i = 0; i < 27; ++i)
        emoji += QString::fromUtf8("😀");
    EXPECT_EQ(ScreenshotService::leadText(emoji).toUcs4().size(), 26);
}

TEST_F(ChatCopyTest, BuildShotNamesItsProjectCutAfterTwentyFiveCharacters)
{
    const QString project = temp.path() + "/" + QString(32, u'p');
    ASSERT_TRUE(QDir().mkpath(project));
    prefs->selectProject(project);
    backend->areas = {area({0, 0, 50, 50}, QStringLiteral("too dark"))};
    shoot(CaptureRequest::fullScreen());

    ASSERT_EQ(shown.size(), 1);
    const ScreenshotService::HudMessage& message = shown[0];
    EXPECT_EQ(message.title, QStringLiteral("Saved"));
    EXPECT_EQ(message.lead, QString(25, u'p') + "…");
    // The note's tokens make the count approximate.
    EXPECT_TRUE(QRegularExpression("^p{25}… · 1 area · ≈\\d+ tokens$").match(message.detail.value_or("")).hasMatch())
        << message.detail.value_or("").toStdString();
    EXPECT_TRUE(message.check);
    EXPECT_EQ(message.thumbnail.size(), QSize(100, 100));
    EXPECT_EQ(seconds, 2.5);
}

TEST_F(ChatCopyTest, TitleFollowsModeCopyAndChat)
{
    backend->areas = {area({0, 0, 50, 50}), area({60, 60, 50, 50})};

    // Review mode: the draft.
    prefs->setModeRaw(QStringLiteral("review"));
    shoot(CaptureRequest::fullScreen());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.back().title, QStringLiteral("Saved to the draft"));
    EXPECT_EQ(shown.back().detail, QStringLiteral("When you are done — Review and send… in the Tolvan menu"));
    EXPECT_EQ(shown.back().lead, std::nullopt);

    // Build mode, copied, no project: the delivery's own words.
    prefs->setModeRaw(QStringLiteral("build"));
    prefs->setCopyToClipboard(true);
    shoot(CaptureRequest::fullScreen());
    EXPECT_EQ(shown.back().title, Delivery::afterShot(Delivery::current(*prefs), *prefs).value_or("In the clipboard"));
    EXPECT_TRUE(shown.back().detail.value_or("").startsWith("2 areas · "));

    // A chat with the picture only goes to the save folder: a chosen
    // project is not named.
    const QString project = temp.path() + "/proj";
    ASSERT_TRUE(QDir().mkpath(project));
    prefs->selectProject(project);
    prefs->setAgentRaw(QStringLiteral("chat"));
    prefs->setChatOutputRaw(QStringLiteral("imageOnly"));
    shoot(CaptureRequest::fullScreen());
    EXPECT_FALSE(service->lastShot().back().directory.startsWith(project));
    EXPECT_EQ(shown.back().lead, std::nullopt);
    EXPECT_FALSE(shown.back().detail.value_or("").contains("proj"));

    // The chat picture: its own title, no detail.
    prefs->setChatOutputRaw(QStringLiteral("textOnImage"));
    shoot(CaptureRequest::fullScreen());
    EXPECT_EQ(shown.back().title, QStringLiteral("Picture for the chat in the clipboard"));
    EXPECT_EQ(shown.back().detail, std::nullopt);
}

TEST_F(ChatCopyTest, WithoutTheIslandTheMessageIsAToast)
{
    hudAnswers = false;
    QList<std::pair<QString, double>> toasts;
    Toast::setPresenter([&](const QString& text, double seconds) { toasts.append({text, seconds}); });
    prefs->setAgentRaw(QStringLiteral("claudeCode"));
    backend->areas = {area({0, 0, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    Toast::setPresenter({});
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Saved · 1 area · ≈?\\d+ tokens$").match(toasts[0].first).hasMatch())
        << toasts[0].first.toStdString();
    EXPECT_EQ(toasts[0].second, 2.5);
}

TEST_F(ChatCopyTest, NoPictureLeavesTheClipboardAndSaysSo)
{
    LogCapture log;
    const std::expected<bool, ImagePipeline::Error> copied =
        service->copyForChat(Captured{}, ChatOutput::textOnImage);
    ASSERT_TRUE(copied);
    EXPECT_FALSE(*copied);
    EXPECT_EQ(service->lastError(), QStringLiteral("Could not make the picture for the chat. The shot is saved."));
    EXPECT_TRUE(log.contains("chat picture could not be drawn — clipboard left as it was"));

    EXPECT_FALSE(service->copyEditsForChat({}, std::nullopt, QStringLiteral("Edits")));
    EXPECT_TRUE(log.contains("edits → chat: picture could not be made"));
}

namespace {

// A player that only notes what it was asked to play.
struct RecordingPlayer : SoundPlayer {
    bool play(const QString& file, std::function<void(bool)>) override
    {
        played.append(file);
        return true;
    }
    QStringList played;
};

} // namespace

// The shutter comes from the sound theme and plays through the player the
// copy was given; without one, shots are silent.
TEST(ChatCopyAlone, TheShutterPlaysThroughTheGivenPlayer)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString stereo = temp.path() + "/data/sounds/freedesktop/stereo";
    ASSERT_TRUE(QDir().mkpath(stereo));
    QFile shutter(stereo + "/camera-shutter.oga");
    ASSERT_TRUE(shutter.open(QIODevice::WriteOnly));
    shutter.close();
    ScopedEnv home("XDG_DATA_HOME", (temp.path() + "/data").toUtf8());
    ScopedEnv system("XDG_DATA_DIRS", (temp.path() + "/none").toUtf8());
    Preferences prefs(temp.path() + "/settings.ini");
    ShotStatus status;

    RecordingPlayer player;
    const ChatCopy withSound(prefs, status, &player);
    withSound.playSavedSound();
    withSound.playSavedSound();
    EXPECT_EQ(player.played, (QStringList{shutter.fileName(), shutter.fileName()}));

    const ChatCopy silent(prefs, status, nullptr);
    silent.playSavedSound();
    EXPECT_EQ(player.played.size(), 2);
}
