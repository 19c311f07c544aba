/*
 * Classifies each handed-over URL by its scheme or file suffix and passes invites and packages to
 * the two callbacks. It also turns raw launch arguments into URLs, resolving paths byte by byte so
 * that names that are not UTF-8 survive as percent-encoding.
 */
#include "app/OpenRouter.h"

#include "core/Log.h"

#include <QDir>

namespace tolvan {

namespace {

const QString scheme = QStringLiteral("tolvan");
const QString packageSuffix = QStringLiteral("tolvanfeedback");

// The part of the path after its last dot, taken only from the file name.
QString suffix(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "/a.b/c" has no suffix, and
    // "/x/p.tolvanfeedback" gives "tolvanfeedback".
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1);
}

QUrl fileUrlFromBytes(const QByteArray& absolutePath)
{
    // Percent-encoding every byte outside the safe set keeps names that are
    // not UTF-8 exact: QUrl leaves such sequences encoded.
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    // Only '/' stays unescaped, so the encoded path is pure ASCII and the Latin-1 conversion loses
    // nothing.
    url.setPath(QString::fromLatin1(absolutePath.toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

// Resolves "." and ".." textually, without the disk; a ".." above the root is dropped:
// "/a/./b/../../../c" gives "/c", and an empty path gives "/".
QByteArray cleanPath(const QByteArray& path)
{
    QList<QByteArray> kept;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    return "/" + kept.join('/');
}

} // namespace

OpenRouter::OpenRouter()
{
    acceptInvite = [](const QString&) {
        Log::write(Log::Level::info, Log::Category::app, QStringLiteral("open: invite link not handled yet"));
    };
    receivePackage = [](const QString& path) {
        Log::write(Log::Level::info, Log::Category::app,
                   QStringLiteral("open: edits package not handled yet: %1").arg(Log::shortPath(path)));
    };
}

OpenRouter::Kind OpenRouter::kind(const QUrl& url)
{
    if (!url.scheme().isEmpty() && url.scheme() == scheme)
        return Kind::invite;
    if (url.isLocalFile() && suffix(url.path()) == packageSuffix)
        return Kind::package;
    return Kind::none;
}

void OpenRouter::open(const QList<QUrl>& urls) const
{
    for (const QUrl& url : urls) {
        // Each URL is classified on its own; an unset callback skips that item without stopping
        // the rest.
        switch (kind(url)) {
        case Kind::invite:
            if (acceptInvite)
                acceptInvite(url.toString(QUrl::FullyEncoded));
            break;
        case Kind::package:
            if (receivePackage)
                receivePackage(url.toLocalFile());
            break;
        case Kind::none:
            break;
        }
    }
}

QList<QUrl> OpenRouter::urlsFromArguments(const QList<QByteArray>& arguments, const QByteArray& workingDir)
{
    QList<QUrl> urls;
    for (const QByteArray& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // Seven bytes is the length of "tolvan:", enough to compare both prefixes
        // case-insensitively without lowering the whole argument.
        const QByteArray lower = argument.left(7).toLower();
        if (lower.startsWith("tolvan:"))
            urls.append(QUrl(QString::fromUtf8(argument), QUrl::TolerantMode));
        else if (lower.startsWith("file:"))
            urls.append(QUrl::fromEncoded(argument, QUrl::TolerantMode));
        else if (argument.startsWith('/'))
            urls.append(fileUrlFromBytes(cleanPath(argument)));
        else
            urls.append(fileUrlFromBytes(cleanPath(workingDir + '/' + argument)));
    }
    return urls;
}

} // namespace tolvan
