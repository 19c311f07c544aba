#include "speech/EngineFixture.h"
#include "speech/VoiceSamples.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace tolvan {
namespace {

using test::await;
using test::ModelServer;
using test::TinyModel;
using Kind = SpeechEngineError::Kind;

int loadedLines(const test::LogCapture& log)
{
    int count = 0;
    static const QRegularExpression line(QStringLiteral("^INFO voice: model loaded in \\d+ ms$"));
    for (const QString& entry : log.entries())
        count += line.match(entry).hasMatch() ? 1 : 0;
    return count;
}

const QByteArray& tinyModel()
{
    static const QByteArray bytes = TinyModel().bytes();
    return bytes;
}

TEST(WhisperEngine, SegmentsAreJoinedTrimmedAndFiltered)
{
    EXPECT_EQ(WhisperEngine::textOf({"a ", " b"}), "a   b");
    EXPECT_EQ(WhisperEngine::textOf({" Fix the header.", " Thanks for watching!"}), "Fix the header.");
    EXPECT_EQ(WhisperEngine::textOf({" Thank you."}), "");
    EXPECT_EQ(WhisperEngine::textOf({}), "");
}

TEST(WhisperEngine, TheStandardModelLivesInTheModelsFolder)
{
    const SpeechModel model = SpeechModel::standard();
    EXPECT_TRUE(model.isSound());
    EXPECT_EQ(WhisperEngine::modelFolder(),
              SpeechModel::downloadBase() + "/models/ggerganov/whisper.cpp/large-v3-turbo-q5_0");
    EXPECT_TRUE(SpeechModel::downloadBase().endsWith("/.local/share/Tolvan/Models"));
    EXPECT_EQ(WhisperEngine::diskFolders(), QStringList{SpeechModel::downloadBase()});
}

TEST(WhisperEngine, AMissingModelFailsWithoutARequest)
{
    ModelServer server;
    WhisperEngine engine(test::modelOf(tinyModel(), server, QStringLiteral("engine-missing")));
    server.route(engine.model().url.path().toLatin1(), {200, tinyModel()});
    const auto loaded = await(engine.load());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, Kind::modelMissing);
    const auto text = await(engine.transcribe(std::vector<float>(16000), "en"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, Kind::modelMissing);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(engine.isLoaded());
}

TEST(WhisperEngine, TheTinyModelRecognizesTheSameVocabularyWordsTwiceAfterOneLoad)
{
    ModelServer server;
    WhisperEngine engine(test::modelOf(tinyModel(), server, QStringLiteral("engine-tiny")));
    test::install(engine, server, tinyModel());
    const auto jfk = test::jfk();
    ASSERT_TRUE(jfk);
    ASSERT_EQ(jfk->rate, 16000);

    test::LogCapture log;
    // Two transcriptions asked for before any load share one load.
    auto first = engine.transcribe(jfk->samples, "en");
    auto second = engine.transcribe(jfk->samples, "en");
    const auto a = await(first);
    const auto b = await(second);
    ASSERT_TRUE(a) << a.error().detail.toStdString();
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(engine.loadsStarted(), 1);
    EXPECT_EQ(loadedLines(log), 1);
    EXPECT_TRUE(engine.isLoaded());

    // Nonsense, but only words of the model's vocabulary.
    EXPECT_FALSE(a->isEmpty());
    QStringList vocabulary;
    for (const QString& word : TinyModel::words())
        vocabulary << word.trimmed();
    for (const QString& word : a->split(' ', Qt::SkipEmptyParts))
        EXPECT_TRUE(vocabulary.contains(word)) << word.toStdString() << " in \"" << a->toStdString() << "\"";

    // espeak's speech at its own rate, converted as the microphone would be.
    const auto spoken = test::speak("Move the button to the left.");
    ASSERT_TRUE(spoken);
    const auto speech = test::to16k(spoken->samples, spoken->rate);
    const auto c = await(engine.transcribe(speech, "ru"));
    ASSERT_TRUE(c);
    EXPECT_EQ(await(engine.transcribe(speech, "ru")), c);
    EXPECT_EQ(engine.loadsStarted(), 1);

    const auto unknown = await(engine.transcribe(speech, "xx"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, Kind::transcribeFailed);
    EXPECT_TRUE(engine.isLoaded()); // a failed transcription keeps the model
    EXPECT_EQ(await(engine.transcribe({}, "en")), QString());
}

TEST(WhisperEngine, DamagedModelsFailToLoadWithoutHarm)
{
    TinyModel f32;
    f32.convF32 = true;
    TinyModel badHeads;
    badHeads.nHead = 3;
    TinyModel quarterVocab;
    quarterVocab.nVocab = 12000;
    const QByteArray whole = tinyModel();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"bad magic", "GGML" + whole.mid(4)},
        {"header only", TinyModel().bytes(0)},
        {"some tensors", TinyModel().bytes(20)},
        {"cut", whole.left(whole.size() - 1000)},
        {"trailing bytes", whole + "extra"},
        {"32-bit convolutions", f32.bytes()},
        {"heads do not divide the width", badHeads.bytes()},
        {"not a Whisper vocabulary", quarterVocab.bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelServer server;
        WhisperEngine engine(test::modelOf(c.bytes, server, QStringLiteral("engine-damaged")));
        test::install(engine, server, c.bytes);
        const auto loaded = await(engine.load());
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, Kind::modelDamaged) << loaded.error().detail.toStdString();
        EXPECT_FALSE(engine.isLoaded());
    }
}

TEST(WhisperEngine, AFailedLoadIsRetriedAfreshAndAChangedFileIsRefused)
{
    ModelServer server;
    WhisperEngine engine(test::modelOf(tinyModel(), server, QStringLiteral("engine-retry")));
    test::install(engine, server, tinyModel());
    const QString path = engine.model().filePath();

    // Grown after it was verified: refused, and the next load tries again.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("x");
    }
    const auto first = await(engine.load());
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().kind, Kind::modelDamaged);
    EXPECT_EQ(engine.loadsStarted(), 1);

    ASSERT_TRUE(QFile::resize(path, tinyModel().size()));
    const auto second = await(engine.load());
    EXPECT_TRUE(second);
    EXPECT_EQ(engine.loadsStarted(), 2);
    EXPECT_TRUE(engine.isLoaded());
    // Loaded: no further load.
    EXPECT_TRUE(await(engine.load()));
    EXPECT_EQ(engine.loadsStarted(), 2);

    // Without the record of its verification a file is not loaded.
    engine.unload();
    ASSERT_TRUE(QFile::remove(engine.model().verifiedPath()));
    const auto unverified = await(engine.load());
    ASSERT_FALSE(unverified);
    EXPECT_EQ(unverified.error().kind, Kind::modelMissing);
}

TEST(WhisperEngine, UnloadDuringALoadKeepsNothingLoaded)
{
    ModelServer server;
    WhisperEngine engine(test::modelOf(tinyModel(), server, QStringLiteral("engine-unload")));
    test::install(engine, server, tinyModel());

    auto first = engine.load();
    engine.unload();
    const auto done = await(first);
    EXPECT_TRUE(done); // the caller of the forgotten load still hears how it went
    EXPECT_FALSE(engine.isLoaded()); // but its model was freed, not stored

    // The next load starts afresh.
    EXPECT_TRUE(await(engine.load()));
    EXPECT_EQ(engine.loadsStarted(), 2);
    EXPECT_TRUE(engine.isLoaded());
}

TEST(WhisperEngine, UnloadDuringATranscriptionLetsItFinish)
{
    ModelServer server;
    WhisperEngine engine(test::modelOf(tinyModel(), server, QStringLiteral("engine-busy")));
    test::install(engine, server, tinyModel());
    const auto jfk = test::jfk();
    ASSERT_TRUE(jfk);
    ASSERT_TRUE(await(engine.load()));
    const auto expected = await(engine.transcribe(jfk->samples, "en"));
    ASSERT_TRUE(expected);

    auto running = engine.transcribe(jfk->samples, "en");
    // Let the transcription start on its thread, then unload.
    test::waitUntil([&] { return running.isStarted(); }, 1000);
    engine.unload();
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_EQ(await(running), expected);
}

} // namespace
} // namespace tolvan
