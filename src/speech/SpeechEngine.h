#pragma once

#include "speech/SpeechEngineError.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <vector>

namespace tolvan {

// What the dictation controller needs of a speech engine: the model on disk,
// its download, loading it and transcribing with it. WhisperSpeechEngine is
// the one the program uses; a benchmark or a test of timing may script one.
// Main thread; futures are continued with a context.
class SpeechEngine {
public:
    template <typename T>
    using Result = std::expected<T, SpeechEngineError>;

    virtual ~SpeechEngine();

    // The model file is on disk under its final name.
    virtual bool modelPresent() const = 0;
    // The model's download size in bytes, for the log (0 when unknown).
    virtual qint64 downloadSize() const = 0;
    // Everything the model puts on disk.
    virtual QStringList diskFolders() const = 0;

    virtual QFuture<Result<void>> download(std::function<void(double)> progress) = 0;
    // Ends a running download as a failure, leaving no partial file.
    virtual void abortDownload() = 0;

    virtual bool isLoaded() const = 0;
    virtual QFuture<Result<void>> load() = 0;
    virtual void unload() = 0;
    virtual QFuture<Result<QString>> transcribe(std::vector<float> samples, const QString& language) = 0;
};

} // namespace tolvan
