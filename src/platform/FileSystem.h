#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>
#include <system_error>

// File-system work that Qt either does not offer or does in a way that hides
// what matters: folders moved across file systems, symbolic links read and
// replaced exactly as written, trees copied without following links. Every
// failure is the errno of the call that failed.
namespace tolvan::FileSystem {

using Result = std::expected<void, std::error_code>;

// Moves a file or folder to `to`, which must not exist yet (an existing item
// there is never replaced: EEXIST). Within one file system this is one
// rename. Across file systems (EXDEV) the tree is copied without following
// symbolic links, keeping modification times and permission bits, and then
// the source is removed; when the copy fails, the partial copy is removed and
// the source is untouched. A source that cannot be removed in full after a
// complete copy leaves its remains behind: the move counts as done, since the
// destination holds everything.
Result move(const QString& from, const QString& to);

// Copies a tree: folders, regular files and symbolic links (as links, never
// followed), with permission bits and modification times. Other kinds of
// items (pipes, devices, sockets) are left out. `to` must not exist. On
// failure whatever was copied is removed again.
Result copyTree(const QString& from, const QString& to);

// Copies one regular file, never reading through a symbolic link (ELOOP).
// An existing file at `to` is replaced, but never written through when it is
// a symbolic link.
Result copyFile(const QString& from, const QString& to);

// Removes a file, a symbolic link (not its target) or a whole folder tree,
// for good. Nothing there is success. Stops at the first failure.
Result removeTree(const QString& path);

// The destination of a symbolic link exactly as stored ("../x" stays
// "../x"); none when the item is missing or is no symbolic link.
std::optional<QString> readLink(const QString& path);

// Makes `linkPath` a symbolic link to `target` in one step: a new link under
// a temporary name, renamed over the old one, so a reader sees the old link
// or the new one, never none. Anything at `linkPath` that is not a symbolic
// link is left alone (EEXIST).
Result replaceSymlink(const QString& linkPath, const QString& target);

// Removes `path` when it is a symbolic link; anything else there stays
// (EEXIST). Nothing there is success.
Result removeSymlink(const QString& path);

// The item's own kind, never following a final symbolic link.
bool isSymlink(const QString& path);
// A real folder: a directory that is not a symbolic link.
bool isRealFolder(const QString& path);

// The modification time of the item itself (a symbolic link's own time);
// none when it cannot be read.
std::optional<QDateTime> modified(const QString& path);
// Sets the modification time of the item itself (to the millisecond).
Result setModified(const QString& path, const QDateTime& time);

// Makes a folder with every missing parent (default permissions). An
// existing folder is success; anything else in the way is an error.
Result makePath(const QString& path);

// Writes `bytes` to the file at `path` in place, replacing what it held; a
// symbolic link there is never written through (ELOOP). After a failed
// write the partial file is removed.
Result writeFile(const QString& path, QByteArrayView bytes);

// Makes one folder, which must not exist yet: an existing item of that name
// gives EEXIST, so two callers never both believe they made it.
Result makeFolder(const QString& path);

} // namespace tolvan::FileSystem
