#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The desktop's file manager, over the session bus.
namespace tolvan::FileManager {

// What opens a folder when no file manager answers; the program's opens it
// with the desktop's default application.
using FolderOpener = std::function<void(const QUrl& folder)>;

// Shows the file selected in the file manager
// (org.freedesktop.FileManager1.ShowItems). When no file manager answers on
// the session bus, the file's folder is opened instead. Returns at once;
// main thread.
void reveal(const QString& file, FolderOpener openFolder = {});

} // namespace tolvan::FileManager
