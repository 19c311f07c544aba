#include "foundation/FileTree.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::FileTree {
namespace {

using Result = std::expected<void, std::error_code>;

Result failure(int error)
{
    return std::unexpected(std::error_code(error, std::system_category()));
}

// A folder's entries, read whole before any goes: removing names while the
// folder is read may skip others.
std::expected<QList<QByteArray>, int> entries(int folder)
{
    // fdopendir takes the descriptor it is given; the caller keeps its own.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return std::unexpected(errno);
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return std::unexpected(error);
    }
    QList<QByteArray> names;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    if (error != 0)
        return std::unexpected(error);
    return names;
}

// Removes `name` in the folder `parent`, never following a link.
Result removeAt(int parent, const QByteArray& name)
{
    struct stat info {};
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Result() : failure(errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name.constData(), 0) != 0 && errno != ENOENT)
            return failure(errno);
        return {};
    }
    const int folder = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // No longer a folder since it was looked at (ELOOP for a link,
        // ENOTDIR for anything else): the new item goes as it is.
        if (errno == ELOOP || errno == ENOTDIR) {
            if (::unlinkat(parent, name.constData(), 0) != 0 && errno != ENOENT)
                return failure(errno);
            return {};
        }
        return errno == ENOENT ? Result() : failure(errno);
    }
    Result removed;
    if (const auto names = entries(folder); !names) {
        removed = failure(names.error());
    } else {
        for (const QByteArray& child : *names) {
            removed = removeAt(folder, child);
            if (!removed)
                break;
        }
    }
    ::close(folder);
    if (!removed)
        return removed;
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return failure(errno);
    return {};
}

} // namespace

Result remove(const QString& path)
{
    QByteArray native = QFile::encodeName(path);
    // "folder/" names the folder a link leads to; the link itself is meant.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray name = slash < 0 ? native : native.mid(slash + 1);
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    if (name.isEmpty() || name == "." || name == "..")
        return failure(EINVAL);
    const int folder = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A missing folder on the way, or a file in a folder's place: nothing
    // can be there.
    if (folder < 0)
        return errno == ENOENT || errno == ENOTDIR ? Result() : failure(errno);
    const Result removed = removeAt(folder, name);
    ::close(folder);
    return removed;
}

} // namespace tolvan::FileTree
