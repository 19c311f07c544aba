#include "foundation/LocalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace tolvan::LocalFile {

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::optional<QByteArray> read(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    // isFile() is true only for regular files (after following links): a
    // folder, a pipe or a device is no file to read here.
    if (!info.isFile() || info.size() > limit)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size may have changed since it was looked at: ask for one byte
    // more than expected to notice a file that grew past the limit, without
    // reserving room for the whole limit on every small read. What follows
    // is asked for in pieces for the same reason: a read sets aside room for
    // all it asks before it finds the end, and asked for the rest of the
    // limit it took tens of megabytes for each small file (seconds on a busy
    // machine, on the main thread, in every session write).
    constexpr qint64 piece = 1 << 16;
    QByteArray bytes = file.read(std::min(file.size(), limit) + 1);
    while (bytes.size() <= limit && file.error() == QFileDevice::NoError) {
        const QByteArray more = file.read(std::min(limit + 1 - bytes.size(), piece));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (file.error() != QFileDevice::NoError || bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

std::optional<QString> utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

// Where a path really leads once every link on the way is followed: the
// canonical path of its deepest existing folder with the names that do not
// exist yet appended (a write would make them as real folders). Empty when
// a link chain loops or is too long to trust, or nothing on the way exists.
QString realPath(const QString& path)
{
    QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A final link is followed by hand: a dangling link has no canonical
    // path, yet an atomic replace would create its target.
    for (int hops = 0; QFileInfo(target).isSymLink(); ++hops) {
        if (hops == 40)
            return {};
        target = QDir::cleanPath(QFileInfo(target).symLinkTarget());
    }
    QStringList missing;
    QString existing = target;
    while (!QFileInfo::exists(existing)) {
        // A dangling link on the way would be followed by the write too.
        if (QFileInfo(existing).isSymLink())
            return {};
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return {};
        missing.prepend(QFileInfo(existing).fileName());
        existing = parent;
    }
    QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return {};
    for (const QString& name : missing)
        real += u'/' + name;
    return real;
}

} // namespace

bool writesInside(const QString& folder, const QString& path)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString real = realPath(path);
    if (root.isEmpty() || real.isEmpty())
        return false;
    return real == root || real.startsWith(root == u"/" ? root : root + u'/');
}

} // namespace tolvan::LocalFile
