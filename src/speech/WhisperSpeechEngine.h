#pragma once

#include "speech/SpeechEngine.h"
#include "speech/WhisperEngine.h"

namespace tolvan {

// The speech engine of the program: whisper.cpp through WhisperEngine, with
// the verified model file as the mark that the model is on disk.
class WhisperSpeechEngine final : public SpeechEngine {
public:
    explicit WhisperSpeechEngine(SpeechModel model = SpeechModel::standard());

    WhisperEngine& whisper() { return m_engine; }

    bool modelPresent() const override;
    qint64 downloadSize() const override;
    QStringList diskFolders() const override;
    QFuture<Result<void>> download(std::function<void(double)> progress) override;
    void abortDownload() override;
    bool isLoaded() const override;
    QFuture<Result<void>> load() override;
    void unload() override;
    QFuture<Result<QString>> transcribe(std::vector<float> samples, const QString& language) override;

private:
    WhisperEngine m_engine;
};

} // namespace tolvan
