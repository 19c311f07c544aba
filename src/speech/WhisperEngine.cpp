#include "speech/WhisperEngine.h"

#include "core/Http.h"
#include "core/Log.h"
#include "speech/Hallucinations.h"
#include "speech/ModelDownload.h"
#include "speech/OffMain.h"
#include "speech/WhisperModelFile.h"

#include <whisper.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent>

#include <mutex>

namespace tolvan {

struct WhisperEngine::Loaded {
    whisper_context* context = nullptr;

    ~Loaded()
    {
        if (context)
            whisper_free(context);
    }
};

namespace {

using LoadResult = std::expected<std::shared_ptr<WhisperEngine::Loaded>, SpeechEngineError>;

SpeechEngineError error(SpeechEngineError::Kind kind, const QString& detail)
{
    return {kind, detail};
}

// The engine's own errors go to the voice log; its chatter is dropped.
void routeEngineLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        whisper_log_set(
            [](ggml_log_level level, const char* text, void*) {
                if (level != GGML_LOG_LEVEL_ERROR || !text)
                    return;
                const QString line = QString::fromUtf8(text).trimmed();
                if (!line.isEmpty())
                    Log::write(Log::Level::error, Log::Category::voice, QStringLiteral("whisper: ") + line);
            },
            nullptr);
    });
}

// Only a file a download verified, still of the size it had then.
std::expected<void, SpeechEngineError> checkVerified(const SpeechModel& model)
{
    const QFileInfo info(model.filePath());
    if (!info.isFile())
        return std::unexpected(error(SpeechEngineError::Kind::modelMissing, model.filePath()));
    QFile record(model.verifiedPath());
    if (!record.open(QIODevice::ReadOnly))
        return std::unexpected(error(SpeechEngineError::Kind::modelMissing, QStringLiteral("not verified")));
    const QList<QByteArray> fields = record.read(128).trimmed().split(' ');
    bool sized = false;
    const qint64 size = fields.value(1).toLongLong(&sized);
    if (fields.size() != 2 || fields[0] != model.sha1 || !sized)
        return std::unexpected(error(SpeechEngineError::Kind::modelMissing, QStringLiteral("verified as another file")));
    if (info.size() != size)
        return std::unexpected(error(SpeechEngineError::Kind::modelDamaged, QStringLiteral("size changed")));
    return {};
}

LoadResult loadModel(const SpeechModel& model)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (const auto verified = checkVerified(model); !verified)
        return std::unexpected(verified.error());
    if (const auto checked = WhisperModelFile::check(model.filePath()); !checked)
        return std::unexpected(error(SpeechEngineError::Kind::modelDamaged, checked.error()));

    routeEngineLog();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    auto loaded = std::make_shared<WhisperEngine::Loaded>();
    loaded->context =
        whisper_init_from_file_with_params_no_state(QFile::encodeName(model.filePath()).constData(), params);
    if (!loaded->context)
        return std::unexpected(error(SpeechEngineError::Kind::loadFailed, model.filePath()));
    Log::write(Log::Level::info, Log::Category::voice,
               QStringLiteral("model loaded in %1 ms").arg(elapsed.elapsed()));
    return loaded;
}

std::expected<QString, SpeechEngineError> recognize(WhisperEngine::Loaded& loaded,
                                                    const std::vector<float>& samples, const QByteArray& language)
{
    if (whisper_lang_id(language.constData()) < 0)
        return std::unexpected(error(SpeechEngineError::Kind::transcribeFailed,
                                     QStringLiteral("unknown language ") + QString::fromLatin1(language)));
    if (samples.empty())
        return QString();
    // A state of its own for each call: the engine seeds the sampling of
    // its temperature fallbacks only when a state is made, so a reused
    // state would answer the same audio differently each time.
    const std::unique_ptr<whisper_state, decltype(&whisper_free_state)> state(whisper_init_state(loaded.context),
                                                                                &whisper_free_state);
    if (!state)
        return std::unexpected(error(SpeechEngineError::Kind::transcribeFailed, QStringLiteral("no state")));
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.translate = false;
    params.language = language.constData();
    params.detect_language = false;
    params.no_context = true;
    params.no_timestamps = false;
    params.single_segment = false;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.token_timestamps = false;
    params.suppress_blank = false;
    params.suppress_nst = false;
    params.suppress_regex = nullptr;
    params.initial_prompt = nullptr;
    params.prompt_tokens = nullptr;
    params.prompt_n_tokens = 0;
    // 0, then 0.2 higher on each fallback, up to 1.0.
    params.temperature = 0.0f;
    params.temperature_inc = 0.2f;
    params.greedy.best_of = 5;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = 0.6f;
    params.vad = false;

    if (whisper_full_with_state(loaded.context, state.get(), params, samples.data(), int(samples.size())) != 0)
        return std::unexpected(error(SpeechEngineError::Kind::transcribeFailed, QStringLiteral("whisper_full failed")));
    QStringList segments;
    const int count = whisper_full_n_segments_from_state(state.get());
    for (int i = 0; i < count; ++i)
        segments << QString::fromUtf8(whisper_full_get_segment_text_from_state(state.get(), i));
    return WhisperEngine::textOf(segments);
}

template <typename T>
QFuture<T> ready(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

} // namespace

WhisperEngine::WhisperEngine(SpeechModel model, QObject* parent) : QObject(parent), m_model(std::move(model))
{
    m_transcriber.setMaxThreadCount(1);
    m_transcriber.setObjectName(QStringLiteral("speech engine"));
}

struct WhisperEngine::LoadRun {
    LoadResult result = std::unexpected(SpeechEngineError{});
    std::vector<std::shared_ptr<QPromise<Result<void>>>> waiters;
};

WhisperEngine::~WhisperEngine()
{
    m_loadTasks.waitForFinished();
    m_transcriber.waitForDone();
}

QString WhisperEngine::textOf(const QStringList& segments)
{
    return Hallucinations::strip(segments.join(QLatin1Char(' ')).trimmed());
}

void WhisperEngine::unload()
{
    m_loaded.reset();
    m_loading.reset(); // a load still running no longer stores what it makes
}

QFuture<WhisperEngine::Result<void>> WhisperEngine::download(std::function<void(double)> progress)
{
    if (m_downloading)
        return ready(Result<void>(std::unexpected(error(SpeechEngineError::Kind::busy, QStringLiteral("already downloading")))));
    m_downloading = true;
    auto* download = new ModelDownload(m_model, Http::session(), std::move(progress), m_stallMs, this);
    m_download = download;
    QFuture<Result<void>> future = download->future().then(this, [this](Result<void> result) {
        m_downloading = false;
        return result;
    });
    download->start();
    return future;
}

void WhisperEngine::abortDownload()
{
    // The download's destructor fails it, which removes its part file.
    delete m_download.data();
}

QFuture<WhisperEngine::Result<void>> WhisperEngine::load()
{
    if (m_loaded)
        return ready(Result<void>{});
    auto waiter = std::make_shared<QPromise<Result<void>>>();
    waiter->start();
    QFuture<Result<void>> future = waiter->future();
    if (m_loading) {
        m_loading->waiters.push_back(std::move(waiter));
        return future;
    }

    auto run = std::make_shared<LoadRun>();
    run->waiters.push_back(std::move(waiter));
    m_loading = run;
    ++m_loadsStarted;
    // Not on the global pool: Qt's painting shares large fills out there and
    // waits for them, and a load holds its thread for seconds.
    QFuture<void> task = QtConcurrent::run(&offMainPool(), [model = m_model, run] { run->result = loadModel(model); });
    m_loadTasks.addFuture(task);
    task.then(this, [this, run] {
        if (m_loading == run) {
            m_loading.reset(); // finished: a later load() either finds the model or starts afresh
            if (run->result)
                m_loaded = *run->result;
        }
        // Otherwise unload() came first: the model is freed with `run`, unused.
        const Result<void> answer =
            run->result ? Result<void>{} : Result<void>(std::unexpected(run->result.error()));
        for (const auto& waiter : run->waiters) {
            waiter->addResult(answer);
            waiter->finish();
        }
        run->waiters.clear();
        run->result = std::unexpected(SpeechEngineError{});
    });
    return future;
}

QFuture<WhisperEngine::Result<QString>> WhisperEngine::transcribe(std::vector<float> samples, const QString& language)
{
    auto promise = std::make_shared<QPromise<Result<QString>>>();
    promise->start();
    QFuture<Result<QString>> future = promise->future();
    load().then(this, [this, promise, samples = std::move(samples), language = language.toLatin1()](
                          Result<void> loaded) mutable {
        if (!loaded) {
            promise->addResult(std::unexpected(loaded.error()));
            promise->finish();
            return;
        }
        std::shared_ptr<Loaded> model = m_loaded;
        if (!model) {
            promise->addResult(QString());
            promise->finish();
            return;
        }
        // The model stays alive for this call even if unload() comes meanwhile.
        m_transcriber.start([promise, model = std::move(model), samples = std::move(samples), language]() mutable {
            promise->addResult(recognize(*model, samples, language));
            promise->finish();
            model.reset();
        });
    });
    return future;
}

} // namespace tolvan
