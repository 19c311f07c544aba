#include "core/LoginItem.h"

#include "core/BuildInfo.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace tolvan::LoginItem {
namespace {

const QString offeredKey = QStringLiteral("loginItemOffered");

// Characters that make an Exec argument need quotes.
bool needsQuotes(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

void logResult(bool on, const QString& failure)
{
    const QString line = QStringLiteral("open at login → ") + (on ? QStringLiteral("true") : QStringLiteral("false"));
    if (failure.isEmpty())
        Log::write(Log::Level::info, Log::Category::settings, line);
    else
        Log::write(Log::Level::error, Log::Category::settings, line + QStringLiteral(" failed: ") + failure);
}

// The [Desktop Entry] keys of an entry file; later groups are ignored.
QString entryValue(const QString& file, const QString& key)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith('[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inEntry && equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

QString write(const Place& place)
{
    const QString folder = QFileInfo(place.file).absolutePath();
    if (!QDir().mkpath(folder))
        return QCoreApplication::translate("LoginItem", "The folder %1 cannot be made.").arg(Log::shortPath(folder));
    QSaveFile file(place.file);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(desktopEntry(place.executable).toUtf8());
    if (!file.commit())
        return file.errorString();
    return {};
}

QString remove(const Place& place)
{
    QFile file(place.file);
    if (!file.exists() || file.remove())
        return {};
    return file.errorString();
}

} // namespace

Place Place::current()
{
    return {XdgPaths::configHome() + QStringLiteral("/autostart/tolvan.desktop"),
            QCoreApplication::applicationFilePath(), BuildInfo::installedBinDir()};
}

bool isEnabled(const Place& place)
{
    if (!QFileInfo::exists(place.file))
        return false;
    return entryValue(place.file, QStringLiteral("Hidden")) != u"true";
}

void set(bool on, const Place& place)
{
    logResult(on, on ? write(place) : remove(place));
}

void applyDefaultOnce(Preferences& preferences, const Place& place)
{
    // A copy run from anywhere but the installed folder (a build folder, a
    // download) leaves the default for a later launch of the installed copy.
    const QString folder = QDir::cleanPath(QFileInfo(place.executable).absolutePath());
    if (place.installedBinDir.isEmpty() || folder != QDir::cleanPath(place.installedBinDir))
        return;
    QSettings settings(preferences.fileName(), QSettings::IniFormat);
    if (settings.value(offeredKey).toString() == u"true")
        return;
    // Recorded before trying, so a failure is not retried at every launch.
    settings.setValue(offeredKey, QStringLiteral("true"));
    settings.sync();
    if (!isEnabled(place))
        set(true, place);
}

QString execArgument(const QString& argument)
{
    QString quoted;
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || needsQuotes(c);
    if (quote) {
        quoted += '"';
        for (const QChar c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = argument;
    }
    // The string escapes of the entry file apply before the Exec rules, and
    // "%" starts a field code.
    QString written;
    for (const QChar c : quoted) {
        if (c == '\\')
            written += QStringLiteral("\\\\");
        else if (c == '\n')
            written += QStringLiteral("\\n");
        else if (c == '\t')
            written += QStringLiteral("\\t");
        else if (c == '\r')
            written += QStringLiteral("\\r");
        else if (c == '%')
            written += QStringLiteral("%%");
        else
            written += c;
    }
    return written;
}

QString desktopEntry(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tolvan\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(executable));
}

} // namespace tolvan::LoginItem
