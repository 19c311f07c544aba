#include "speech/DictationController.h"

#include "support/ManualClock.h"
#include "foundation/Graphemes.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "speech/AreaAudio.h"
#include "speech/DictationFixture.h"
#include "speech/EngineFixture.h"
#include "speech/WhisperSpeechEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tolvan {
namespace {

using K = VoiceStatus::Kind;
using test::ScriptedEngine;
using test::ScriptedInput;
using test::waitUntil;

constexpr std::size_t second = 16'000;

std::vector<float> audio(double seconds)
{
    return std::vector<float>(std::size_t(seconds * double(second)), 0.1f);
}

// A controller over a scripted engine and scripted microphones, with what
// it reported, delivered and counted.
struct Rig {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    ScriptedEngine* engine = nullptr;
    test::ManualClock clock;
    bool allowed = true;
    bool notifies = true;
    QStringList notified, toasts;
    ScriptedInput::Script script;
    std::vector<VoiceStatus> statuses;
    struct Piece {
        std::optional<QUuid> area;
        int chunk;
        QString text;
    };
    std::vector<Piece> delivered;
    qint64 chars = 0;
    std::optional<QUuid> target = QUuid::createUuid();
    std::unique_ptr<DictationController> voice;

    explicit Rig(DictationLimits limits = {}, std::unique_ptr<SpeechEngine> own = nullptr)
    {
        if (!own) {
            auto scripted = std::make_unique<ScriptedEngine>();
            engine = scripted.get();
            own = std::move(scripted);
        }
        DictationServices services;
        services.makeCapture = [this] { return std::make_unique<SpeechCapture>(std::make_unique<ScriptedInput>(script)); };
        services.microphoneAllowed = [this] { return allowed; };
        services.notify = [this](const QString& title, const QString& body) {
            notified << title + " / " + body;
            return notifies;
        };
        services.askNotifyIfNotYet = [] {};
        services.toast = [this](const QString& text, double seconds) { toasts << QStringLiteral("%1 (%2 s)").arg(text).arg(seconds); };
        services.clock = &clock;
        voice = std::make_unique<DictationController>(std::move(own), prefs, services, limits);
        voice->setCharsCounter([this](qint64 count) { chars += count; });
    }

    void start()
    {
        voice->start([this] { return target; },
                     [this](const std::optional<QUuid>& area, int chunk, const QString& text) {
                         delivered.push_back({area, chunk, text});
                     },
                     [this](VoiceStatus status) { statuses.push_back(status); });
    }
    bool saw(VoiceStatus status) const { return std::find(statuses.begin(), statuses.end(), status) != statuses.end(); }
    bool stopped(QFuture<void> future, int ms = 5000) { return waitUntil([&] { return future.isFinished(); }, ms); }
};

TEST(AreaAudio, ChunksCloseAtAPauseAfter18SecondsOrBefore27)
{
    const struct {
        const char* name;
        std::vector<std::pair<double, bool>> pieces; // seconds, ended at a pause
        std::vector<double> chunks;                  // seconds per chunk afterwards
    } cases[] = {
        {"a phrase goes into chunk 0", {{5, true}}, {5}},
        {"19 s at a pause: the next starts chunk 1", {{19, true}, {2, true}}, {19, 2}},
        {"19 s mid-speech: 6 s more still fit", {{19, false}, {6, true}}, {25}},
        {"a further 6 s would pass 27 s", {{19, false}, {6, false}, {6, true}}, {25, 6}},
        {"a piece longer than 27 s fills a chunk of its own", {{2, true}, {30, false}}, {2, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AreaAudio area;
        for (const auto& [seconds, atPause] : c.pieces)
            area.add(audio(seconds), atPause);
        std::vector<double> lengths;
        for (const auto& chunk : area.chunks)
            lengths.push_back(double(chunk.size()) / double(second));
        EXPECT_EQ(lengths, c.chunks);
        EXPECT_EQ(area.dirty.size(), c.chunks.size());
        EXPECT_EQ(area.takeNext(), 0);
    }
}

TEST(AreaAudio, ARePassThatReadsLessKeepsTheShownTextAndSplitsTheChunk)
{
    const QString hundred(100, QLatin1Char('a'));
    AreaAudio area;
    area.add(audio(4), true);
    ASSERT_EQ(area.takeNext(), 0);
    EXPECT_TRUE(area.accept(hundred, 0, 4 * second).accepted);
    area.add(audio(2), true); // more speech while the text is shown

    const AreaAudio::Verdict kept = area.accept(QString(79, QLatin1Char('b')), 0, 6 * second);
    EXPECT_FALSE(kept.accepted);
    EXPECT_EQ(kept.logLine, "re-pass read less (79 < 100 chars) — kept the shown text, new speech goes to its own chunk");
    ASSERT_EQ(area.chunks.size(), 2u);
    EXPECT_EQ(area.chunks[0].size(), 4 * second); // the part the shown text was made from
    EXPECT_EQ(area.chunks[1].size(), 2 * second); // the rest, last, to be read afresh
    EXPECT_EQ(area.dirty, (std::set<int>{1}));
    EXPECT_EQ(area.shown.at(0), hundred);

    // Nothing beyond the covered audio: no empty chunk.
    AreaAudio exact;
    exact.add(audio(4), true);
    exact.accept(hundred, 0, 4 * second);
    exact.takeNext();
    EXPECT_FALSE(exact.accept(QString(10, QLatin1Char('c')), 0, 4 * second).accepted);
    EXPECT_EQ(exact.chunks.size(), 1u);
    EXPECT_TRUE(exact.dirty.empty());

    // 80 of 100 is enough; the count is of user-perceived characters.
    AreaAudio eighty;
    eighty.add(audio(1), true);
    eighty.accept(hundred, 0, second);
    EXPECT_TRUE(eighty.accept(QString(80, QLatin1Char('d')), 0, second).accepted);
    AreaAudio flags;
    flags.add(audio(1), true);
    flags.accept(QStringLiteral("abcde"), 0, second);
    EXPECT_FALSE(flags.accept(QStringLiteral("🇩🇪🇫🇷🇮🇹"), 0, second).accepted); // 3 < 4, though 12 units
}

TEST(AreaAudio, OnlyNewCharactersCountAndRestartBeginsAtChunkZero)
{
    AreaAudio area;
    area.add(audio(1), true);
    EXPECT_EQ(area.accept(QString(25, QLatin1Char('a')), 0, second).newChars, 25);
    EXPECT_EQ(area.accept(QString(40, QLatin1Char('a')), 0, second).newChars, 15);
    EXPECT_EQ(area.accept(QString(35, QLatin1Char('a')), 0, second).newChars, 0);
    area.restart();
    EXPECT_EQ(area.generation, 1);
    EXPECT_EQ(area.chunks.size(), 1u);
    EXPECT_TRUE(area.chunks[0].empty() && area.shown.empty() && area.covered.empty() && area.dirty.empty());
    // Nothing is shown any more, so a short first text is delivered.
    EXPECT_TRUE(area.accept(QStringLiteral("ok"), 0, second).accepted);
}

TEST(DictationController, AvailabilityFollowsSettingsPermissionAndModel)
{
    Rig rig;
    const struct {
        bool voiceOn, allowed, present;
        std::optional<double> downloading;
        VoiceStatus expected;
    } cases[] = {
        {false, false, false, std::nullopt, K::off},
        {true, false, true, std::nullopt, K::noPermission},
        {true, true, true, 0.456, K::idle},
        {true, true, false, 0.456, VoiceStatus::downloading(46)},
        {true, true, false, 0.125, VoiceStatus::downloading(13)},
        {true, true, false, 0.0, VoiceStatus::downloading(0)},
        {true, true, false, std::nullopt, K::noModel},
    };
    for (const auto& c : cases) {
        rig.prefs.setVoiceEnabled(c.voiceOn);
        rig.allowed = c.allowed;
        rig.engine->present = c.present;
        rig.voice->deleteModel();
        if (c.downloading) {
            rig.voice->downloadModel();
            rig.engine->progress(*c.downloading);
        }
        EXPECT_EQ(rig.voice->availability(), c.expected) << int(c.expected.kind);
    }

    // Voice off: `off` once, nothing kept.
    rig.prefs.setVoiceEnabled(false);
    rig.start();
    EXPECT_EQ(rig.statuses, std::vector<VoiceStatus>{K::off});
    EXPECT_FALSE(rig.voice->isDelivering());
    rig.voice->pause();
    EXPECT_TRUE(rig.stopped(rig.voice->stop(true), 0));
    EXPECT_EQ(rig.statuses.size(), 1u);

    // No model: the listener hears why and nothing runs.
    rig.prefs.setVoiceEnabled(true);
    rig.engine->present = false;
    rig.start();
    EXPECT_EQ(rig.statuses.back(), K::noModel);
    EXPECT_FALSE(rig.voice->isDelivering());
    EXPECT_FALSE(rig.voice->isMicrophoneOpen());
}

TEST(DictationController, SpokenPhrasesReachTheirAreaAndAChunkChangedMidPassIsReadWhole)
{
    const auto speech = test::phrases({"Move the button to the left.", "Make the title bigger."});
    ASSERT_FALSE(speech.empty()) << "espeak-ng did not speak";
    Rig rig;
    rig.script.speech = speech;
    rig.engine->holdPasses = true;
    rig.start();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->heldPasses.size() == 1; }));
    EXPECT_TRUE(rig.saw(K::hearing));
    EXPECT_TRUE(rig.saw(K::transcribing));
    // The second phrase lands on the chunk in transcription.
    ASSERT_TRUE(waitUntil([&] { return std::count(rig.statuses.begin(), rig.statuses.end(), K::hearing) == 2; }));
    waitUntil([] { return false; }, 500);
    rig.engine->holdPasses = false;
    rig.engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return rig.delivered.size() >= 2 && !rig.voice->isBusy(); }));

    ASSERT_EQ(rig.engine->passes.size(), 2u);
    EXPECT_GT(rig.engine->passes[1], rig.engine->passes[0]); // the whole chunk again
    for (const auto& piece : rig.delivered) {
        EXPECT_EQ(piece.area, rig.target);
        EXPECT_EQ(piece.chunk, 0);
    }
    EXPECT_EQ(rig.delivered.back().text, QStringLiteral("heard %1").arg(rig.engine->passes[1]));
    EXPECT_EQ(rig.chars, Graphemes::count(rig.delivered.back().text));
    EXPECT_EQ(rig.statuses.back(), K::listening);
    EXPECT_TRUE(rig.stopped(rig.voice->stop(true)));
}

TEST(DictationController, SpeechBeforeAnyAreaGoesToTheFirstChosenOne)
{
    const auto speech = test::phrases({"Make the title bigger."});
    ASSERT_FALSE(speech.empty());
    Rig rig;
    rig.script.speech = speech;
    rig.target.reset();
    rig.start();
    ASSERT_TRUE(waitUntil([&] { return rig.saw(K::hearing); }));
    waitUntil([] { return false; }, 800);
    EXPECT_TRUE(rig.delivered.empty());

    test::LogCapture log;
    const QUuid area = QUuid::createUuid();
    rig.voice->adoptPending(area);
    ASSERT_TRUE(waitUntil([&] { return !rig.delivered.empty(); }));
    EXPECT_EQ(rig.delivered[0].area, area);
    bool logged = false;
    static const QRegularExpression line(QStringLiteral("^INFO voice: area took \\d+\\.\\d s said while drawing it$"));
    for (const QString& entry : log.entries())
        logged = logged || line.match(entry).hasMatch();
    EXPECT_TRUE(logged) << log.entries().join('\n').toStdString();

    // Without a running dictation adoption does nothing.
    EXPECT_TRUE(rig.stopped(rig.voice->stop(false)));
    rig.voice->adoptPending(QUuid::createUuid());
    EXPECT_FALSE(rig.voice->isBusy());
}

TEST(DictationController, RestartDropsAPassStartedBeforeIt)
{
    const auto speech = test::phrases({"Use a darker blue."});
    ASSERT_FALSE(speech.empty());
    Rig rig;
    rig.script.speech = speech;
    rig.engine->holdPasses = true;
    rig.start();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->heldPasses.size() == 1; }));
    rig.voice->restart(*rig.target);
    rig.engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return !rig.voice->isBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(rig.chars, 0);
    EXPECT_TRUE(rig.stopped(rig.voice->stop(false)));
}

TEST(DictationController, PauseWhileTheMicrophoneOpensMutesAndClosesItLater)
{
    Rig rig;
    rig.script.start = std::make_shared<test::Gate>();
    rig.start();
    EXPECT_TRUE(rig.voice->isMicrophoneOpen());
    test::LogCapture log;
    rig.voice->pause();
    EXPECT_EQ(rig.statuses, std::vector<VoiceStatus>{K::muted});
    EXPECT_FALSE(rig.voice->isMicrophoneOpen());
    EXPECT_TRUE(log.contains("microphone paused while opening"));

    rig.script.start->open();
    EXPECT_TRUE(waitUntil([&] { return *rig.script.stops == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.saw(K::listening));
    EXPECT_FALSE(rig.voice->isMicrophoneOpen());
}

TEST(DictationController, AFailingMicrophoneReportsFailedAndLeavesItClosed)
{
    Rig rig;
    rig.voice = std::make_unique<DictationController>(
        std::make_unique<ScriptedEngine>(), rig.prefs,
        DictationServices{[] {
                              return std::make_unique<SpeechCapture>(std::make_unique<test::FakeAudioInput>(
                                  AudioInput::Format{16000, 1, AudioInput::SampleType::float32}, QByteArray(),
                                  QStringLiteral("device busy")));
                          },
                          [] { return true; }, [](const QString&, const QString&) { return true; }, [] {},
                          [](const QString&, double) {}, &rig.clock});
    test::LogCapture log;
    rig.start();
    ASSERT_TRUE(waitUntil([&] { return rig.saw(K::failed); }));
    EXPECT_FALSE(rig.voice->isMicrophoneOpen());
    EXPECT_TRUE(rig.voice->isDelivering());
    EXPECT_TRUE(log.contains("microphone failed to start: SpeechCapture 2"));
    rig.voice->pause();
    EXPECT_EQ(rig.statuses.size(), 1u);
}

TEST(DictationController, StopWithFlushWaitsForTheLastPhraseAndStopWithNothingIsSilent)
{
    {
        Rig idle;
        test::LogCapture log;
        EXPECT_TRUE(idle.voice->stop(true).isFinished());
        EXPECT_TRUE(log.entries().isEmpty());
    }
    const auto speech = test::phrases({"Move the button to the left."});
    ASSERT_FALSE(speech.empty());
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the pass ends" : "the pass never ends");
        DictationLimits limits;
        limits.flushWait = std::chrono::milliseconds(answers ? 5000 : 300);
        Rig rig(limits);
        rig.script.speech = speech;
        rig.engine->holdPasses = true;
        rig.start();
        ASSERT_TRUE(waitUntil([&] { return rig.engine->heldPasses.size() == 1; }));
        test::LogCapture log;
        QElapsedTimer timer;
        timer.start();
        QFuture<void> stopping = rig.voice->stop(true);
        ASSERT_TRUE(waitUntil([&] { return rig.saw(K::finishing); }));
        if (answers) {
            QThread::msleep(150);
            rig.engine->finishPasses();
        }
        ASSERT_TRUE(rig.stopped(stopping));
        EXPECT_LT(timer.elapsed(), answers ? 2000 : 1500);
        EXPECT_EQ(rig.delivered.size(), answers ? 1u : 0u);
        static const QRegularExpression waited(QStringLiteral("^INFO voice: waited \\d+ ms for the last phrase$"));
        ASSERT_GE(log.entries().size(), 2);
        EXPECT_TRUE(waited.match(log.entries().at(log.entries().size() - 2)).hasMatch()) << log.entries().join('\n').toStdString();
        EXPECT_EQ(log.entries().last(), "INFO voice: stopped");
        EXPECT_FALSE(rig.voice->isDelivering());
        rig.engine->finishPasses(); // a pass after the stop delivers nothing
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.delivered.size(), answers ? 1u : 0u);
    }
}

TEST(DictationController, AStopThatHangsIsAbandonedAndALateOneLeavesANewerDictationAlone)
{
    DictationLimits limits;
    limits.microphoneStop = std::chrono::milliseconds(300);
    Rig rig(limits);
    auto hang = std::make_shared<test::Gate>();
    rig.script.stop = hang;
    rig.start();
    ASSERT_TRUE(waitUntil([&] { return rig.saw(K::listening); }));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(rig.stopped(rig.voice->stop(false)));
    EXPECT_LT(timer.elapsed(), 2000);

    // A slow stop, a new dictation meanwhile, then the old stop returns.
    limits.microphoneStop = std::chrono::milliseconds(7000);
    Rig late(limits);
    auto slow = std::make_shared<test::Gate>();
    late.script.stop = slow;
    late.start();
    ASSERT_TRUE(waitUntil([&] { return late.saw(K::listening); }));
    QFuture<void> first = late.voice->stop(false);
    late.script.stop.reset();
    late.statuses.clear();
    late.start();
    ASSERT_TRUE(waitUntil([&] { return late.saw(K::listening); }));
    slow->open();
    ASSERT_TRUE(late.stopped(first));
    QCoreApplication::processEvents();
    EXPECT_TRUE(late.voice->isDelivering());
    EXPECT_TRUE(late.voice->isMicrophoneOpen());
    late.voice->pause();
    EXPECT_TRUE(waitUntil([&] { return late.saw(K::muted); })); // the listener is still there
    hang->open();
}

TEST(DictationController, WhilePreparingListeningReadsLoadingAndASlowLoadIsAnnounced)
{
    const struct {
        int seconds;
        bool notifies;
        QStringList notified, toasts;
    } cases[] = {
        {12, true, {"Speech recognition is ready / You can talk while selecting an area"}, {}},
        {12, false,
         {"Speech recognition is ready / You can talk while selecting an area"},
         {"Speech recognition is ready — you can talk (5 s)"}},
        {3, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        Rig rig;
        rig.notifies = c.notifies;
        rig.engine->loaded = false;
        rig.engine->holdLoads = true;
        rig.start();
        ASSERT_TRUE(waitUntil([&] { return !rig.engine->heldLoads.empty(); }));
        EXPECT_TRUE(rig.voice->preparing());
        EXPECT_EQ(rig.statuses, std::vector<VoiceStatus>{K::loading});
        rig.voice->pause();
        EXPECT_TRUE(waitUntil([&] { return rig.saw(K::muted); })); // passes unchanged
        rig.clock.advance(std::chrono::seconds(c.seconds));
        rig.engine->finishLoads();
        ASSERT_TRUE(waitUntil([&] { return !rig.voice->preparing(); }));
        EXPECT_EQ(rig.notified, c.notified);
        EXPECT_EQ(rig.toasts, c.toasts);
        for (const VoiceStatus status : rig.statuses)
            EXPECT_TRUE(status == K::loading || status == K::muted) << int(status.kind);
        EXPECT_TRUE(rig.stopped(rig.voice->stop(false)));
    }
}

TEST(DictationController, DownloadStartsOnlyFromMissingOrFailedAndDeleteEndsIt)
{
    Rig rig;
    test::LogCapture log;
    rig.voice->downloadModel(); // ready: nothing
    EXPECT_EQ(rig.voice->modelState().kind, DictationController::ModelState::Kind::ready);
    EXPECT_FALSE(rig.engine->downloading);

    rig.engine->present = false;
    rig.voice->deleteModel();
    EXPECT_TRUE(log.contains("model deleted"));
    rig.voice->downloadModel();
    EXPECT_EQ(rig.voice->modelState(), DictationController::ModelState::downloading(0));
    EXPECT_TRUE(log.contains("model download started (547 MB)"));
    rig.engine->progress(0.5);
    EXPECT_EQ(rig.voice->modelState(), DictationController::ModelState::downloading(0.5));
    auto first = rig.engine->downloading;
    rig.voice->downloadModel(); // already downloading: nothing
    EXPECT_EQ(rig.engine->downloading, first);

    // Finished, but no model file: failed.
    first->addResult(SpeechEngine::Result<void>{});
    first->finish();
    ASSERT_TRUE(waitUntil([&] { return rig.voice->modelState().kind != DictationController::ModelState::Kind::downloading; }));
    EXPECT_EQ(rig.voice->modelState().kind, DictationController::ModelState::Kind::failed);
    EXPECT_TRUE(log.contains("model download finished: incomplete"));

    // From failed again, then deleted mid-way: aborted, and its late
    // answers change nothing.
    rig.voice->downloadModel();
    auto second = rig.engine->downloading;
    ASSERT_NE(second, first);
    rig.voice->deleteModel();
    EXPECT_EQ(rig.engine->aborts, 1);
    EXPECT_EQ(rig.voice->modelState().kind, DictationController::ModelState::Kind::missing);
    rig.engine->progress(0.9);
    rig.engine->present = true;
    second->addResult(SpeechEngine::Result<void>{});
    second->finish();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(rig.voice->modelState().kind, DictationController::ModelState::Kind::missing);

    // Transcription asks the engine only with the model ready.
    const std::size_t asked = rig.engine->passes.size();
    EXPECT_EQ(test::await(rig.voice->transcribe(audio(1))), QString());
    EXPECT_EQ(rig.engine->passes.size(), asked);
}

TEST(DictationController, DeletingDuringARealDownloadLeavesNoPartialFile)
{
    test::ModelServer server;
    const QByteArray bytes = test::TinyModel().bytes();
    SpeechModel model = test::modelOf(bytes, server, QStringLiteral("dictation-abort"));
    server.route(model.url.path().toLatin1(), {200, bytes, true, {}, -1, bytes.size() / 2});
    auto engine = std::make_unique<WhisperSpeechEngine>(model);
    Rig rig({}, std::move(engine));
    rig.voice->downloadModel();
    ASSERT_TRUE(waitUntil([&] { return rig.voice->modelState().fraction > 0.2; }, 10000));
    EXPECT_TRUE(QFile::exists(model.partPath()));
    rig.voice->deleteModel();
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(QFile::exists(model.partPath()));
    EXPECT_FALSE(QFile::exists(model.filePath()));
    EXPECT_EQ(rig.voice->modelState().kind, DictationController::ModelState::Kind::missing);
}

TEST(DictationController, DeletingALinkedModelFolderRemovesTheLinkOnly)
{
    // The models folder was moved to a roomier disk and linked back (as
    // `ln -s` makes it), into a folder that holds other files too.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("big disk"));
    const QString foreign = target + QStringLiteral("/other program/data.bin");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(foreign).path()));
    QFile file(foreign);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not ours");
    file.close();
    const QString models = SpeechModel::downloadBase();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(models).path()));
    ASSERT_TRUE(QFile::link(target, models));

    Rig rig({}, std::make_unique<WhisperSpeechEngine>(SpeechModel::standard()));
    test::LogCapture log;
    rig.voice->deleteModel();
    EXPECT_FALSE(QFileInfo(models).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(models));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_EQ(rig.voice->modelState().kind, DictationController::ModelState::Kind::missing);
    EXPECT_EQ(log.entries(), QStringList{"INFO voice: model deleted"});
}

TEST(DictationController, TheTinyModelTranscribesSpeechIntoTheArea)
{
    const auto speech = test::phrases({"Fix the header."});
    ASSERT_FALSE(speech.empty());
    test::ModelServer server;
    const QByteArray bytes = test::TinyModel().bytes();
    auto engine = std::make_unique<WhisperSpeechEngine>(test::modelOf(bytes, server, QStringLiteral("dictation-road")));
    test::install(engine->whisper(), server, bytes);
    Rig rig({}, std::move(engine));
    EXPECT_EQ(rig.voice->modelState().kind, DictationController::ModelState::Kind::ready);
    EXPECT_FALSE(test::await(rig.voice->transcribe(speech)).isEmpty());
    rig.script.speech = speech;
    rig.start();
    // A guard against a hang only: a busy machine stretches the model's work.
    ASSERT_TRUE(waitUntil([&] { return !rig.delivered.empty(); }, 180'000));
    EXPECT_EQ(rig.delivered[0].area, rig.target);
    EXPECT_FALSE(rig.delivered[0].text.isEmpty());
    EXPECT_GT(rig.chars, 0);
    EXPECT_TRUE(rig.stopped(rig.voice->stop(true), 10000));
}

} // namespace
} // namespace tolvan
