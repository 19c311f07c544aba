#include "capture/ImagePipeline.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <webp/decode.h>

#include <map>

using namespace tolvan;

namespace {
// Flat panels, text-like stripes and a patch of noise: sizes that grow with
// the quality, as on a real screen.
QImage busy(QSize size, quint32 seed = 11)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(236, 240, 244));
    QPainter painter(&image);
    for (int y = 10; y < size.height(); y += 14)
        painter.fillRect(QRect(12, y, size.width() / 2, 6), QColor(40, 40, 60));
    painter.end();
    QRandomGenerator random(seed);
    for (int y = size.height() / 3; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = size.width() / 2; x < size.width(); ++x)
            line[x] = qRgb(int(random.bounded(256)), 128 + int(random.bounded(64)), int(random.bounded(128)));
    }
    return image;
}

Preset preset(ImageFormat format, int quality, std::optional<int> capKB, QString id = QStringLiteral("custom"))
{
    return Preset{id, ModelTier::highRes, format, quality, capKB, 2000};
}

ImageBudget budget(const Preset& p, Agent agent = Agent::claudeCode)
{
    return ImageBudget{agent, p};
}

QSize decodedSize(const QByteArray& file)
{
    QBuffer buffer;
    buffer.setData(file);
    int w = 0;
    int h = 0;
    if (file.startsWith("RIFF") && WebPGetInfo(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), &w, &h))
        return {w, h};
    return QImageReader(&buffer).size();
}

qint64 sizeAt(const QImage& image, ImageFormat format, int quality)
{
    return ImagePipeline::encode(image, format, quality)->size();
}
} // namespace

TEST(ImagePipeline, ScalesToExactlyTheAgentsFitAndNeverEnlarges)
{
    const ImagePipeline pipeline;
    struct Case {
        const char* what;
        QSize input;
        Preset preset;
        QSize expected;
    };
    const Preset economy = *Preset::builtIn(QStringLiteral("claude-economy"));
    const Preset document = *Preset::builtIn(QStringLiteral("document"));
    const Case cases[] = {
        {"4K screen, economy", {3840, 2160}, economy, QSize()},
        {"odd area, economy", {2001, 1333}, economy, QSize()},
        {"document keeps everything", {2400, 1500}, document, {2400, 1500}},
        {"small area kept", {120, 80}, economy, {120, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageBudget b = budget(c.preset);
        const QImage image = busy(c.input);
        const QSize want = c.expected.isValid() ? c.expected : b.fittedSize(QSizeF(c.input)).toSize();
        const auto result = pipeline.process(image, b);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->pixelSize, want);
        EXPECT_EQ(result->format, c.preset.format);
        EXPECT_EQ(decodedSize(result->data), want);
        if (want == c.input) {
            const auto same = pipeline.resize(image, b);
            ASSERT_TRUE(same);
            EXPECT_EQ(same->cacheKey(), image.cacheKey()); // the image itself, not a copy
        }
    }
}

TEST(ImagePipeline, QualitySearchFromEightyKeepsThirtyEight)
{
    // A cap that qualities up to 40 meet: 80 too big, then 50 (too big),
    // 35 (fits), 42 (too big), 38 (fits); 42 − 38 < 5 ends with the file at 38.
    const QImage image = busy({360, 240});
    std::map<int, qint64> size;
    for (int q : {35, 38, 40, 42, 50, 80})
        size[q] = sizeAt(image, ImageFormat::webp, q);
    const qint64 cap = std::max({size[35], size[38], size[40]});
    ASSERT_GT(size[42], cap) << "the picture must grow with the quality for this case";
    ASSERT_GT(size[50], cap);
    ASSERT_GT(size[80], cap);

    const auto found = ImagePipeline::encodeToFit(image, ImageFormat::webp, 80, cap);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, *ImagePipeline::encode(image, ImageFormat::webp, 38));

    // The same through process(): a cap in KiB on a preset that is not PNG.
    QImage wide = busy({1024, 600}, 5);
    const qint64 capKB = sizeAt(wide, ImageFormat::jpeg, 60) / 1024;
    const auto result = ImagePipeline().process(wide, budget(preset(ImageFormat::jpeg, 90, int(capKB))));
    ASSERT_TRUE(result);
    EXPECT_LE(result->data.size(), capKB * 1024);
    EXPECT_LT(result->data.size(), sizeAt(wide, ImageFormat::jpeg, 90));
}

TEST(ImagePipeline, QualitySearchEdges)
{
    const QImage image = busy({300, 200});
    const auto at = [&](int q) { return *ImagePipeline::encode(image, ImageFormat::webp, q); };

    // Nothing fits (a cap of 0 bytes): the file made at the start quality.
    EXPECT_EQ(*ImagePipeline::encodeToFit(image, ImageFormat::webp, 80, 0), at(80));
    // A first file that fits ends the work.
    EXPECT_EQ(*ImagePipeline::encodeToFit(image, ImageFormat::webp, 80, at(80).size()), at(80));

    // 24 − 20 < 5: no search, the file at 24 although it is over the cap.
    const qint64 below24 = at(24).size() - 1;
    ASSERT_GT(at(24).size(), below24);
    EXPECT_EQ(*ImagePipeline::encodeToFit(image, ImageFormat::webp, 24, below24), at(24));

    // From 25 exactly one try, at 22.
    ASSERT_GT(at(25).size(), at(22).size());
    EXPECT_EQ(*ImagePipeline::encodeToFit(image, ImageFormat::webp, 25, at(22).size()), at(22));
}

TEST(ImagePipeline, PngIgnoresQualityAndCap)
{
    const QImage image = busy({400, 300});
    // Capped at 1 KiB, which the PNG far exceeds: still one file at the
    // preset's quality, and no lossy fallback.
    const auto capped = ImagePipeline().process(image, budget(preset(ImageFormat::png, 100, 1)));
    ASSERT_TRUE(capped);
    EXPECT_GT(capped->data.size(), 1024);
    EXPECT_EQ(capped->data, *ImagePipeline::encode(image, ImageFormat::png, 100));
    EXPECT_EQ(QImage::fromData(capped->data).convertToFormat(QImage::Format_RGB32), image);

    // Quality 100 does not turn compression off: a flat picture stays small.
    QImage flat(800, 600, QImage::Format_RGB32);
    flat.fill(QColor(30, 90, 200));
    EXPECT_LT(ImagePipeline::encode(flat, ImageFormat::png, 100)->size(), 20000);
    EXPECT_EQ(*ImagePipeline::encode(flat, ImageFormat::png, 100), *ImagePipeline::encode(flat, ImageFormat::png, 0));
}

TEST(ImagePipeline, UncappedPresetEncodesOnceAtItsQuality)
{
    const QImage image = busy({500, 300});
    for (const ImageFormat format : {ImageFormat::webp, ImageFormat::jpeg}) {
        const auto result = ImagePipeline().process(image, budget(preset(format, 55, std::nullopt)));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->data, *ImagePipeline::encode(image, format, 55));
    }
    EXPECT_LT(sizeAt(image, ImageFormat::jpeg, 20), sizeAt(image, ImageFormat::jpeg, 90));
}

TEST(ImagePipeline, FailuresComeBackByCase)
{
    const ImagePipeline pipeline;
    // A document is never scaled, so a side beyond WebP's reaches the encoder.
    QImage huge(WebPEncoder::maxSide + 1, 4, QImage::Format_RGB32);
    huge.fill(Qt::gray);
    const auto refused = pipeline.process(huge, budget(preset(ImageFormat::webp, 80, std::nullopt, "document")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ImagePipeline::Error{WebPEncoder::Failure::badImage});
    EXPECT_EQ(refused.error().caseName(), "webp badImage");

    const auto nothing = pipeline.process(QImage(), budget(preset(ImageFormat::webp, 80, 100)));
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), ImagePipeline::Error{ImagePipeline::Failure::decodeFailed});

    const auto unwritten = ImagePipeline::encode(QImage(), ImageFormat::png, 100);
    ASSERT_FALSE(unwritten);
    EXPECT_EQ(unwritten.error().caseName(), "encodeFailed");
}
