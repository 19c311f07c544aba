#pragma once

#include "foundation/JsonNode.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>
#include <system_error>

// Reading and writing the JSON files of the stores without ever losing one:
// a file that cannot be read as the store's JSON object is moved aside,
// where a person can still repair it, before the store writes a new one in
// its place; a new file replaces the old one whole or not at all.
//
// Nothing here logs; core/SupportFiles.h has the logged forms the stores use
// (setAside() and save()).
namespace tolvan::StoreFile {

// The file's top-level object; absent when there is no file (a first
// launch). The error is the reason the file is unusable, for the log: it is
// not a file, it cannot be read (with the system's words), it is not JSON
// (with where), it is larger than `maxBytes`, or it is JSON but not an
// object. A dangling link counts as an unusable file.
inline constexpr qint64 defaultMaxBytes = 64 * 1024 * 1024;
std::expected<std::optional<QJsonObject>, QString> read(const QString& path, qint64 maxBytes = defaultMaxBytes);

// The same for a store kept as a JSON array: its top-level array, read as
// untrusted JSON nodes the store picks its records from.
std::expected<std::optional<JsonNode>, QString> readList(const QString& path, qint64 maxBytes = defaultMaxBytes);

// Renames the file (or whatever stands at `path`) to
// "<name>.unreadable-<yyyyMMdd-HHmmss>" beside it (local time of `now`;
// "-2", "-3" … appended when that name is taken), never replacing anything.
// The new path, or the error of the rename; logs nothing.
std::expected<QString, std::error_code> moveAside(const QString& path, const QDateTime& now);

// Writes the bytes to a private (0600) temporary file in the target's folder,
// flushed to the disk, and renames it over the target: readers see the old
// file or the new one, never a part. The folder must exist. The error is the
// errno of the call that failed; the old file then stays as it was.
//
// QSaveFile is not used: it gives its temporary file the mode of the file
// it replaces (0644 of an older file) before the content goes in, and on
// file systems without O_TMPFILE that temporary file has a name others can
// open while it is written; nor does it report an errno.
std::error_code replace(const QString& target, const QByteArray& bytes);

} // namespace tolvan::StoreFile
