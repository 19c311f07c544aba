#include "voice/NoteBar.h"
#include "platform/Platform.h"

#include "capture/CaptureExclusions.h"
#include "island/HudFixture.h"
#include "island/IslandClickView.h"
#include "support/WaitUntil.h"
#include "speech/DictationFixture.h"
#include "voice/NoteBarRules.h"
#include "voice/NoteBarField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>

namespace tolvan {
namespace {

using K = VoiceStatus::Kind;
using test::waitUntil;
const std::optional<QString> rightSuper = QStringLiteral("right Super");

TEST(NoteBarRules, TheHintLineFollowsVoiceFocusAndKey)
{
    const struct {
        VoiceStatus voice;
        bool standalone, active;
        std::optional<QString> key;
        const char* expected;
    } cases[] = {
        {K::listening, true, true, std::nullopt, "Note · listening — speak or type · Enter saves, Esc drops"},
        {K::hearing, true, false, std::nullopt, "Note · listening — speak or type · Enter saves, Esc drops"},
        {K::transcribing, true, true, std::nullopt, "Writing it down…"},
        {K::noModel, true, true, std::nullopt, "Note without a screenshot · type · Enter saves, Esc drops"},
        {VoiceStatus::downloading(40), true, false, std::nullopt, "Note without a screenshot · type · Enter saves, Esc drops"},
        {K::listening, false, false, rightSuper, "Listening… right Super again to stop · Enter saves"},
        {K::hearing, false, true, std::nullopt, "Listening…"},
        {K::finishing, false, false, rightSuper, "Writing it down…"},
        {K::failed, false, true, rightSuper, "Note · Enter saves, Esc drops · right Super — voice"},
        {K::idle, false, true, std::nullopt, "Note · Enter saves, Esc drops"},
        {K::muted, false, false, rightSuper, "Saved · right Super — voice, or click and type"},
        {K::idle, false, false, std::nullopt, "Saved · click to type a note"},
        {K::noPermission, false, false, rightSuper, "Saved · click to type a note"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteBarRules::status(c.voice, c.standalone, c.active, c.key), QString::fromUtf8(c.expected))
            << c.expected;
}

TEST(NoteBarRules, DictatedChunksJoinAfterTheBase)
{
    EXPECT_EQ(NoteBarRules::merged("Note:", {{1, "b"}}), "Note: b");
    EXPECT_EQ(NoteBarRules::merged("Note:", {{0, "a"}, {1, "b"}}), "Note: a b");
    EXPECT_EQ(NoteBarRules::merged("Note:", {{0, "A"}, {1, "b"}}), "Note: A b");
    EXPECT_EQ(NoteBarRules::merged("Note: ", {{0, "a"}}), "Note: a");
    EXPECT_EQ(NoteBarRules::merged("", {{2, "c"}, {0, "a"}}), "a c");
}

TEST(NoteBarRules, ThePanelGoesBelowAboveOrInsideTheAreaWithinTheFrame)
{
    const QRectF visible(0, 24, 1512, 958); // bottom at 982
    const double h = 66;
    const struct {
        const char* name;
        QRectF area;
        QRectF expected;
    } cases[] = {
        {"below", {100, 100, 400, 300}, {100, 412, 460, 66}},
        {"above, 40 between", {100, 700, 400, 250}, {100, 700 - 66 - 40, 460, 66}},
        {"inside its lower edge", {100, 40, 400, 900}, {100, 940 - 66 - 12, 460, 66}},
        {"kept 8 from the left", {-50, 100, 200, 100}, {8, 212, 460, 66}},
        {"kept 8 from the right", {1400, 100, 100, 100}, {1512 - 460 - 8, 212, 460, 66}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteBarRules::panelFrame(c.area, visible, h), c.expected) << c.name;
    // "inside, never above": 40-pt area at the very top whose bottom lies above the panel's height
    EXPECT_EQ(NoteBarRules::panelFrame({100, 24, 400, 30}, {0, 24, 1512, 100}, h).top(), 32);

    EXPECT_EQ(NoteBarRules::fieldHeight(0), 22);
    EXPECT_EQ(NoteBarRules::fieldHeight(17.2), 22);
    EXPECT_EQ(NoteBarRules::fieldHeight(40.1), 41);
    EXPECT_EQ(NoteBarRules::fieldHeight(500), 96);
    EXPECT_EQ(NoteBarRules::panelLayout(22).field, QRectF(14, 32, 432, 22));
    EXPECT_EQ(NoteBarRules::panelLayout(22).status, QRectF(14, 12, 432, 16));

    EXPECT_EQ(NoteBarRules::islandWidth(0), 480);
    EXPECT_EQ(NoteBarRules::islandWidth(400), 512);
    const auto card = NoteBarRules::islandLayout(QRectF(656, 0, 200, 37), true, true, 22);
    EXPECT_EQ(card.card, QRectF(756 - 240, 0, 480, 37 + 8 + 36 + 20 + 22 + 12));
    EXPECT_EQ(card.header, QRectF(18, 45, 444, 28));
    EXPECT_EQ(card.dots, QRectF(18, 81, 18, 16));
    EXPECT_EQ(card.status, QRectF(42, 81, 420, 16));
    EXPECT_EQ(card.field, QRectF(18, 101, 444, 22));
    EXPECT_EQ(NoteBarRules::islandLayout(QRectF(656, 0, 0, 24), false, false, 22).status, QRectF(18, 32, 444, 16));
}

TEST(NoteBarRules, TheTokenCountIsFound)
{
    const struct {
        const char* detail;
        const char* token;
    } cases[] = {
        {"Saved to the session · ≈1 200 tok", "≈1 200"},
        {"3 shots · 12\u00A0345 токенов", "12\u00A0345"},
        {"≈5 tok", "≈5"},
        {"2 areas", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteBarRules::tokenPattern().match(QString::fromUtf8(c.detail)).captured(), QString::fromUtf8(c.token))
            << c.detail;
}

// A note bar over a dictation controller with a scripted engine and a
// scripted microphone, on the made-up screens of the island tests.
struct NoteBarTest : test::HudFixture {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    test::ScriptedEngine* engine = nullptr;
    test::ScriptedInput::Script script;
    std::unique_ptr<DictationController> voice;
    std::unique_ptr<NoteBar> bar;
    QStringList committed;

    NoteBarTest()
    {
        auto scripted = std::make_unique<test::ScriptedEngine>();
        engine = scripted.get();
        DictationServices services;
        services.makeCapture = [this] {
            return std::make_unique<SpeechCapture>(std::make_unique<test::ScriptedInput>(script));
        };
        services.microphoneAllowed = [] { return true; };
        services.notify = [](const QString&, const QString&) { return true; };
        services.askNotifyIfNotYet = [] {};
        services.toast = [](const QString&, double) {};
        voice = std::make_unique<DictationController>(std::move(scripted), prefs, services);
        IslandScreens fake;
        fake.list = [this] { return screens; };
        fake.pointer = [this] { return pointer; };
        fake.primary = [] { return qsizetype(0); };
        NoteBarTimes times;
        times.idle = std::chrono::milliseconds(300);
        bar = std::make_unique<NoteBar>(*voice, Platform::shared().windowStates(), fake, hud.get(), times);
    }
    ~NoteBarTest() override
    {
        bar.reset();
        if (voice->isDelivering())
            waitUntil([&] { return voice->stop(false).isFinished(); });
    }

    std::function<void(const QString&)> keep()
    {
        return [this](const QString& text) { committed << text; };
    }
    void key(int code)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(bar->field(), &press);
    }
    void type(const QString& text)
    {
        bar->field()->insertPlainText(text);
    }
    void floating() { Preferences::shared().setNotchHUD(false); }
};

TEST_F(NoteBarTest, AShotsBarSitsBelowTheAreaAndReturnSavesTheTrimmedText)
{
    floating();
    bar->show(QRectF(100, 100, 400, 300), rightSuper, keep());
    ASSERT_TRUE(bar->isShown());
    EXPECT_FALSE(bar->isIsland());
    EXPECT_EQ(bar->panel()->geometry(), QRect(100, 412, 460, 66));
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(quint64(bar->panel()->winId())));
    EXPECT_EQ(bar->statusText(), "Saved · right Super — voice, or click and type");
    const quint64 number = quint64(bar->panel()->winId());

    type("  fix the header  ");
    EXPECT_EQ(bar->statusText(), "Note · Enter saves, Esc drops · right Super — voice");
    key(Qt::Key_Return);
    EXPECT_EQ(committed, QStringList{"fix the header"});
    EXPECT_FALSE(bar->isShown());
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(number));
    key(Qt::Key_Return); // closed: nothing more
    EXPECT_EQ(committed.size(), 1);
}

TEST_F(NoteBarTest, EscapeDropsAndAnEmptyNoteNeverCommits)
{
    floating();
    bar->show(QRectF(100, 100, 400, 300), rightSuper, keep());
    type("draft");
    key(Qt::Key_Escape);
    EXPECT_FALSE(bar->isShown());
    bar->show(QRectF(100, 100, 400, 300), std::nullopt, keep());
    type("   ");
    key(Qt::Key_Return);
    EXPECT_FALSE(bar->isShown());
    EXPECT_TRUE(committed.isEmpty());
}

TEST_F(NoteBarTest, DictatedPiecesMergeAfterTheTypedTextAndEditsAreKept)
{
    floating();
    bar->show(QRectF(100, 100, 400, 300), rightSuper, keep());
    type("Note:");
    bar->apply(" b ", 1);
    EXPECT_EQ(bar->text(), "Note: b");
    bar->apply("a", 0);
    EXPECT_EQ(bar->text(), "Note: a b");
    bar->apply("A", 0);
    EXPECT_EQ(bar->text(), "Note: A b");
    bar->apply("  ", 0); // a blank piece never clears a chunk
    EXPECT_EQ(bar->text(), "Note: A b");
    type(" and");
    bar->apply("c", 0);
    EXPECT_EQ(bar->text(), "Note: A b and c");
}

TEST_F(NoteBarTest, IdleCommitsButNeverWhileTheBarHasTheKeyboardOrAPhraseIsBeingWritten)
{
    floating();
    QWidget elsewhere; // another window takes the keyboard from the bar
    elsewhere.resize(100, 100);
    const auto away = [&] {
        elsewhere.show();
        elsewhere.activateWindow();
        waitUntil([&] { return elsewhere.isActiveWindow(); }, 1000);
    };
    bar->show(QRectF(100, 100, 400, 300), rightSuper, keep());
    away();
    EXPECT_TRUE(bar->isShown()); // an empty note to a shot stays when it loses the keyboard
    EXPECT_TRUE(waitUntil([&] { return !bar->isShown(); }, 2000)); // then the idle time ends it
    EXPECT_TRUE(committed.isEmpty());

    // The bar keeps the keyboard: no idle end.
    bar->show(QRectF(100, 100, 400, 300), rightSuper, keep());
    bar->panel()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return bar->panel()->isActiveWindow(); }, 1000));
    waitUntil([] { return false; }, 700);
    EXPECT_TRUE(bar->isShown());

    // A phrase still being written down holds the idle commit, then is in it.
    const auto speech = test::phrases({"Make the title bigger."});
    ASSERT_FALSE(speech.empty());
    script.speech = speech;
    engine->holdPasses = true;
    bar->tapped();
    ASSERT_TRUE(waitUntil([&] { return engine->heldPasses.size() == 1; }));
    bar->tapped(); // the microphone off; the phrase is still in transcription
    EXPECT_FALSE(voice->isMicrophoneOpen());
    away();
    waitUntil([] { return false; }, 800);
    EXPECT_TRUE(bar->isShown());
    EXPECT_TRUE(committed.isEmpty());
    engine->holdPasses = false;
    engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return !committed.isEmpty(); }, 3000));
    EXPECT_EQ(committed, QStringList{QStringLiteral("heard %1").arg(engine->passes[0])});
}

TEST_F(NoteBarTest, ReturnWhileTranscribingWaitsForTheLastPhraseAndANewShowIsRefusedMeanwhile)
{
    const auto speech = test::phrases({"Use a darker blue."});
    ASSERT_FALSE(speech.empty());
    script.speech = speech;
    engine->holdPasses = true;
    bar->showStandalone(keep());
    ASSERT_TRUE(bar->isShown());
    EXPECT_TRUE(bar->isIsland());
    ASSERT_TRUE(waitUntil([&] { return engine->heldPasses.size() == 1; }));
    key(Qt::Key_Return);
    EXPECT_TRUE(bar->isFinishing());
    EXPECT_EQ(bar->statusText(), "Writing it down…");
    bar->show(QRectF(100, 100, 400, 300), rightSuper, keep()); // ignored while finishing
    EXPECT_TRUE(bar->isFinishing());
    waitUntil([] { return false; }, 200);
    engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return !committed.isEmpty(); }, 6000));
    EXPECT_EQ(committed, QStringList{QStringLiteral("heard %1").arg(engine->passes[0])});
    EXPECT_FALSE(bar->isShown());
}

TEST_F(NoteBarTest, TwoQuickTapsStartVoiceOnceAndANoteWithoutAShotIgnoresTaps)
{
    floating();
    bar->show(QRectF(100, 100, 400, 300), rightSuper, keep());
    bar->tapped();
    bar->tapped();
    EXPECT_FALSE(voice->isDelivering());
    ASSERT_TRUE(waitUntil([&] { return voice->isDelivering(); }, 1000));
    EXPECT_TRUE(voice->isMicrophoneOpen());
    bar->tapped(); // listening: pause
    EXPECT_FALSE(voice->isMicrophoneOpen());
    key(Qt::Key_Escape);

    prefs.setVoiceEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !bar->isFinishing(); }));
    bar->showStandalone(keep());
    EXPECT_EQ(bar->voice(), K::off);
    EXPECT_EQ(bar->statusText(), "Note without a screenshot · type · Enter saves, Esc drops");
    bar->tapped();
    waitUntil([] { return false; }, 400);
    EXPECT_FALSE(voice->isDelivering());
}

TEST_F(NoteBarTest, PastedTextStaysOnOneLineAndTheFieldAtMostFourLinesHigh)
{
    floating();
    bar->show(QRectF(100, 100, 400, 300), rightSuper, keep());
    QString big;
    while (big.size() < 100'000)
        big += QStringLiteral("line of pasted text\n");
    QApplication::clipboard()->setText(big);
    bar->field()->paste();
    EXPECT_FALSE(bar->text().contains('\n'));
    EXPECT_EQ(bar->field()->height(), 96);
    EXPECT_EQ(bar->panel()->height(), 96 + 44);
}

// Pictures of the bar as a person sees it, over a light and a dark desktop.
TEST_F(NoteBarTest, Pictures)
{
    QDir().mkpath(QStringLiteral("/tmp/notebar-png"));
    const struct {
        const char* name;
        QColor desktop;
    } themes[] = {{"light", QColor(236, 236, 236)}, {"dark", QColor(40, 42, 48)}};
    const auto save = [&](QWidget& window, const QRect& area, const char* what) {
        for (const auto& theme : themes) {
            const QImage image = test::renderOver(window, theme.desktop).copy(area);
            image.save(QStringLiteral("/tmp/notebar-png/%1-%2.png").arg(what, theme.name));
            int bright = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    bright += image.pixelColor(x, y).lightness() > 140 ? 1 : 0;
            EXPECT_GT(bright, 40) << what; // the hint and the text stand out of the card
        }
    };

    floating();
    bar->showStandalone(keep());
    save(*bar->panel(), bar->panel()->rect(), "floating-standalone");
    key(Qt::Key_Escape);

    bar->show(QRectF(200, 100, 400, 300), rightSuper, keep());
    type("The save button overlaps the footer on narrow windows; move it up");
    save(*bar->panel(), bar->panel()->rect(), "floating-after-shot");
    key(Qt::Key_Escape);

    Preferences::shared().setNotchHUD(true);
    NotchHUD::Message message = HudFixture::message("Saved to the session", "2 areas · ≈1 200 tok");
    message.check = true;
    hud->show(message, 5);
    settle();
    bar->show(QRectF(200, 100, 400, 300), rightSuper, keep());
    settle();
    ASSERT_TRUE(bar->isIsland());
    type("Make the title bigger");
    settle();
    QRect card;
    for (const IslandClickView* view : bar->panel()->findChildren<IslandClickView*>()) {
        if (!qobject_cast<IslandClickView*>(view->parentWidget()))
            card = QRect(view->mapTo(bar->panel(), QPoint()), view->size()).adjusted(-10, 0, 10, 10);
    }
    save(*bar->panel(), card, "island-after-shot");
    key(Qt::Key_Escape);
    settle();

    // A note without a screenshot, listening.
    bar->showStandalone(keep());
    ASSERT_TRUE(waitUntil([&] { return bar->voice() == K::listening; }));
    settle();
    ASSERT_TRUE(bar->isIsland());
    EXPECT_EQ(bar->statusText(), "Note · listening — speak or type · Enter saves, Esc drops");
    for (const IslandClickView* view : bar->panel()->findChildren<IslandClickView*>()) {
        if (!qobject_cast<IslandClickView*>(view->parentWidget()))
            card = QRect(view->mapTo(bar->panel(), QPoint()), view->size()).adjusted(-10, 0, 10, 10);
    }
    save(*bar->panel(), card, "island-standalone");
    key(Qt::Key_Escape);
    settle();
}

} // namespace
} // namespace tolvan
