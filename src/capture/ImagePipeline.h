#pragma once

#include "capture/WebPEncoder.h"
#include "session/ImageBudget.h"
#include "session/Preset.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <expected>
#include <variant>

class QThreadPool;

namespace tolvan {

// Turns one captured area into the bytes of an image file that suits the
// agent's image budget: scaled down to the agent's fit, encoded in the
// preset's format at its quality and, for a lossy format with a size cap,
// at the best quality found that brings the file under the cap. Every call
// is independent; the pipeline only remembers which threads scale for it.
// Writes no log lines: callers decide what is said.
class ImagePipeline {
public:
    enum class Failure {
        decodeFailed, // no scaled image came out
        encodeFailed, // the PNG or JPEG writer failed
    };

    // A failure of the pipeline itself or of the WebP encoder, the latter
    // passed through unchanged.
    struct Error {
        std::variant<Failure, WebPEncoder::Failure> failure;

        // "decodeFailed", "encodeFailed", "webp badImage", "webp encodeFailed".
        QString caseName() const;
        bool operator==(const Error&) const = default;
    };

    struct Result {
        QByteArray data;    // the encoded file
        QSize pixelSize;    // the encoded image's size, after scaling
        ImageFormat format = ImageFormat::webp; // the preset's format
        bool operator==(const Result&) const = default;
    };

    // Scaling shares its rows out over that pool (the global one when none
    // is given).
    explicit ImagePipeline(QThreadPool* pool = nullptr);

    // Scaled by resize(), then encoded: once at the preset's quality when it
    // has no size cap or is PNG, else by the quality search toward
    // maxFileSizeKB × 1024 bytes.
    std::expected<Result, Error> process(const QImage& image, const ImageBudget& budget) const;

    // The image at exactly the agent's fit for the budget, by Lanczos-3; the
    // image itself for the "document" preset or when the fit is not smaller
    // (never enlarged).
    std::expected<QImage, Error> resize(const QImage& image, const ImageBudget& budget) const;

    // The image as a file of that format. quality 0–100 applies to WebP and
    // JPEG; PNG is always written with the writer's default compression.
    static std::expected<QByteArray, Error> encode(const QImage& image, ImageFormat format, int quality);

    // The quality search: the file at startQuality when it is at most
    // maxBytes long; else halving the interval [20, startQuality] down to a
    // width under 5 and keeping the last quality that fit; when none did,
    // the file at startQuality. No search when startQuality − 20 < 5. Public
    // for the benchmarks; the pipeline calls it from process().
    static std::expected<QByteArray, Error> encodeToFit(const QImage& image, ImageFormat format, int startQuality,
                                                        qint64 maxBytes);

private:
    QThreadPool* m_pool;
};

} // namespace tolvan
