#include "exchange/SupportFiles.h"

#include "core/JsonWriter.h"
#include "core/Log.h"
#include "platform/PrivateFile.h"
#include "platform/XdgPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace tolvan {
namespace {

// Writes the bytes to a private temporary file in the target's folder and
// renames it over the target. Every error is the errno of the call that
// failed.
//
// QSaveFile is not used: it gives its temporary file the mode of the file
// it replaces (0644 of an older file) before the content goes in, and on
// file systems without O_TMPFILE that temporary file has a name others can
// open while it is written; nor does it report an errno.
std::error_code writeAtomically(const QString& target, const QByteArray& bytes)
{
    // A short fixed prefix: a temporary name derived from the target's could
    // pass the file-name limit where the target itself does not.
    const auto temporary = PrivateFile::writeTemporary(QFileInfo(target).absolutePath(), ".tolvan-save-", bytes);
    if (!temporary)
        return temporary.error();
    const QByteArray from = QFile::encodeName(*temporary);
    if (::rename(from.constData(), QFile::encodeName(target).constData()) != 0) {
        const std::error_code error(errno, std::system_category());
        ::unlink(from.constData());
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
