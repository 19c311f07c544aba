#include "island/LauncherSeries.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "session/Agent.h"
#include "session/ReadMark.h"
#include "session/SessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <webp/decode.h>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

// Far above any shot the program writes; keeps a stray file from being read whole.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
constexpr qint64 maxPixels = 100'000'000;

QSize covering(QSize image, QSize cell)
{
    if (image.isEmpty() || cell.isEmpty())
        return image;
    const double f = std::min(1.0, std::max(double(cell.width()) / image.width(), double(cell.height()) / image.height()));
    return QSize(std::max(1, int(std::ceil(image.width() * f))), std::max(1, int(std::ceil(image.height() * f))));
}

QImage webp(const QByteArray& bytes, QSize cell)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (WebPGetFeatures(data, size_t(bytes.size()), &config.input) != VP8_STATUS_OK)
        return {};
    const QSize full(config.input.width, config.input.height);
    if (full.isEmpty() || qint64(full.width()) * full.height() > maxPixels)
        return {};
    const QSize size = covering(full, cell);
    QImage image(size, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    // The decoder scales while it decodes: the full picture is never held.
    config.options.use_scaling = size != full;
    config.options.scaled_width = size.width();
    config.options.scaled_height = size.height();
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const bool ok = WebPDecode(data, size_t(bytes.size()), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return ok ? image : QImage();
}

} // namespace

QImage LauncherSeries::thumbnail(const QString& path, QSize cell)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return {};
    const QByteArray bytes = file.read(maxFileBytes);
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return webp(bytes, cell);
    QImageReader reader(path);
    const QSize full = reader.size();
    if (full.isEmpty() || qint64(full.width()) * full.height() > maxPixels)
        return {};
    reader.setScaledSize(covering(full, cell));
    return reader.read();
}

QImage ThumbnailCache::get(const QString& path, QSize cell)
{
    const QFileInfo info(path);
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_entries.constFind(path);
        if (it != m_entries.cend() && it->bytes == info.size() && it->changed == info.lastModified() && it->cell == cell)
            return it->image;
    }
    const QImage image = LauncherSeries::thumbnail(path, cell);
    QMutexLocker lock(&m_mutex);
    if (m_entries.size() > 64)
        m_entries.clear();
    m_entries.insert(path, Entry{info.size(), info.lastModified(), cell, image});
    return image;
}

void ThumbnailCache::warm(const QStringList& paths, QSize cell)
{
    for (const QString& path : paths)
        get(path, cell);
}

QStringList LauncherSeries::shownFiles(const Preferences& preferences, SessionStore* sessions)
{
    if (preferences.mode() == AppMode::review || preferences.sendsToChat() || !sessions)
        return {};
    const std::optional<SessionStore::Last> here = sessions->sessionHere();
    if (!here)
        return {};
    QStringList shots;
    for (const SessionEntry& e : here->session.entries)
        if (e.kind != QStringLiteral("overview"))
            shots.append(QDir(here->dir).filePath(e.file));
    return shots.mid(std::max<qsizetype>(0, shots.size() - 3));
}

LauncherSeries LauncherSeries::load(const Preferences& preferences, SessionStore* sessions, QSize cell,
                                    ThumbnailCache* cache)
{
    LauncherSeries s;
    if (preferences.mode() == AppMode::review || preferences.sendsToChat())
        return s;
    const std::optional<QString> projectURL = preferences.projectURL();
    s.project = projectURL ? QFileInfo(QDir::cleanPath(*projectURL)).fileName()
                           : QCoreApplication::translate("LauncherSeries", "No project");
    s.projectSet = projectURL.has_value();
    if (!sessions)
        return s;
    const std::optional<SessionStore::Last> here = sessions->sessionHere();
    if (!here)
        return s;
    QList<SessionEntry> shots;
    for (const SessionEntry& e : here->session.entries)
        if (e.kind != QStringLiteral("overview"))
            shots.append(e);
    if (shots.isEmpty())
        return s;
    s.dir = here->dir;
    if (const std::optional<SessionStore::Last> last = sessions->lastSession()) {
        const QString a = QFileInfo(last->dir).canonicalFilePath();
        s.movable = !a.isEmpty() && a == QFileInfo(here->dir).canonicalFilePath();
    }
    for (const SessionEntry& e : shots.mid(std::max<qsizetype>(0, shots.size() - 3)))
        s.files.append(QDir(here->dir).filePath(e.file));
    for (const QString& f : s.files)
        if (QImage t = cache ? cache->get(f, cell) : thumbnail(f, cell); !t.isNull())
            s.thumbs.append(t);
    if (ReadMark::isRead(here->dir))
        s.text = QCoreApplication::translate("LauncherSeries", "read by the agent");
    else if (!s.projectSet)
        s.text = QCoreApplication::translate("LauncherSeries", "in the clipboard");
    else
        s.text = L10n::format(QCoreApplication::translate("LauncherSeries", "waiting for %@"),
                              {fromString<Agent>(preferences.agentRaw()) == Agent::codex ? QStringLiteral("$tolvan")
                                                                                         : QStringLiteral("/tolvan")});
    return s;
}

} // namespace tolvan
