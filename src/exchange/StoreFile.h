#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// Reading the JSON files of the stores without ever losing one: a file that
// cannot be read as the store's JSON object is moved aside, where a person
// can still repair it, before the store writes a new one in its place.
namespace tolvan::StoreFile {

// The file's top-level object; absent when there is no file (a first
// launch). The error is the reason the file is unusable: it cannot be read,
// it is not JSON, or it is JSON but not an object.
std::expected<std::optional<QJsonObject>, QString> read(const QString& path);

// Renames the file to "<name>.unreadable-<yyyyMMdd-HHmmss>" (local time of
// `now`; "-2", "-3" … appended when that name is taken) and logs the reason
// and the new name at error level. False, also logged, when the rename
// fails: the store must then leave the file alone and not save over it.
bool setAside(const QString& path, const QString& reason, const QDateTime& now);

} // namespace tolvan::StoreFile
