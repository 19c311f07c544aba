// Shots being saved: the numbers a session's next images get, the
// transaction of a shot from beginShot() to its commit or rollback, and what
// a shot that never finished leaves in a folder.
#include "session/SessionStore.h"

#include "core/AppMode.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "foundation/LocalFile.h"
#include "platform/FileSystem.h"
#include "session/Preset.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace tolvan {
namespace {

using namespace SessionFolders;
using Kind = SessionStore::Error::Kind;

const QString sessionFile = QStringLiteral("session.json");
const QString markdownFile = QStringLiteral("session.md");

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

SessionStore::Error error(Kind kind, const QString& path, const QString& reason = {})
{
    return SessionStore::Error{kind, path, reason};
}

SessionStore::Error error(Kind kind, const QString& path, const std::error_code& code)
{
    return error(kind, path, QString::fromStdString(code.message()));
}


constexpr ImageFormat imageFormats[] = {ImageFormat::webp, ImageFormat::jpeg, ImageFormat::png};

// Image names the store gives or may meet in a folder: a number of up to
// nine digits, a point and the extension of one of the image formats
// ("07.webp", "112.png"). Longer numbers are never the store's own.
constexpr qsizetype numberDigits = 9;

// Numbers stay below this; a record holding a higher one gets no more images.
constexpr qint64 numberLimit = 1'000'000'000;

// A shot holds at most this many numbers; a marker naming more is not ours.
constexpr qint64 shotLimit = 10'000;

SessionStore::Error noNumberLeft(const QString& folder)
{
    return error(Kind::imageNotWritten, folder, QStringLiteral("no number is left in the session"));
}

std::optional<qint64> numberOf(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > numberDigits)
        return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return digits.toLongLong();
}

std::optional<qint64> imageNumber(QStringView name)
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    const QStringView extension = name.sliced(dot + 1);
    const bool image = std::any_of(std::begin(imageFormats), std::end(imageFormats),
                                   [&](ImageFormat format) { return extension == fileExtension(format); });
    return image ? numberOf(name.first(dot)) : std::nullopt;
}

// A shot in progress marks its folder with ".shot-<first>-<last>", its
// numbers: what a crash leaves of it is told apart from images the user
// removed by hand.
const QLatin1StringView markerPrefix(".shot-");

QString markerName(qint64 first, qint64 last)
{
    return markerPrefix + QString::number(first) + u'-' + QString::number(last);
}

struct Marker {
    QString name;
    qint64 first = 0;
    qint64 last = 0;
};

std::optional<Marker> markerOf(const QString& name)
{
    if (!name.startsWith(markerPrefix))
        return std::nullopt;
    const QStringView range = QStringView(name).sliced(markerPrefix.size());
    const qsizetype dash = range.indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    const std::optional<qint64> first = numberOf(range.first(dash));
    const std::optional<qint64> last = numberOf(range.sliced(dash + 1));
    if (!first || !last || *first < 1 || *last < *first || *last - *first >= shotLimit
        || markerName(*first, *last) != name)
        return std::nullopt;
    return Marker{name, *first, *last};
}

// What a folder holds that the numbering must respect.
struct Numbered {
    QList<std::pair<qint64, QString>> images; // number and name of every image file
    QList<Marker> markers;
};

Numbered numbered(const QString& folder)
{
    Numbered found;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        if (const std::optional<qint64> number = imageNumber(name))
            found.images.append({*number, name});
        else if (std::optional<Marker> marker = markerOf(name))
            found.markers.append(std::move(*marker));
    }
    return found;
}

} // namespace

std::optional<Session> SessionStore::loadForWriting(const QString& folder)
{
    std::optional<Session> session = Session::load(folder);
    if (session)
        takeBackUnfinished(*session, folder);
    return session;
}

void SessionStore::takeBackUnfinished(Session& session, const QString& folder)
{
    const Numbered found = numbered(folder);
    QList<Marker> leftovers;
    for (const Marker& marker : found.markers) {
        const bool ours = std::any_of(m_shots.cbegin(), m_shots.cend(), [&](const Reservation& shot) {
            return shot.marked && standardized(shot.folder) == standardized(folder)
                && markerName(shot.first, shot.first + shot.count - 1) == marker.name;
        });
        if (!ours)
            leftovers.append(marker);
    }
    if (leftovers.isEmpty())
        return;

    // A shot every number of which reached the record finished; only its
    // marker was left.
    QSet<qint64> listed;
    for (const SessionEntry& entry : std::as_const(session.entries))
        listed.insert(entry.index);
    QList<Marker> unfinished;
    for (const Marker& marker : std::as_const(leftovers)) {
        for (qint64 number = marker.first; number <= marker.last; ++number) {
            if (!listed.contains(number)) {
                unfinished.append(marker);
                break;
            }
        }
    }
    const auto inUnfinished = [&](qint64 number) {
        return std::any_of(unfinished.cbegin(), unfinished.cend(),
                           [&](const Marker& marker) { return number >= marker.first && number <= marker.last; });
    };

    Session kept = session;
    const qsizetype taken =
        kept.entries.removeIf([&](const SessionEntry& entry) { return inUnfinished(entry.index); });
    if (taken > 0) {
        if (const auto written = write(kept, folder); !written) {
            // The markers stay, and with them the shots' numbers: the next
            // write tries again.
            logError(QStringLiteral("shot not taken back: ") + Log::errorText(written.error()));
            return;
        }
        session = std::move(kept);
    }
    qsizetype files = 0;
    for (const auto& [number, name] : found.images) {
        const QString path = folder + u'/' + name;
        // Only files: a folder of that name is nobody's image.
        if (inUnfinished(number) && (FileSystem::isSymlink(path) || QFileInfo(path).isFile())
            && FileSystem::removeTree(path))
            ++files;
    }
    for (const Marker& marker : std::as_const(leftovers))
        (void)FileSystem::removeTree(folder + u'/' + marker.name);
    (void)FileSystem::syncFolder(folder);
    if (!unfinished.isEmpty())
        logInfo(QStringLiteral("session: %1 image(s) of an unfinished shot taken back from %2")
                    .arg(QString::number(std::max<qsizetype>(taken, files)), session.id));
}

std::expected<qint64, SessionStore::Error> SessionStore::nextFree(const Session& session, const QString& folder) const
{
    qint64 highest = 0;
    for (const SessionEntry& entry : session.entries)
        highest = std::max(highest, entry.index);
    for (const Reservation& shot : m_shots) {
        if (standardized(shot.folder) == standardized(folder))
            highest = std::max(highest, shot.first + shot.count - 1);
    }
    const Numbered found = numbered(folder);
    for (const auto& image : found.images)
        highest = std::max(highest, image.first);
    for (const Marker& marker : found.markers)
        highest = std::max(highest, marker.last);
    if (highest >= numberLimit - 1)
        return std::unexpected(noNumberLeft(folder));
    return highest + 1;
}

std::expected<qint64, SessionStore::Error> SessionStore::nextIndex()
{
    const std::expected<Chosen, Error> chosen = sessionForNextShot(m_prefs.sessionsRoot());
    if (!chosen)
        return std::unexpected(chosen.error());
    const std::expected<qint64, Error> next = nextFree(chosen->session, chosen->folder);
    if (!next)
        return std::unexpected(next.error());
    setCurrent(chosen->session, chosen->folder);
    m_forceNew = false;
    return *next;
}

std::expected<SessionStore::Shot, SessionStore::Error> SessionStore::open(const Session& session,
                                                                          const QString& folder, qint64 count)
{
    const std::expected<qint64, Error> first = nextFree(session, folder);
    if (!first)
        return std::unexpected(first.error());
    count = std::max<qint64>(count, 0);
    if (count > shotLimit || *first + count > numberLimit)
        return std::unexpected(noNumberLeft(folder));
    Reservation shot;
    shot.id = ++m_lastShotId;
    shot.folder = folder;
    shot.session = session;
    shot.first = *first;
    shot.count = count;
    shot.fresh = !LocalFile::exists(folder + u'/' + sessionFile);
    shot.forcedNew = m_forceNew;
    shot.lastPath = m_prefs.lastSessionPath();
    m_shots.append(shot);
    return Shot(*this, shot.id, shot.first, shot.count);
}

std::expected<SessionStore::Shot, SessionStore::Error> SessionStore::beginShot(qint64 count)
{
    std::expected<Chosen, Error> chosen = sessionForNextShot(m_prefs.sessionsRoot());
    if (!chosen)
        return std::unexpected(chosen.error());
    takeBackUnfinished(chosen->session, chosen->folder);
    std::expected<Shot, Error> shot = open(chosen->session, chosen->folder, count);
    if (!shot)
        return std::unexpected(shot.error());
    setCurrent(chosen->session, chosen->folder);
    m_forceNew = false;
    return shot;
}

std::expected<SessionStore::Saved, SessionStore::Error> SessionStore::addImage(const QByteArray& data,
                                                                               const QString& ext,
                                                                               SessionEntry entry)
{
    std::expected<Chosen, Error> chosen = sessionForNextShot(m_prefs.sessionsRoot());
    if (!chosen)
        return std::unexpected(chosen.error());
    takeBackUnfinished(chosen->session, chosen->folder);
    std::expected<Shot, Error> shot = open(chosen->session, chosen->folder, 1);
    if (!shot)
        return std::unexpected(shot.error());
    std::expected<Saved, Error> saved = shot->addImage(data, ext, std::move(entry));
    if (saved)
        shot->commit();
    return saved;
}

SessionStore::Reservation* SessionStore::reservation(quint64 id)
{
    const auto found =
        std::find_if(m_shots.begin(), m_shots.end(), [id](const Reservation& shot) { return shot.id == id; });
    return found == m_shots.end() ? nullptr : &*found;
}

std::expected<SessionStore::Saved, SessionStore::Error>
SessionStore::addToShot(quint64 id, const QByteArray& data, const QString& ext, SessionEntry entry)
{
    const Reservation* shot = reservation(id);
    if (!shot || shot->saved.size() >= shot->count)
        return std::unexpected(error(Kind::imageNotWritten, shot ? shot->folder : QString(),
                                     QStringLiteral("the shot has no number left")));
    const QString folder = shot->folder;
    const qint64 number = shot->first + shot->saved.size();
    const QString name = SessionEntry::fileName(number, ext);
    const QString path = folder + u'/' + name;
    const QString owner = ownerOfSession(folder);
    if (!LocalFile::writesInside(owner, path))
        return std::unexpected(error(Kind::linkedOutside, path));
    if (shot->count > 1 && !shot->marked) {
        // The marker's name is on the disk before any image of the shot.
        const QString marker = folder + u'/' + markerName(shot->first, shot->first + shot->count - 1);
        if (!LocalFile::writesInside(owner, marker))
            return std::unexpected(error(Kind::linkedOutside, marker));
        if (const FileSystem::Result made = FileSystem::writeFile(marker, {}); !made)
            return std::unexpected(error(Kind::imageNotWritten, marker, made.error()));
        (void)FileSystem::syncFolder(folder);
        reservation(id)->marked = true;
    }
    // The image's bytes and its name are on the disk before the record
    // names it.
    if (const FileSystem::Result written = FileSystem::replaceFile(path, data); !written)
        return std::unexpected(error(Kind::imageNotWritten, path, written.error()));

    entry.index = number;
    entry.file = name;
    entry.capturedAt = stamp();
    Session session = shot->session;
    session.entries.append(entry);
    if (const auto saved = write(session, folder); !saved) {
        // No record names the image: it goes, and its number stays the shot's.
        (void)FileSystem::removeTree(path);
        return std::unexpected(saved.error());
    }
    Reservation* written = reservation(id);
    written->saved.append(entry);
    const bool detached = written->detached;

    pointLatest(folder);
    if (!detached) {
        setCurrent(session, folder);
        m_forceNew = false;
    }
    rememberLast(folder);
    return Saved{path, std::move(entry), std::move(session), folder};
}

void SessionStore::commitShot(quint64 id)
{
    const Reservation* found = reservation(id);
    if (!found)
        return;
    const Reservation shot = m_shots.takeAt(found - m_shots.constData());
    if (shot.marked)
        (void)FileSystem::removeTree(shot.folder + u'/' + markerName(shot.first, shot.first + shot.count - 1));
}

void SessionStore::rollbackShot(quint64 id)
{
    const Reservation* found = reservation(id);
    if (!found)
        return;
    // No longer open: the writes below must not take it for a shot going on.
    const Reservation shot = m_shots.takeAt(found - m_shots.constData());
    const QString& folder = shot.folder;
    const QString marker = folder + u'/' + markerName(shot.first, shot.first + shot.count - 1);
    Session session = shot.session;
    // The shot's own entries only: its numbers and its files.
    session.entries.removeIf([&](const SessionEntry& entry) {
        return std::any_of(shot.saved.cbegin(), shot.saved.cend(), [&](const SessionEntry& own) {
            return own.index == entry.index && own.file == entry.file;
        });
    });
    const auto removeOwn = [&] {
        for (const SessionEntry& own : shot.saved)
            (void)FileSystem::removeTree(folder + u'/' + own.file);
        if (shot.marked)
            (void)FileSystem::removeTree(marker);
    };

    if (shot.fresh && !hasContent(session)) {
        // The folder was made for this shot: nothing of it stays. Whatever
        // else arrived in it meanwhile (a read mark) keeps it.
        removeOwn();
        (void)FileSystem::removeTree(folder + u'/' + sessionFile);
        (void)FileSystem::removeTree(folder + u'/' + markdownFile);
        (void)QDir().rmdir(folder);
        relinkLatest(parentOf(folder));
        if (isCurrentFolder(folder))
            setCurrent(std::nullopt, {});
        if (!LocalFile::exists(folder)) {
            // A new session was asked for and is still to come.
            if (shot.forcedNew)
                m_forceNew = true;
            if (m_prefs.mode() != AppMode::review && m_prefs.lastSessionPath() == folder)
                m_prefs.setLastSessionPath(shot.lastPath);
        }
    } else if (!shot.saved.isEmpty()) {
        if (const auto written = write(session, folder); !written) {
            // The record still names the images, which are whole on the
            // disk, and the marker stays: a later write of the folder takes
            // the shot back, and until then its numbers are not given again.
            logError(QStringLiteral("shot not taken back: ") + Log::errorText(written.error()));
            return;
        }
        removeOwn();
        (void)FileSystem::syncFolder(folder);
        if (isCurrentFolder(folder))
            setCurrent(session, folder);
    } else {
        removeOwn();
    }
    if (!shot.saved.isEmpty())
        logInfo(QStringLiteral("session: %1 image(s) of an unfinished shot taken back from %2")
                    .arg(QString::number(shot.saved.size()), session.id));
}

void SessionStore::startNew()
{
    setCurrent(std::nullopt, {});
    m_forceNew = true;
    // Shots being saved finish where they began, and leave the new
    // session to the next one.
    for (Reservation& shot : m_shots)
        shot.detached = true;
    logInfo(QStringLiteral("session: new one requested"));
}

// ---- A shot being saved

SessionStore::Shot::Shot(SessionStore& store, quint64 id, qint64 first, qint64 count)
    : m_store(&store)
    , m_id(id)
    , m_first(first)
    , m_count(count)
{
}

SessionStore::Shot::Shot(Shot&& other) noexcept
    : m_store(other.m_store)
    , m_id(std::exchange(other.m_id, 0))
    , m_first(other.m_first)
    , m_count(other.m_count)
{
}

SessionStore::Shot& SessionStore::Shot::operator=(Shot&& other) noexcept
{
    if (this != &other) {
        rollback();
        m_store = other.m_store;
        m_id = std::exchange(other.m_id, 0);
        m_first = other.m_first;
        m_count = other.m_count;
    }
    return *this;
}

SessionStore::Shot::~Shot()
{
    rollback();
}

std::expected<SessionStore::Saved, SessionStore::Error>
SessionStore::Shot::addImage(const QByteArray& data, const QString& ext, SessionEntry entry)
{
    if (!m_id || !m_store)
        return std::unexpected(Error{Kind::imageNotWritten, {}, QStringLiteral("the shot is over")});
    return m_store->addToShot(m_id, data, ext, std::move(entry));
}

void SessionStore::Shot::commit()
{
    if (const quint64 id = std::exchange(m_id, 0); id && m_store)
        m_store->commitShot(id);
}

void SessionStore::Shot::rollback()
{
    if (const quint64 id = std::exchange(m_id, 0); id && m_store)
        m_store->rollbackShot(id);
}

} // namespace tolvan
