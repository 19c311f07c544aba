#include "app/TaskbarMenuTarget.h"

#include "core/Log.h"
#include "core/LoginItem.h"
#include "foundation/LocalFile.h"
#include "foundation/StoreFile.h"
#include "ui/Symbols.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tolvan {

namespace {

constexpr qint64 entryLimit = 256 * 1024;

bool isGroup(const QByteArray& line)
{
    return line.startsWith('[');
}

// The Exec program of an entry's main group, unquoted.
QString execProgram(const QList<QByteArray>& lines)
{
    bool inMain = false;
    for (const QByteArray& line : lines) {
        if (isGroup(line)) {
            inMain = line.trimmed() == "[Desktop Entry]";
            continue;
        }
        if (inMain && line.startsWith("Exec=")) {
            QString exec = QString::fromUtf8(line.mid(5)).trimmed();
            if (exec.startsWith(u'"')) {
                const qsizetype end = exec.indexOf(u'"', 1);
                return end < 0 ? QString() : exec.mid(1, end - 1);
            }
            return exec.section(u' ', 0, 0);
        }
    }
    return {};
}

bool mainGroupHas(const QList<QByteArray>& lines, const QByteArray& wanted)
{
    bool inMain = false;
    for (const QByteArray& line : lines) {
        if (isGroup(line))
            inMain = line.trimmed() == "[Desktop Entry]";
        else if (inMain && line.trimmed() == wanted)
            return true;
    }
    return false;
}

// A string value may hold no line breaks.
QString oneLine(QString text)
{
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}

} // namespace

std::optional<QString> TaskbarMenuTarget::actionOf(const QByteArray& argument)
{
    if (!argument.startsWith(argumentPrefix))
        return std::nullopt;
    return QString::fromUtf8(argument.mid(qsizetype(qstrlen(argumentPrefix))));
}

bool TaskbarMenuTarget::pick(const QString& raw, const std::function<void(LauncherItem)>& perform)
{
    const std::optional<LauncherItem> item = fromString<LauncherItem>(raw);
    if (!item)
        return false;
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("taskbar menu: ") + toString(*item));
    if (perform)
        perform(*item);
    return true;
}

QString TaskbarMenuTarget::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/applications/tolvan.desktop");
}

QByteArray TaskbarMenuTarget::withActions(const QByteArray& entry, const QList<LauncherItem>& items,
                                          const QString& program)
{
    QList<QByteArray> kept;
    bool inAction = false;
    bool inMain = false;
    for (const QByteArray& line : entry.split('\n')) {
        if (isGroup(line)) {
            inAction = line.startsWith("[Desktop Action ");
            inMain = line.trimmed() == "[Desktop Entry]";
        }
        if (inAction || (inMain && line.startsWith("Actions=")))
            continue;
        kept.append(line);
    }
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    // "Actions=" goes at the end of the main group.
    qsizetype mainEnd = kept.size();
    bool seenMain = false;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (!isGroup(kept[i]))
            continue;
        if (seenMain) {
            mainEnd = i;
            break;
        }
        seenMain = kept[i].trimmed() == "[Desktop Entry]";
    }
    while (mainEnd > 0 && kept[mainEnd - 1].trimmed().isEmpty())
        --mainEnd;
    QByteArray ids;
    for (LauncherItem item : items)
        ids += toString(item).toUtf8() + ';';
    if (!items.isEmpty())
        kept.insert(mainEnd, "Actions=" + ids);

    QByteArray out = kept.join('\n') + '\n';
    for (LauncherItem item : items) {
        const QString name = item == LauncherItem::settings
            ? QCoreApplication::translate("tolvan::TaskbarMenuTarget", "Settings…")
            : title(item);
        QString icon = Symbols::icon(symbol(item)).name();
        if (icon.isEmpty())
            icon = QStringLiteral("tolvan");
        out += "\n[Desktop Action " + toString(item).toUtf8() + "]\n";
        out += "Name=" + oneLine(name).toUtf8() + '\n';
        out += "Icon=" + oneLine(icon).toUtf8() + '\n';
        out += "Exec=" + LoginItem::execArgument(program).toUtf8() + ' '
            + LoginItem::execArgument(QString::fromLatin1(argumentPrefix) + toString(item)).toUtf8() + '\n';
    }
    return out;
}

TaskbarMenuTarget::Outcome TaskbarMenuTarget::rewrite(const QString& path, const QList<LauncherItem>& items,
                                                      const QString& program)
{
    const QFileInfo info(path);
    if (!LocalFile::exists(path))
        return Outcome::missing;
    // A link may point at the system's copy or another program's entry.
    if (info.isSymLink() || !info.isFile())
        return Outcome::notOurs;
    const std::optional<QByteArray> old = LocalFile::read(path, entryLimit);
    if (!old)
        return Outcome::failed;
    const QList<QByteArray> lines = old->split('\n');
    if (!mainGroupHas(lines, "Name=Tolvan") || QFileInfo(execProgram(lines)).fileName() != QLatin1String("tolvan"))
        return Outcome::notOurs;
    const QByteArray next = withActions(*old, items, program);
    if (next == *old)
        return Outcome::unchanged;
    if (const std::error_code error = StoreFile::replace(path, next)) {
        Log::write(Log::Level::error, Log::Category::app,
                   QStringLiteral("taskbar menu: entry not written: ") + QString::fromStdString(error.message()));
        return Outcome::failed;
    }
    // Desktop entries are readable by all, as the installation left it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("taskbar menu: entry updated"));
    return Outcome::written;
}

} // namespace tolvan
