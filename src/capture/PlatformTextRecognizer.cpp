#include "capture/PlatformTextRecognizer.h"

#include "core/Log.h"
#include "platform/TextReader.h"

#include <algorithm>

namespace tolvan {

PlatformTextRecognizer::PlatformTextRecognizer(TextReader& reader)
    : m_reader(reader)
{
}

SecretScanner::Reading PlatformTextRecognizer::recognize(const QImage& image, const QStringList& languages)
{
    return reported(SecretScanner::recognize(image, languages, m_reader));
}

SecretScanner::Reading PlatformTextRecognizer::readTiles(const QImage& image, const QStringList& languages)
{
    return reported(SecretScanner::readTiles(image, languages, m_reader));
}

SecretScanner::Reading PlatformTextRecognizer::readFocused(const QImage& image, const QStringList& languages,
                                                          ReadFocus& focus)
{
    if (std::max(image.width(), image.height()) > wholeImageLimit)
        return readTiles(image, languages);
    return reported(SecretScanner::recognize(image, languages, m_reader, &focus));
}

void PlatformTextRecognizer::releaseIdle()
{
    m_reader.releaseIdle();
}

SecretScanner::Reading PlatformTextRecognizer::reported(SecretScanner::Reading reading)
{
    if (!reading && reading.error() == SecretScanner::ReadFailure::unavailable && !m_told.exchange(true))
        Log::write(Log::Level::error, Log::Category::privacy,
                   QStringLiteral("text recognition unavailable (no English language data, or the engine did not "
                                  "start) — shots are not checked for secrets"));
    return reading;
}

} // namespace tolvan
