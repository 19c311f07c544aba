#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>
#include <system_error>

// Reading the JSON files of the stores without ever losing one: a file that
// cannot be read as the store's JSON object is moved aside, where a person
// can still repair it, before the store writes a new one in its place.
namespace tolvan::StoreFile {

// The file's top-level object; absent when there is no file (a first
// launch). The error is the reason the file is unusable, for the log: it is
// not a file, it cannot be read (with the system's words), it is not JSON
// (with where), or it is JSON but not an object.
std::expected<std::optional<QJsonObject>, QString> read(const QString& path);

// Renames the file (or whatever stands at `path`) to
// "<name>.unreadable-<yyyyMMdd-HHmmss>" beside it (local time of `now`;
// "-2", "-3" … appended when that name is taken), never replacing anything.
// The new path, or the error of the rename; logs nothing.
std::expected<QString, std::error_code> moveAside(const QString& path, const QDateTime& now);

// moveAside(), logging the reason and the new name at error level. False,
// also logged, when the rename fails: the store must then leave the file
// alone and not save over it.
bool setAside(const QString& path, const QString& reason, const QDateTime& now);

} // namespace tolvan::StoreFile
