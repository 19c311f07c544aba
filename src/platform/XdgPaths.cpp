/*
 * Works out the XDG base folders from the environment, or fixed paths under the home folder when a
 * variable is unusable, and builds the program's own folders inside them. makePrivateDir walks an
 * absolute path one component at a time. It creates each missing folder with mode 0700 and accepts
 * a component that already exists only if it is a folder.
 */
#include "platform/XdgPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace tolvan::XdgPaths {
namespace {

QString baseFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // An empty or relative value is ignored: with XDG_CONFIG_HOME set to "cfg", configHome() still
    // gives HOME plus "/.config".
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return homeDir() + fallbackUnderHome;
}

} // namespace

QString homeDir()
{
    return QDir::homePath();
}

QString configHome() { return baseFolder("XDG_CONFIG_HOME", "/.config"); }
QString dataHome() { return baseFolder("XDG_DATA_HOME", "/.local/share"); }
QString stateHome() { return baseFolder("XDG_STATE_HOME", "/.local/state"); }
QString cacheHome() { return baseFolder("XDG_CACHE_HOME", "/.cache"); }

QString picturesDir()
{
    // Qt reads user-dirs.dirs and falls back to ~/Pictures itself.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? homeDir() + "/Pictures" : pictures;
}

QString configDir() { return configHome() + "/Tolvan"; }
QString supportDir() { return dataHome() + "/Tolvan"; }
QString logDir() { return stateHome() + "/Tolvan"; }

std::error_code makePrivateDir(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // SkipEmptyParts drops the empty piece before the leading slash and any doubled slashes, so
    // "/a/b" gives "a" and "b", and current grows to "/a" and then "/a/b".
    const QStringList parts = clean.split('/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += '/' + part;
        const QByteArray native = QFile::encodeName(current);
        // mkdir's mode is reduced by the process umask, so a new folder is never more open than
        // 0700.
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        // errno is saved at once because the stat call below may overwrite it.
        const int error = errno;
        if (error != EEXIST)
            return {error, std::system_category()};
        // EEXIST only says the name is taken; stat tells a folder from a file, and a file in the
        // way gives ENOTDIR.
        struct stat info {};
        if (::stat(native.constData(), &info) != 0)
            return {errno, std::system_category()};
        if (!S_ISDIR(info.st_mode))
            return {ENOTDIR, std::system_category()};
    }
    // An empty error_code means success, including when every folder already existed.
    return {};
}

} // namespace tolvan::XdgPaths
