#include "session/SessionCleanup.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "foundation/LocalFile.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "session/ReadMark.h"
#include "session/Session.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace tolvan::SessionCleanup {
namespace {

constexpr QLatin1StringView latestName{"latest"};

QStringList listing(const QString& root)
{
    return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder this program (or the agent through it) made: it holds a session
// or a package of accepted edits.
bool isOurs(const QString& folder)
{
    return QFileInfo(folder + QStringLiteral("/session.json")).isFile()
           || QFileInfo(folder + QStringLiteral("/feedback.md")).isFile();
}

// Repairs "latest" after folders of the root went: when it leads nowhere
// now, it names the greatest remaining folder name of ours (session names
// are dates, so that is the newest), or goes.
void relinkLatest(const QString& root)
{
    const QString link = root + u'/' + latestName;
    // Only our own link: a file or folder the user named "latest" is theirs.
    if (!FileSystem::isSymlink(link) || QFileInfo::exists(link))
        return;
    (void)FileSystem::removeSymlink(link);
    QStringList names;
    for (const QString& name : listing(root)) {
        if (name != latestName && !name.startsWith(u'.') && FileSystem::isRealFolder(root + u'/' + name)
            && isOurs(root + u'/' + name))
            names.append(name);
    }
    if (names.isEmpty())
        return;
    std::sort(names.begin(), names.end());
    (void)FileSystem::replaceSymlink(link, names.last());
}

// Whether the folder is read and old enough to go.
bool isDue(const QString& folder, const QDateTime& cutoff)
{
    if (!isOurs(folder))
        return false;
    const std::optional<QDateTime> readAt = FileSystem::modified(folder + QStringLiteral("/.read"));
    // A mark dated exactly at the cutoff is old enough.
    if (!readAt || *readAt > cutoff)
        return false;
    if (!LocalFile::exists(folder + QStringLiteral("/session.json")))
        return true; // accepted edits: the old mark is all it takes
    const std::optional<ReadMark> mark = ReadMark::load(folder);
    if (!mark)
        return false;
    // A session that no longer decodes counts as read; one that got a shot
    // after the mark stays.
    const std::optional<Session> session = Session::load(folder);
    return !session || mark->covers(*session);
}

} // namespace

QStringList roots(const Preferences& prefs)
{
    QStringList projects = prefs.recentProjects();
    if (const std::optional<QString> project = prefs.projectURL(); project && !projects.contains(*project))
        projects.append(*project);
    QStringList result;
    for (const QString& project : projects) {
        for (const char* folder : {"/.screenshots", "/.feedback", "/.userfeedback"})
            result.append(project + QLatin1String(folder));
    }
    result.append(prefs.saveDirectoryPath());
    return result;
}

qint64 run(qint64 days, const Preferences& prefs, const Clock& clock, const Trash& trash)
{
    const QDateTime cutoff = clock.now().addSecs(-days * 86'400);
    qint64 count = 0;
    for (const QString& root : roots(prefs)) {
        if (!LocalFile::exists(root))
            continue;
        bool changed = false;
        for (const QString& name : listing(root)) {
            const QString folder = root + u'/' + name;
            // Links are never followed out of the root, not even to a
            // session folder.
            if (name == latestName || !FileSystem::isRealFolder(folder) || !isDue(folder, cutoff))
                continue;
            if (trash.move(folder)) {
                ++count;
                changed = true;
            }
        }
        if (changed)
            relinkLatest(root);
    }
    if (count > 0) {
        Log::write(Log::Level::info, Log::Category::output,
                   QStringLiteral("cleanup: %1 read folder(s) to the Trash (older than %2 day(s))")
                       .arg(QString::number(count), QString::number(days)));
    }
    return count;
}

} // namespace tolvan::SessionCleanup
