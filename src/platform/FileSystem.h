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
// rename, after which both folders are flushed to the disk. Across file
// systems (EXDEV) the tree is copied without following symbolic links,
// keeping modification times and permission bits, the copy is flushed to the
// disk whole, and only then is the source removed; when the copy fails, the
// partial copy is removed and the source is untouched. A source that cannot
// be removed in full after a complete copy leaves its remains behind: the
// move counts as done, since the destination holds everything.
Result move(const QString& from, const QString& to);

// Copies a tree: folders, regular files and symbolic links (as links, never
// followed), with permission bits and modification times. Other kinds of
// items (pipes, devices, sockets) are left out. `to` must not exist. Every
// file and folder of the copy, and the folder that holds it, is flushed to
// the disk before this returns (one flush of the file system once the copy
// is whole). On failure whatever was copied is removed again.
Result copyTree(const QString& from, const QString& to);

// Copies one regular file, never reading through a symbolic link (ELOOP),
// and flushes the copy's bytes to the disk (its folder is the caller's to
// flush). An existing file at `to` is replaced, but never written through
// when it is a symbolic link.
Result copyFile(const QString& from, const QString& to);

// Durable replacement of a file: its bytes go to a hidden temporary beside
// it and are flushed to the disk before the temporary takes the final name,
// so neither a reader nor a crash ever finds a part of the file under that
// name; flushing the folder afterwards makes the name itself survive a
// power loss.

// Writes `bytes` to a new temporary beside `path`, named "." + the final
// name + ".tmp-" + ten random characters (isTemporaryName), with the default
// permissions, and flushes it to the disk. Returns the temporary's path;
// after a failure nothing is left. An existing file at `path` that may not be
// written is refused (EACCES), as a plain write would be.
std::expected<QString, std::error_code> writeTemporary(const QString& path, QByteArrayView bytes);

// Gives a temporary its final name in one step, replacing a file or a
// symbolic link there (the link itself, never what it leads to); a folder
// there stays (EISDIR). The folder is not flushed: see syncFolder.
Result publish(const QString& temporary, const QString& path);

// Flushes a folder's own entries (names made, renamed or removed in it) to
// the disk. A file system that cannot flush a folder counts as done.
Result syncFolder(const QString& folder);

// writeTemporary, publish and syncFolder of the file's folder in one.
Result replaceFile(const QString& path, QByteArrayView bytes);

// Whether a name is one writeTemporary gives to its temporaries.
bool isTemporaryName(QStringView name);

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
