#include "exchange/SupportFiles.h"

#include "core/JsonWriter.h"
#include "core/Log.h"
#include "platform/XdgPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan {
namespace {

std::error_code lastError()
{
    return {errno, std::system_category()};
}

// Writes the bytes to a fresh temporary file in the target's folder and
// renames it over the target. Every error is the errno of the call that
// failed, read at once, before any clean-up can change it.
//
// QSaveFile is not used: it gives its temporary file the mode of the file
// it replaces (0644 of an older file) before the content goes in, and on
// file systems without O_TMPFILE that temporary file has a name others can
// open while it is written; nor does it report an errno.
std::error_code writeAtomically(const QString& target, const QByteArray& bytes)
{
    const QByteArray targetName = QFile::encodeName(target);
    // A short fixed prefix: a temporary name derived from the target's could
    // pass the file-name limit where the target itself does not.
    QByteArray temporary = QFile::encodeName(QFileInfo(target).absolutePath()) + "/.tolvan-save-XXXXXX";
    // mkostemp creates the file exclusively with mode 0600 (less under a
    // strict umask, which fchmod below undoes).
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return lastError();

    const auto abandon = [&](std::error_code error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return error;
    };
    const char* data = bytes.constData();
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
        return error;
    }
    if (::rename(temporary.constData(), targetName.constData()) != 0) {
        const std::error_code error = lastError();
        ::unlink(temporary.constData());
        return error;
    }
    return {};
}

} // namespace

QString supportFile(const QString& relativePath)
{
    return XdgPaths::supportDir() + '/' + relativePath;
}

bool save(const QJsonValue& value, const QString& path)
{
    const QFileInfo info(path);
    const auto failed = [&](const QString& errorText) {
        Log::write(Log::Level::error, Log::Category::output, info.fileName() + " not saved: " + errorText);
        return false;
    };
    // Encoding first: a value that cannot be written leaves no folder behind.
    const auto bytes = JsonWriter::write(value, {.layout = JsonWriter::Layout::pretty, .escapeSlash = true});
    if (!bytes)
        return failed(bytes.error().message());
    if (const std::error_code error = XdgPaths::makePrivateDir(info.absolutePath()))
        return failed(Log::errorText(error));
    if (const std::error_code error = writeAtomically(info.absoluteFilePath(), *bytes))
        return failed(Log::errorText(error));
    return true;
}

} // namespace tolvan
