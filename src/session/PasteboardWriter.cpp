#include "session/PasteboardWriter.h"

#include "session/PathText.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <webp/decode.h>

#include <memory>

namespace tolvan::PasteboardWriter {
namespace {

const QString plainText = QStringLiteral("text/plain");
const QString png = QStringLiteral("image/png");
const QString uriList = QStringLiteral("text/uri-list");

// Larger images are not shots; decoding them would only exhaust memory.
constexpr qint64 maxPixels = 8192LL * 8192;

struct Generations {
    quint64 current = 0;             // bumped by every write
    std::optional<quint64> own;      // the generation of the last own write
};

Generations& generations()
{
    static Generations state;
    return state;
}

QClipboard* clipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

std::unique_ptr<QMimeData> newItem()
{
    return std::make_unique<QMimeData>();
}

// The hint goes last, after the contents.
void put(std::unique_ptr<QMimeData> item, bool own)
{
    QClipboard* board = clipboard();
    if (!board)
        return;
    item->setData(QLatin1String(passwordManagerHint), QByteArray(passwordManagerHintValue));
    board->setMimeData(item.release(), QClipboard::Clipboard);
    Generations& state = generations();
    ++state.current;
    if (own)
        state.own = state.current;
}

bool isWebP(const QByteArray& data)
{
    return data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP";
}

// Whether the image's header names a size a rendition could have: read
// without decoding a pixel, so a write costs nothing of the conversion.
bool looksDecodable(const QByteArray& data)
{
    if (isWebP(data)) {
        int width = 0, height = 0;
        return WebPGetInfo(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), &width, &height)
            && width > 0 && height > 0 && qint64(width) * height <= maxPixels;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() && qint64(size.width()) * size.height() <= maxPixels;
}

// An item whose PNG is made when a program asks for it: most shots are never
// pasted as an image, and the conversion of a large one costs a good part of
// its save. The encoded image stays here, so a paste after the shot's files
// went still gets it; the rendition, once made, is kept for the next paste.
// A rendition that fails at the request hands over nothing.
class ImageOnDemand final : public QMimeData {
public:
    ImageOnDemand(QByteArray source, ImageFormat format)
        : m_source(std::move(source))
        , m_format(format)
    {
    }

    const QByteArray& source() const { return m_source; }
    ImageFormat format() const { return m_format; }

    QStringList formats() const override
    {
        QStringList all{png};
        all += QMimeData::formats();
        return all;
    }

    bool hasFormat(const QString& mimeType) const override
    {
        return mimeType == png || QMimeData::hasFormat(mimeType);
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType != png)
            return QMimeData::retrieveData(mimeType, type);
        if (!m_rendition)
            m_rendition = pngRendition(m_source).value_or(QByteArray());
        if (m_rendition->isEmpty())
            return {};
        return *m_rendition;
    }

private:
    QByteArray m_source;
    ImageFormat m_format;
    mutable std::optional<QByteArray> m_rendition; // empty when it failed
};

// A PNG goes on as it is; any other image as its PNG rendition, made on
// request, and not at all when its header already shows it will not decode.
std::unique_ptr<QMimeData> imageItem(const QByteArray& data, ImageFormat format)
{
    if (format == ImageFormat::png) {
        auto item = newItem();
        item->setData(png, data);
        return item;
    }
    if (looksDecodable(data))
        return std::make_unique<ImageOnDemand>(data, format);
    return newItem();
}

QByteArray encodedUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded() + "\r\n";
}

QImage decodeWebP(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const size_t size = size_t(data.size());
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes, size, &width, &height) || width <= 0 || height <= 0
        || qint64(width) * height > maxPixels)
        return {};
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    if (!WebPDecodeRGBAInto(bytes, size, image.bits(), size_t(image.sizeInBytes()), int(image.bytesPerLine())))
        return {};
    return image;
}

} // namespace

void writeText(const QString& text)
{
    auto item = newItem();
    item->setData(plainText, text.toUtf8());
    put(std::move(item), true);
}

void writePrivate(const QString& text)
{
    auto item = newItem();
    item->setData(plainText, text.toUtf8());
    put(std::move(item), false);
}

void writeImage(const QByteArray& data, ImageFormat format)
{
    put(imageItem(data, format), true);
}

void write(const QByteArray& imageData, const QString& file, ImageFormat format)
{
    auto item = imageItem(imageData, format);
    item->setData(plainText, file.toUtf8());
    item->setData(uriList, encodedUrl(file));
    put(std::move(item), true);
}

bool holdsOwnWrite()
{
    const Generations& state = generations();
    QClipboard* board = clipboard();
    return state.own && *state.own == state.current && board && board->ownsClipboard();
}

std::optional<quint64> ownGeneration()
{
    return generations().own;
}

bool replacePaths(const QString& from, const QString& to)
{
    if (!holdsOwnWrite())
        return false;
    // While this program owns the clipboard, this is the item it put there.
    const QMimeData* old = clipboard()->mimeData(QClipboard::Clipboard);
    if (!old || old->formats().isEmpty())
        return false;
    // An image not yet converted stays so: the new item makes it on request.
    const auto* onDemand = dynamic_cast<const ImageOnDemand*>(old);
    auto item = onDemand ? imageItem(onDemand->source(), onDemand->format()) : newItem();
    const QString hint = QLatin1String(passwordManagerHint);
    for (const QString& format : old->formats()) {
        if (format == hint || (onDemand && format == png))
            continue; // put() adds the hint again; the image is already there
        if (format == uriList) {
            const QList<QUrl> urls = old->urls();
            if (urls.isEmpty()) {
                item->setData(format, old->data(format));
                continue;
            }
            QByteArray bytes;
            for (const QUrl& url : urls)
                bytes += url.isLocalFile() ? encodedUrl(PathText::replaced(url.toLocalFile(), from, to))
                                           : url.toEncoded() + "\r\n";
            item->setData(format, bytes);
        } else if (format == plainText) {
            item->setData(format, PathText::replaced(QString::fromUtf8(old->data(format)), from, to).toUtf8());
        } else {
            item->setData(format, old->data(format));
        }
    }
    put(std::move(item), true);
    return true;
}

std::optional<QByteArray> pngRendition(const QByteArray& data)
{
    QImage image;
    if (isWebP(data))
        image = decodeWebP(data);
    else
        image = QImage::fromData(data);
    if (image.isNull())
        return std::nullopt;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return out;
}

} // namespace tolvan::PasteboardWriter
