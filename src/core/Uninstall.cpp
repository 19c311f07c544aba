#include "core/Uninstall.h"

#include "core/Log.h"
#include "core/LoginItem.h"
#include "core/Preferences.h"
#include "platform/FileSystem.h"
#include "platform/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace tolvan::Uninstall {
namespace {

// The texts are marked where they stand so that lupdate finds them.
QString translated(const char* text)
{
    return QCoreApplication::translate("Uninstall", text);
}

QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + '/');
}

// Empties `folder` except the kept files and the folders that lead to them.
// Nothing is removed through a symbolic link: a link goes as a link, and one
// on the way to a kept file stays with what it leads to.
void removeKeeping(const QString& folder, const QStringList& kept)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString path = QDir::cleanPath(entry.absoluteFilePath());
        if (kept.contains(path))
            continue;
        const bool leadsToKept = std::any_of(kept.begin(), kept.end(),
                                             [&](const QString& file) { return isInside(file, path); });
        if (!leadsToKept)
            (void)FileSystem::removeTree(path);
        else if (FileSystem::isRealFolder(path))
            removeKeeping(path, kept);
    }
}

void removeFolder(const QString& folder, const QStringList& kept)
{
    const QString clean = QDir::cleanPath(folder);
    QStringList inside;
    for (const QString& file : kept) {
        const QString path = QDir::cleanPath(file);
        if (isInside(path, clean))
            inside << path;
    }
    // A folder that is a link loses the link only: what it leads to may hold
    // other programs' files. One that leads to a kept file stays whole.
    if (inside.isEmpty())
        (void)FileSystem::removeTree(clean);
    else if (FileSystem::isRealFolder(clean))
        removeKeeping(clean, inside);
}

} // namespace

Paths Paths::current(const QStringList& identityFiles)
{
    Paths paths;
    paths.folders = {XdgPaths::supportDir(), XdgPaths::cacheHome() + QStringLiteral("/Tolvan"), XdgPaths::logDir()};
    paths.files = {Preferences::shared().fileName(), LoginItem::Place::current().file};
    paths.foldersIfEmpty = {XdgPaths::configDir()};
    paths.identityFiles = identityFiles;
    paths.executable = QCoreApplication::applicationFilePath();
    paths.home = XdgPaths::homeDir();
    return paths;
}

Question question(bool developerKeyHeld, bool removesProgram)
{
    Question result;
    result.message = translated(QT_TRANSLATE_NOOP("Uninstall", "Remove Tolvan from this computer?"));
    result.informative =
        translated(QT_TRANSLATE_NOOP("Uninstall",
                                     "Goes: the speech model (about 760 MB), settings, the log, the keys for edits, "
                                     "unsent review drafts, received edits, the board and the statistics."))
        + ' ' + translated(QT_TRANSLATE_NOOP("Uninstall", "Stays: screenshots and edits inside your projects.")) + ' '
        + (removesProgram
               ? translated(QT_TRANSLATE_NOOP("Uninstall", "Tolvan then moves itself to the Trash and quits."))
               : translated(QT_TRANSLATE_NOOP("Uninstall", "Tolvan then quits; the program itself stays installed.")));
    if (developerKeyHeld)
        result.informative += QStringLiteral("\n\n")
                              + translated(QT_TRANSLATE_NOOP(
                                  "Uninstall", "This computer holds the key that opens buyers' feedback: it is kept."));
    result.removeButton = translated(QT_TRANSLATE_NOOP("Uninstall", "Remove"));
    result.cancelButton = translated(QT_TRANSLATE_NOOP("Uninstall", "Cancel"));
    return result;
}

bool removesProgram(const QString& executable, const QString& home)
{
    if (executable.isEmpty() || home.isEmpty())
        return false;
    const QFileInfo program(executable);
    if (!program.exists() || program.ownerId() != ::geteuid())
        return false;
    return isInside(canonical(executable), canonical(home));
}

void run(const Paths& paths, const Hooks& hooks)
{
    // Nothing may write into the log folder once it is gone: lines still
    // queued are written out now, and this road logs nothing itself.
    Log::flush();

    const bool keepIdentity = hooks.developerKeyHeld && hooks.developerKeyHeld();
    // The keyring goes first: a file keyring lies inside the data folder and
    // must not be opened again once that folder is gone.
    if (hooks.removeService) {
        hooks.removeService(atRestService);
        if (!keepIdentity)
            hooks.removeService(identityService);
    }

    const QStringList kept = keepIdentity ? paths.identityFiles : QStringList();
    for (const QString& folder : paths.folders)
        removeFolder(folder, kept);
    for (const QString& file : paths.files)
        QFile::remove(file);
    for (const QString& folder : paths.foldersIfEmpty)
        QDir().rmdir(folder);

    if (removesProgram(paths.executable, paths.home)) {
        // Qt makes the home Trash inside the data folder but not the data
        // folder itself; without it the program would land in a stray trash.
        QDir().mkpath(XdgPaths::dataHome());
        QFile::moveToTrash(paths.executable);
    }
}

void confirmAndRun(const Paths& paths, const Hooks& hooks, const std::function<bool(const Question&)>& confirm)
{
    const bool held = hooks.developerKeyHeld && hooks.developerKeyHeld();
    if (!confirm(question(held, removesProgram(paths.executable, paths.home))))
        return;
    // From here on lines go to the journal only: a line logged by any
    // thread after the log folder is gone would otherwise make it again.
    Log::stopFileLogging();
    run(paths, hooks);
    // The normal quit path would save settings and write the log again.
    ::_exit(0);
}

} // namespace tolvan::Uninstall
