#pragma once

#include "speech/SpeechEngineError.h"
#include "speech/SpeechModel.h"

#include <QFuture>
#include <QFutureSynchronizer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace tolvan {

class ModelDownload;

// The only place that talks to the speech engine (whisper.cpp, on the CPU):
// which model, where it lives, its download, loading it once per process,
// and turning 16 kHz mono audio into one line of text with the recognizer's
// fillers removed.
//
// Lives on the main thread; every answer is a future whose continuation the
// caller attaches with a context. The load runs on a thread of its own and
// is shared by everybody who asks while it runs; transcriptions run one at a
// time, in the order they were asked for, on one worker thread. A load never
// downloads.
class WhisperEngine : public QObject {
public:
    template <typename T>
    using Result = std::expected<T, SpeechEngineError>;

    explicit WhisperEngine(SpeechModel model = SpeechModel::standard(), QObject* parent = nullptr);
    // Waits for a load or transcription still running.
    ~WhisperEngine() override;

    const SpeechModel& model() const { return m_model; }

    // Where the standard model lives, and everything it puts on disk.
    static QString modelFolder() { return SpeechModel::standard().folder(); }
    static QStringList diskFolders() { return SpeechModel::diskFolders(); }

    // A model is loaded and ready.
    bool isLoaded() const { return m_loaded != nullptr; }
    // Loads started since creation (a failed or forgotten one counts too).
    int loadsStarted() const { return m_loadsStarted; }

    // Forgets the loaded model and any load in progress; the next
    // transcription loads again. A model still being loaded is freed when
    // its load ends; one in use by a transcription when that ends.
    void unload();

    // Downloads the model into its folder; `progress` gets the fraction done
    // on the main thread. One download at a time.
    QFuture<Result<void>> download(std::function<void(double)> progress = {});
    // Ends a running download as a failure: its partial file is removed and
    // nothing reaches the model's name. Nothing when none runs.
    void abortDownload();

    // Makes sure the model is loaded, loading it once.
    QFuture<Result<void>> load();

    // The text spoken in `samples` (16 kHz mono) in `language` ("en", "ru"),
    // fillers removed; possibly "".
    QFuture<Result<QString>> transcribe(std::vector<float> samples, const QString& language);

    // The recognizer's segments as one line: joined by one space, the ends
    // trimmed, fillers removed.
    static QString textOf(const QStringList& segments);

    // How long a download may go without receiving anything.
    void setStallTimeout(int ms) { m_stallMs = ms; }

    struct Loaded; // a loaded model, shared by the engine and running transcriptions

private:
    SpeechModel m_model;
    std::shared_ptr<Loaded> m_loaded;
    // The load in progress and everybody waiting for it. A future takes only
    // one continuation, so each caller gets a promise of its own and the
    // load answers them all. Only the load the engine still waits for
    // (m_loading) may store its model.
    struct LoadRun;
    std::shared_ptr<LoadRun> m_loading;
    QFutureSynchronizer<void> m_loadTasks;
    int m_loadsStarted = 0;
    QThreadPool m_transcriber;
    bool m_downloading = false;
    QPointer<ModelDownload> m_download;
    int m_stallMs = 30000;
};

} // namespace tolvan
