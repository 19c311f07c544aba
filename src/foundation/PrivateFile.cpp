#include "foundation/PrivateFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::PrivateFile {
namespace {

std::error_code lastError()
{
    return {errno, std::system_category()};
}

} // namespace

std::expected<QString, std::error_code> writeTemporary(const QString& folder, QByteArrayView prefix,
                                                        QByteArrayView bytes)
{
    QByteArray temporary = QFile::encodeName(folder);
    temporary.append('/').append(prefix).append("XXXXXX");
    // mkostemp creates the file exclusively with mode 0600 (less under a
    // strict umask, which fchmod below undoes).
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(lastError());

    const auto abandon = [&](std::error_code error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return std::unexpected(error);
    };
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return abandon(lastError());
        }
        data += written;
        left -= written;
    }
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0)
        return abandon(lastError());
    if (::close(fd) != 0) {
        const std::error_code error = lastError();
        ::unlink(temporary.constData());
        return std::unexpected(error);
    }
    return QFile::decodeName(temporary);
}

} // namespace tolvan::PrivateFile
