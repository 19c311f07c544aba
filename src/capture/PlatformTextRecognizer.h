#pragma once

#include "capture/TextRecognizer.h"

#include <atomic>

namespace tolvan {

class TextReader;

// The text recognizer of the capture service: the secret scanner's reading
// over the platform's recognizer. A recognizer that cannot start is logged
// once, as an error; every read then fails at once.
class PlatformTextRecognizer final : public TextRecognizer {
public:
    // `reader`: the recognizer to read with (the application hands the
    // platform's).
    explicit PlatformTextRecognizer(TextReader& reader);

    SecretScanner::Reading recognize(const QImage& image, const QStringList& languages) override;
    SecretScanner::Reading readTiles(const QImage& image, const QStringList& languages) override;
    // Steered where the image is read whole; tiles are read as they come.
    SecretScanner::Reading readFocused(const QImage& image, const QStringList& languages, ReadFocus& focus) override;
    void releaseIdle() override;

private:
    SecretScanner::Reading reported(SecretScanner::Reading reading);

    TextReader& m_reader;
    std::atomic_bool m_told{false};
};

} // namespace tolvan
