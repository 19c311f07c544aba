#include "speech/WhisperSpeechEngine.h"

#include <QFileInfo>

namespace tolvan {

WhisperSpeechEngine::WhisperSpeechEngine(SpeechModel model) : m_engine(std::move(model)) {}

bool WhisperSpeechEngine::modelPresent() const
{
    return QFileInfo(m_engine.model().filePath()).isFile();
}

qint64 WhisperSpeechEngine::downloadSize() const
{
    return m_engine.model().size.value_or(m_engine.model().approximateSize);
}

QStringList WhisperSpeechEngine::diskFolders() const
{
    return WhisperEngine::diskFolders();
}

QFuture<SpeechEngine::Result<void>> WhisperSpeechEngine::download(std::function<void(double)> progress)
{
    return m_engine.download(std::move(progress));
}

void WhisperSpeechEngine::abortDownload()
{
    m_engine.abortDownload();
}

bool WhisperSpeechEngine::isLoaded() const
{
    return m_engine.isLoaded();
}

QFuture<SpeechEngine::Result<void>> WhisperSpeechEngine::load()
{
    return m_engine.load();
}

void WhisperSpeechEngine::unload()
{
    m_engine.unload();
}

QFuture<SpeechEngine::Result<QString>> WhisperSpeechEngine::transcribe(std::vector<float> samples,
                                                                        const QString& language)
{
    return m_engine.transcribe(std::move(samples), language);
}

} // namespace tolvan
