#include "capture/ImagePipeline.h"

#include "capture/LanczosScaler.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>

#include <cmath>

namespace tolvan {

namespace {
bool isDocument(const ImageBudget& budget)
{
    return budget.preset.id == QLatin1String("document");
}

ImagePipeline::Error failed(ImagePipeline::Failure failure)
{
    return ImagePipeline::Error{failure};
}
} // namespace

QString ImagePipeline::Error::caseName() const
{
    if (const auto* own = std::get_if<Failure>(&failure)) {
        switch (*own) {
        case Failure::decodeFailed: return QStringLiteral("decodeFailed");
        case Failure::encodeFailed: return QStringLiteral("encodeFailed");
        }
        return QString();
    }
    return QStringLiteral("webp ") + WebPEncoder::caseName(std::get<WebPEncoder::Failure>(failure));
}

ImagePipeline::ImagePipeline(QThreadPool* pool)
    : m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

std::expected<ImagePipeline::Result, ImagePipeline::Error> ImagePipeline::process(const QImage& image,
                                                                                  const ImageBudget& budget) const
{
    const auto scaled = resize(image, budget);
    if (!scaled)
        return std::unexpected(scaled.error());
    const Preset& preset = budget.preset;
    const auto data = !preset.maxFileSizeKB || preset.format == ImageFormat::png
                          ? encode(*scaled, preset.format, preset.quality)
                          : encodeToFit(*scaled, preset.format, preset.quality, qint64(*preset.maxFileSizeKB) * 1024);
    if (!data)
        return std::unexpected(data.error());
    return Result{*data, scaled->size(), preset.format};
}

std::expected<QImage, ImagePipeline::Error> ImagePipeline::resize(const QImage& image, const ImageBudget& budget) const
{
    if (isDocument(budget))
        return image;
    if (image.isNull())
        return std::unexpected(failed(Failure::decodeFailed));
    const QSizeF fit = budget.fittedSize(QSizeF(image.size()));
    if (!(fit.width() < image.width()))
        return image;
    // The fit is whole pixels already; the height is clamped so that the
    // image is never stretched along either side.
    const QSize size(std::max(int(fit.width()), 1),
                     std::clamp(int(std::round(fit.height())), 1, image.height()));
    auto scaled = LanczosScaler::scale(image, size, m_pool);
    if (!scaled)
        return std::unexpected(failed(Failure::decodeFailed));
    return std::move(*scaled);
}

std::expected<QByteArray, ImagePipeline::Error> ImagePipeline::encode(const QImage& image, ImageFormat format,
                                                                      int quality)
{
    if (format == ImageFormat::webp) {
        auto data = WebPEncoder::encode(image, quality);
        if (!data)
            return std::unexpected(Error{data.error()});
        return std::move(*data);
    }

    QByteArray data;
    QBuffer buffer(&data);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly))
        return std::unexpected(failed(Failure::encodeFailed));
    QImageWriter writer(&buffer, format == ImageFormat::png ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg"));
    // Qt reads a PNG quality as the inverse of the zlib level (100 → no
    // compression at all), so PNG keeps the writer's default.
    if (format == ImageFormat::jpeg)
        writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(image))
        return std::unexpected(failed(Failure::encodeFailed));
    buffer.close();
    return data;
}

std::expected<QByteArray, ImagePipeline::Error> ImagePipeline::encodeToFit(const QImage& image, ImageFormat format,
                                                                           int startQuality, qint64 maxBytes)
{
    auto first = encode(image, format, startQuality);
    if (!first || first->size() <= maxBytes)
        return first;
    if (startQuality - 20 < 5)
        return first;

    int lo = 20;
    int hi = startQuality;
    QByteArray best = std::move(*first);
    while (hi - lo >= 5) {
        const int mid = (lo + hi) / 2;
        auto attempt = encode(image, format, mid);
        if (!attempt)
            return attempt;
        if (attempt->size() <= maxBytes) {
            best = std::move(*attempt);
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return best;
}

} // namespace tolvan
