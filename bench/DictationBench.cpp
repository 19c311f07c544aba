// From a finished utterance (the microphone's callback) to the text handed
// to the area's receiver. With an engine that answers at once this is the
// controller's own cost: routing, chunking, the hop back to the main thread,
// the re-pass rule and the delivery (median and p99 over the iterations).
// With the tiny Whisper model, the same road minus the time spent inside the
// engine's transcription.
#include "EventLoopWait.h"
#include "VoiceBench.h"
#include "core/Preferences.h"
#include "speech/DictationController.h"
#include "speech/SpeechCapture.h"
#include "speech/WhisperSpeechEngine.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPromise>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace tolvan;

namespace {

// A microphone that delivers nothing: the benchmark hands utterances to the
// capture's callback itself.
class SilentInput final : public AudioInput {
public:
    Format format() const override { return {16000, 1, SampleType::float32}; }
    std::expected<void, QString> start(Buffer) override { return {}; }
    void stop() override {}
};

// Answers every transcription at once with a text as long as the audio.
class InstantEngine final : public SpeechEngine {
public:
    bool modelPresent() const override { return true; }
    qint64 downloadSize() const override { return 0; }
    QStringList diskFolders() const override { return {}; }
    QFuture<Result<void>> download(std::function<void(double)>) override { return done(Result<void>{}); }
    void abortDownload() override {}
    bool isLoaded() const override { return true; }
    QFuture<Result<void>> load() override { return done(Result<void>{}); }
    void unload() override {}
    QFuture<Result<QString>> transcribe(std::vector<float> samples, const QString&) override
    {
        return done(Result<QString>(QStringLiteral("word ").repeated(int(samples.size() / 8000) + 1).trimmed()));
    }

private:
    template <typename T>
    static QFuture<T> done(T value)
    {
        QPromise<T> promise;
        promise.start();
        promise.addResult(std::move(value));
        promise.finish();
        return promise.future();
    }
};

// Times each transcription of a real engine, to take it out of the figure.
class TimedEngine final : public SpeechEngine {
public:
    explicit TimedEngine(std::unique_ptr<SpeechEngine> inner) : m_inner(std::move(inner)) {}
    double lastMs = 0;
    bool modelPresent() const override { return m_inner->modelPresent(); }
    qint64 downloadSize() const override { return m_inner->downloadSize(); }
    QStringList diskFolders() const override { return m_inner->diskFolders(); }
    QFuture<Result<void>> download(std::function<void(double)> p) override { return m_inner->download(std::move(p)); }
    void abortDownload() override { m_inner->abortDownload(); }
    bool isLoaded() const override { return m_inner->isLoaded(); }
    QFuture<Result<void>> load() override { return m_inner->load(); }
    void unload() override { m_inner->unload(); }
    QFuture<Result<QString>> transcribe(std::vector<float> samples, const QString& language) override
    {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        return m_inner->transcribe(std::move(samples), language).then([this, timer](Result<QString> text) {
            lastMs = double(timer->nsecsElapsed()) / 1e6;
            return text;
        });
    }

private:
    std::unique_ptr<SpeechEngine> m_inner;
};

struct Road {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    SpeechCapture* capture = nullptr;
    std::unique_ptr<DictationController> voice;
    int delivered = 0;

    explicit Road(std::unique_ptr<SpeechEngine> engine)
    {
        DictationServices services;
        services.makeCapture = [this] {
            auto made = std::make_unique<SpeechCapture>(std::make_unique<SilentInput>());
            capture = made.get();
            return made;
        };
        services.microphoneAllowed = [] { return true; };
        services.notify = [](const QString&, const QString&) { return true; };
        services.askNotifyIfNotYet = [] {};
        services.toast = [](const QString&, double) {};
        voice = std::make_unique<DictationController>(std::move(engine), prefs, services);
        voice->start([] { return std::optional<QUuid>(QUuid::createUuid()); },
                     [this](const std::optional<QUuid>&, int, const QString&) { ++delivered; });
        bench::waitFor([this] { return voice->isMicrophoneOpen() && capture && !voice->isBusy(); }, 5000);
        bench::waitFor([] { return false; }, 50);
    }

    // One utterance through the road; milliseconds until it was delivered.
    double utterance(const std::vector<float>& samples)
    {
        const int before = delivered;
        QElapsedTimer timer;
        timer.start();
        capture->onSpeechStart();
        capture->onUtterance(samples, true);
        while (delivered == before && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

void report(benchmark::State& state, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_UtteranceToDeliverInstantEngine(benchmark::State& state)
{
    Road road(std::make_unique<InstantEngine>());
    const std::vector<float> phrase(16000 * 2, 0.05f); // 2 s
    std::vector<double> ms;
    for (auto _ : state) {
        // A fresh area each time: one 2 s phrase, one pass, one delivery.
        road.voice->stop(false);
        road.voice->start([] { return std::optional<QUuid>(QUuid::createUuid()); },
                          [&road](const std::optional<QUuid>&, int, const QString&) { ++road.delivered; });
        state.PauseTiming();
        bench::waitFor([&] { return road.voice->isMicrophoneOpen() && !road.voice->isBusy(); }, 5000);
        bench::waitFor([] { return false; }, 2);
        state.ResumeTiming();
        ms.push_back(road.utterance(phrase));
    }
    report(state, ms);
}
BENCHMARK(BM_UtteranceToDeliverInstantEngine)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_UtteranceToDeliverTinyModelBeyondTranscription(benchmark::State& state)
{
    const SpeechModel model = bench::installTinyModel();
    auto timed = std::make_unique<TimedEngine>(std::make_unique<WhisperSpeechEngine>(model));
    TimedEngine* engine = timed.get();
    Road road(std::move(timed));
    bench::wait(engine->load());
    const std::vector<float> phrase = bench::jfkSpeech(3);
    if (phrase.empty()) {
        state.SkipWithError("no sample recording");
        return;
    }
    std::vector<double> beyond;
    for (auto _ : state) {
        road.voice->stop(false);
        road.voice->start([] { return std::optional<QUuid>(QUuid::createUuid()); },
                          [&road](const std::optional<QUuid>&, int, const QString&) { ++road.delivered; });
        bench::waitFor([&] { return road.voice->isMicrophoneOpen() && !road.voice->isBusy(); }, 5000);
        const double total = road.utterance(phrase);
        beyond.push_back(total - engine->lastMs);
    }
    report(state, beyond);
}
BENCHMARK(BM_UtteranceToDeliverTinyModelBeyondTranscription)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
