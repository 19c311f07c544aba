#include "platform/FileKeyring.h"

#include "foundation/PrivateFile.h"
#include "platform/XdgPaths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan {
namespace {

// Items are a few dozen bytes; anything far larger is not one of ours.
constexpr qint64 largestItem = 64 * 1024;

// A name that is a plain file name and cannot meet the temporary files,
// which begin with a dot.
bool usableName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

// A call that failed: refused by the system, or failed for another reason.
Keyring::Status failureOf(int error)
{
    return error == EACCES || error == EPERM ? Keyring::Status::denied : Keyring::Status::failed;
}

// Makes the link that added the item durable along with the item.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileKeyring::FileKeyring(QString folder)
    : m_folder(std::move(folder))
{
}

QString FileKeyring::defaultFolder()
{
    return XdgPaths::supportDir() + QStringLiteral("/Keyring");
}

QString FileKeyring::itemPath(const QString& service, const QString& account) const
{
    if (!usableName(service) || !usableName(account))
        return {};
    return m_folder + u'/' + service + u'/' + account;
}

std::expected<QByteArray, Keyring::Status> FileKeyring::read(const QString& service, const QString& account)
{
    const QString path = itemPath(service, account);
    if (path.isEmpty())
        return std::unexpected(Status::failed);
    // No symbolic link is followed: an item is a file this store wrote.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::unexpected(errno == ENOENT || errno == ENOTDIR ? Status::itemNotFound : failureOf(errno));
    struct stat info {};
    // Whatever else stands at the item's name (a folder, a device) is a
    // damaged item, never an absent one: an add there must not succeed.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largestItem) {
        ::close(fd);
        return std::unexpected(Status::failed);
    }
    QByteArray bytes;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const Status status = failureOf(errno);
            ::close(fd);
            return std::unexpected(status);
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
        if (bytes.size() > largestItem) {
            ::close(fd);
            return std::unexpected(Status::failed);
        }
    }
    ::close(fd);
    return bytes;
}

Keyring::Status FileKeyring::add(const QString& service, const QString& account, const QByteArray& secret)
{
    const QString path = itemPath(service, account);
    if (path.isEmpty())
        return Status::failed;
    const QString folder = m_folder + u'/' + service;
    if (const std::error_code error = XdgPaths::makePrivateDir(folder))
        return failureOf(error.value());

    const auto written = PrivateFile::writeTemporary(folder, ".add-", secret);
    if (!written)
        return failureOf(written.error().value());
    const QByteArray temporary = QFile::encodeName(*written);
    // link(2) never replaces: an existing name of any kind fails with EEXIST.
    const int linked = ::link(temporary.constData(), QFile::encodeName(path).constData());
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked != 0)
        return linkError == EEXIST ? Status::duplicateItem : failureOf(linkError);
    syncFolder(QFile::encodeName(folder));
    return Status::success;
}

Keyring::Status FileKeyring::remove(const QString& service, const QString& account)
{
    const QString path = itemPath(service, account);
    if (path.isEmpty())
        return Status::failed;
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        return errno == ENOENT ? Status::itemNotFound : failureOf(errno);
    }
    // The service's folder goes with its last item; one still holding
    // items stays, which rmdir(2) sees to.
    ::rmdir(QFile::encodeName(m_folder + u'/' + service).constData());
    return Status::success;
}

} // namespace tolvan
