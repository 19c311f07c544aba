#pragma once

#include <QString>

#include <expected>
#include <system_error>

// Removing what the program keeps on disk without ever reaching past it.
// Folders it removes (received packages, drafts, staged copies) can hold
// symbolic links put there by someone else, and a name it removes can be
// turned into a link while it works; neither may ever cost a file outside.
namespace tolvan::FileTree {

// Removes a file, a symbolic link or a whole folder tree, for good. A
// symbolic link, wherever it stands in the tree and the item itself
// included, is removed as a link: never followed, never descended, so what
// it leads to keeps all its files. Each folder is walked through a handle
// opened without following links (openat with O_NOFOLLOW), so a folder
// swapped for a link halfway through is not entered either. The folders
// leading to `path` are the caller's and are followed as usual.
//
// Nothing there is success. Stops at the first failure, with its errno;
// what could be removed before it is gone.
std::expected<void, std::error_code> remove(const QString& path);

} // namespace tolvan::FileTree
