#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <system_error>

// Files that only this user may read, written whole before they get their
// final name, so no reader ever sees a part of one.
namespace tolvan::PrivateFile {

// Writes `bytes` to a new file in `folder` named `prefix` and six random
// characters, then flushes it to the disk and closes it. The file is made
// exclusively and is 0600 from its creation on (also under a umask that
// would give less), so neither a part nor the whole is ever readable by
// others. The caller then renames or links it into place and removes the
// name left behind.
//
// Returns the new file's path, or the errno of the call that failed, read
// at once, before the clean-up could change it; after a failure no file is
// left.
std::expected<QString, std::error_code> writeTemporary(const QString& folder, QByteArrayView prefix,
                                                        QByteArrayView bytes);

} // namespace tolvan::PrivateFile
