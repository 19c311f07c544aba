// The store: its errors, the folder layout, the choice of the session for
// the next shot, and the writing of a session's record.
#include "session/SessionStore.h"

#include "core/AppMode.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "foundation/LocalFile.h"
#include "platform/FileSystem.h"
#include "session/ReadMark.h"
#include "session/SessionFormat.h"
#include "session/SkillWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace tolvan {
namespace {

using Kind = SessionStore::Error::Kind;

const QString sessionFile = QStringLiteral("session.json");
const QString markdownFile = QStringLiteral("session.md");

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

SessionStore::Error error(Kind kind, const QString& path, const QString& reason = {})
{
    return SessionStore::Error{kind, path, reason};
}

SessionStore::Error error(Kind kind, const QString& path, const std::error_code& code)
{
    return error(kind, path, QString::fromStdString(code.message()));
}

// Far above any real session; a bigger session.json cannot be put back.
constexpr qint64 recordLimit = 64 * 1024 * 1024;

// Leftovers of our own writes that a crash can leave are removed once they
// are this old: younger ones may belong to a write still running.
constexpr qint64 leftoverAgeSeconds = 60;

bool isLowerAlnum(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
}

// The link "latest" is replaced through a new link under a hidden random
// name (".latest." and up to 13 characters of base 36), renamed over it.
bool isLatestLeftover(QStringView name)
{
    const QLatin1StringView prefix(".latest.");
    if (!name.startsWith(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 13)
        return false;
    const QStringView tail = name.sliced(prefix.size());
    return std::all_of(tail.begin(), tail.end(), isLowerAlnum);
}

// The temporaries session.json and session.md were written through by
// earlier versions: the name, a dot and six random letters and digits. The
// random part mixes upper and lower case; a word in one case ("backup") is
// someone's own file and stays.
bool isSessionFileLeftover(QStringView name)
{
    for (const QLatin1StringView prefix : {QLatin1StringView("session.json."), QLatin1StringView("session.md.")}) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        bool upper = false;
        bool lower = false;
        for (const QChar c : name.sliced(prefix.size())) {
            if (c >= u'A' && c <= u'Z')
                upper = true;
            else if (c >= u'a' && c <= u'z')
                lower = true;
            else if (!(c >= u'0' && c <= u'9'))
                return false;
        }
        return upper && lower;
    }
    return false;
}

} // namespace

// ---- Errors

QString SessionStore::Error::caseName() const
{
    switch (kind) {
    case Kind::rootNotMade: return QStringLiteral("rootNotMade");
    case Kind::folderNotMade: return QStringLiteral("folderNotMade");
    case Kind::imageNotWritten: return QStringLiteral("imageNotWritten");
    case Kind::notEncoded: return QStringLiteral("notEncoded");
    case Kind::sessionNotWritten: return QStringLiteral("sessionNotWritten");
    case Kind::markdownNotWritten: return QStringLiteral("markdownNotWritten");
    case Kind::linkedOutside: return QStringLiteral("linkedOutside");
    case Kind::sessionUnreadable: return QStringLiteral("sessionUnreadable");
    case Kind::imageNotCopied: return QStringLiteral("imageNotCopied");
    case Kind::draftNotRemoved: return QStringLiteral("draftNotRemoved");
    case Kind::notMoved: return QStringLiteral("notMoved");
    }
    return QStringLiteral("unknown");
}

QString SessionStore::Error::message() const
{
    const QString where = QDir::toNativeSeparators(path);
    switch (kind) {
    case Kind::rootNotMade:
        return QCoreApplication::translate("SessionStore", "The folder for screenshots could not be created: %1")
            .arg(where);
    case Kind::folderNotMade:
        return QCoreApplication::translate("SessionStore", "A new session folder could not be created: %1").arg(where);
    case Kind::imageNotWritten:
        return QCoreApplication::translate("SessionStore", "The screenshot could not be saved: %1").arg(where);
    case Kind::notEncoded:
        return QCoreApplication::translate("SessionStore", "The session could not be written as JSON.");
    case Kind::sessionNotWritten:
    case Kind::markdownNotWritten:
        return QCoreApplication::translate("SessionStore", "The session file could not be saved: %1").arg(where);
    case Kind::linkedOutside:
        return QCoreApplication::translate("SessionStore",
                                           "The session file is a link to a place outside its folder: %1")
            .arg(where);
    case Kind::sessionUnreadable:
        return QCoreApplication::translate("SessionStore", "The session file could not be read: %1").arg(where);
    case Kind::imageNotCopied:
        return QCoreApplication::translate("SessionStore", "A screenshot could not be copied: %1").arg(where);
    case Kind::draftNotRemoved:
        return QCoreApplication::translate("SessionStore", "The earlier draft could not be removed: %1").arg(where);
    case Kind::notMoved:
        return QCoreApplication::translate("SessionStore", "The session could not be moved: %1").arg(where);
    }
    return {};
}

// ---- Folder layout

namespace SessionFolders {

QString standardized(const QString& path)
{
    return QDir::cleanPath(path);
}

QString parentOf(const QString& folder)
{
    const QString clean = standardized(folder);
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

QString nameOf(const QString& folder)
{
    const QString clean = standardized(folder);
    return clean.mid(clean.lastIndexOf(u'/') + 1);
}

bool isBareName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

bool hasContent(const Session& session)
{
    return !session.entries.isEmpty() || (session.notes && !session.notes->isEmpty());
}

std::optional<QString> latestTarget(const QString& root)
{
    // The link as written: a resolved path would hide a "../x" planted in a
    // cloned project.
    const std::optional<QString> destination = FileSystem::readLink(root + u'/' + latestName);
    if (!destination || !isBareName(*destination))
        return std::nullopt;
    const QString folder = root + u'/' + *destination;
    if (!FileSystem::isRealFolder(folder))
        return std::nullopt;
    return folder;
}

void pointLatest(const QString& folder)
{
    const QString root = parentOf(folder);
    const QString link = root + u'/' + latestName;
    // Most writes go to the folder "latest" names already.
    if (FileSystem::readLink(link) == nameOf(folder))
        return;
    // Only ever a link: a file or folder the user named "latest" stays.
    if (FileSystem::replaceSymlink(link, nameOf(folder)))
        (void)FileSystem::syncFolder(root);
}

std::optional<SessionStore::Last> newestSession(const QString& root)
{
    const QStringList names
        = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    std::optional<SessionStore::Last> best;
    for (const QString& name : names) {
        if (name == latestName)
            continue;
        const QString folder = root + u'/' + name;
        // A link is no session folder of this root, even when it leads to one.
        if (!FileSystem::isRealFolder(folder))
            continue;
        std::optional<Session> session = Session::load(folder);
        if (!session)
            continue;
        if (!best || session->lastActivity() > best->session.lastActivity())
            best = SessionStore::Last{folder, std::move(*session)};
    }
    return best;
}

void relinkLatest(const QString& root)
{
    const QString link = root + u'/' + latestName;
    if (const std::optional<SessionStore::Last> newest = newestSession(root))
        pointLatest(newest->dir);
    else if (FileSystem::isSymlink(link) && FileSystem::removeSymlink(link))
        (void)FileSystem::syncFolder(root);
}

// The folder every write under a sessions root must stay inside, judged on
// the real path of every folder on the way: for a project's .screenshots the
// project the user chose (a .screenshots linked out of it must not carry
// their screens elsewhere), for any other root the root itself.
QString ownerOfRoot(const QString& root)
{
    return SessionFolders::nameOf(root) == u".screenshots" ? SessionFolders::parentOf(root) : root;
}

QString ownerOfSession(const QString& folder)
{
    return ownerOfRoot(SessionFolders::parentOf(folder));
}

} // namespace SessionFolders

using namespace SessionFolders;

// ---- The store

SessionStore::SessionStore(Preferences& prefs, Clock& clock, const Trash& trash, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_clock(clock)
    , m_trash(trash)
{
}

SessionStore::~SessionStore() = default;

void SessionStore::setSeriesCounter(std::function<void(const QDateTime&)> count)
{
    m_countSeries = std::move(count);
}

std::optional<Session> SessionStore::current() const
{
    return m_current;
}

QString SessionStore::currentDirectory() const
{
    return m_currentDir;
}

QDateTime SessionStore::stamp() const
{
    // Whole seconds, as session.json keeps them, so the session in memory
    // equals the one read back.
    return QDateTime::fromSecsSinceEpoch(m_clock.now().toSecsSinceEpoch(), Qt::UTC);
}

bool SessionStore::isFresh(const Session& session) const
{
    const qint64 idle = m_clock.now().toMSecsSinceEpoch() - session.lastActivity().toMSecsSinceEpoch();
    return idle < idleLimitSeconds * 1000;
}

bool SessionStore::isCurrentFolder(const QString& folder) const
{
    return !m_currentDir.isEmpty() && standardized(m_currentDir) == standardized(folder);
}

void SessionStore::setCurrent(const std::optional<Session>& session, const QString& folder)
{
    const QString dir = session ? folder : QString();
    if (session == m_current && dir == m_currentDir)
        return;
    m_current = session;
    m_currentDir = dir;
    emit currentChanged();
}

std::expected<void, SessionStore::Error> SessionStore::prepareRoot(const QString& root)
{
    const bool existed = LocalFile::exists(root);
    // Making the path never creates anything behind a link: only the last
    // name can be one, and makePath makes nothing inside an existing item.
    if (const FileSystem::Result made = FileSystem::makePath(root); !made)
        return std::unexpected(error(Kind::rootNotMade, root, made.error()));
    if (!LocalFile::writesInside(ownerOfRoot(root), root))
        return std::unexpected(error(Kind::linkedOutside, root));
    if (!existed)
        (void)FileSystem::syncFolder(parentOf(root));
    if (nameOf(root) == u".screenshots")
        SkillWriter::ignoreOwnFolder(root);
    return {};
}

void SessionStore::sweepLeftovers(const QString& folder) const
{
    const QDateTime cutoff = m_clock.now().addSecs(-leftoverAgeSeconds);
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral(".*"), QStringLiteral("session.json.*"), QStringLiteral("session.md.*")},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        const QString path = folder + u'/' + name;
        const bool ours = FileSystem::isSymlink(path)
                              ? isLatestLeftover(name)
                              : (FileSystem::isTemporaryName(name) || isSessionFileLeftover(name))
                                    && QFileInfo(path).isFile();
        if (!ours)
            continue;
        if (const std::optional<QDateTime> changed = FileSystem::modified(path); changed && *changed < cutoff)
            (void)FileSystem::removeTree(path);
    }
}

std::expected<SessionStore::Chosen, SessionStore::Error> SessionStore::create(const QString& root)
{
    const QDateTime now = stamp();
    const QString base = QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmm"));
    // Far more than one minute can make; past it something else fills the root.
    constexpr int attempts = 10'000;
    for (int n = 1; n <= attempts; ++n) {
        const QString name = n == 1 ? base : base + u'-' + QString::number(n);
        const QString folder = root + u'/' + name;
        // Anything of that name, a stray file or a dangling link included,
        // belongs to someone else.
        if (LocalFile::exists(folder))
            continue;
        if (const FileSystem::Result made = FileSystem::makeFolder(folder); !made) {
            if (made.error() == std::errc::file_exists)
                continue; // made meanwhile by another hand: never share it
            return std::unexpected(error(Kind::folderNotMade, folder, made.error()));
        }
        // The folder's name must outlast a power loss as surely as the
        // images about to go into it.
        (void)FileSystem::syncFolder(root);
        Session session;
        session.id = name;
        session.createdAt = now;
        if (m_prefs.mode() == AppMode::build && !m_prefs.sendsToChat()) {
            if (const std::optional<QString> project = m_prefs.projectURL())
                session.project = nameOf(*project);
        }
        logInfo(QStringLiteral("session: started %1 in %2").arg(name, Log::shortPath(root)));
        return Chosen{std::move(session), folder};
    }
    return std::unexpected(error(Kind::folderNotMade, root + u'/' + base, QStringLiteral("every name is taken")));
}

void SessionStore::countRead(const QString& folder)
{
    if (!m_countSeries)
        return;
    const QString counted = folder + QStringLiteral("/.counted");
    if (LocalFile::exists(counted))
        return;
    const QDateTime now = m_clock.now();
    const std::optional<QDateTime> readAt = FileSystem::modified(folder + QStringLiteral("/.read"));
    // A mark dated in the future counts today.
    m_countSeries(readAt ? std::min(now, *readAt) : now);
    (void)FileSystem::writeFile(counted, {});
}

std::expected<SessionStore::Chosen, SessionStore::Error> SessionStore::sessionForNextShot(const QString& root)
{
    if (const auto prepared = prepareRoot(root); !prepared)
        return std::unexpected(prepared.error());

    // A folder removed meanwhile (by the user, or by the cleanup) ends its
    // session; writing on as if it were there would fail every shot.
    if (m_current && !FileSystem::isRealFolder(m_currentDir))
        setCurrent(std::nullopt, {});
    const bool currentHere = m_current && parentOf(m_currentDir) == standardized(root);

    if (m_prefs.mode() == AppMode::review) {
        // A draft has no idle limit and no read test.
        if (currentHere)
            return Chosen{*m_current, m_currentDir};
        if (const std::optional<QString> latest = latestTarget(root)) {
            if (std::optional<Session> draft = Session::load(*latest))
                return Chosen{std::move(*draft), *latest};
        }
        return create(root);
    }

    if (currentHere) {
        if (isFresh(*m_current)) {
            if (!ReadMark::isRead(m_currentDir))
                return Chosen{*m_current, m_currentDir};
            logInfo(QStringLiteral("session: %1 was read by the agent — starting a new one").arg(m_current->id));
            countRead(m_currentDir);
        } else if (ReadMark::isRead(m_currentDir)) {
            // Read and then left idle: still one read series.
            countRead(m_currentDir);
        }
    }
    if (m_forceNew)
        return create(root);

    if (const std::optional<QString> latest = latestTarget(root)) {
        const std::optional<Session> session = Session::load(*latest);
        const bool read = ReadMark::isRead(*latest);
        if (session && isFresh(*session) && !read) {
            logInfo(QStringLiteral("session: resuming %1").arg(session->id));
            return Chosen{*session, *latest};
        }
        if (read)
            countRead(*latest);
    }
    return create(root);
}

void SessionStore::rememberLast(const QString& folder)
{
    // Unchanged on most shots; the settings file is rewritten (and synced)
    // on every set, so an equal value is not set again.
    if (m_prefs.mode() != AppMode::review && m_prefs.lastSessionPath() != folder)
        m_prefs.setLastSessionPath(folder);
}

std::expected<void, SessionStore::Error> SessionStore::write(const Session& session, const QString& folder)
{
    const QString jsonPath = folder + u'/' + sessionFile;
    const QString markdownPath = folder + u'/' + markdownFile;
    const std::expected<QByteArray, JsonWriter::Error> json = session.encoded();
    if (!json)
        return std::unexpected(error(Kind::notEncoded, jsonPath));
    // A link planted in a copied folder, or a folder on the way leading
    // elsewhere, must not carry the write out of the project.
    const QString owner = ownerOfSession(folder);
    for (const QString& path : {jsonPath, markdownPath}) {
        if (!LocalFile::writesInside(owner, path))
            return std::unexpected(error(Kind::linkedOutside, path));
    }
    sweepLeftovers(folder);
    sweepLeftovers(parentOf(folder));

    // Both files are whole on the disk before either takes its name, so the
    // usual failures (a full disk, no permission) change nothing.
    const std::expected<QString, std::error_code> stagedJson = FileSystem::writeTemporary(jsonPath, *json);
    if (!stagedJson)
        return std::unexpected(error(Kind::sessionNotWritten, jsonPath, stagedJson.error()));
    const std::expected<QString, std::error_code> stagedMarkdown =
        FileSystem::writeTemporary(markdownPath, SessionFormat::render(session).toUtf8());
    if (!stagedMarkdown) {
        (void)FileSystem::removeTree(*stagedJson);
        return std::unexpected(error(Kind::markdownNotWritten, markdownPath, stagedMarkdown.error()));
    }
    // What session.json said before, put back should session.md refuse its
    // new name: a failed write leaves the record as it was.
    const bool hadRecord = LocalFile::exists(jsonPath);
    const std::optional<QByteArray> before = hadRecord ? LocalFile::read(jsonPath, recordLimit) : std::nullopt;
    if (const FileSystem::Result published = FileSystem::publish(*stagedJson, jsonPath); !published) {
        (void)FileSystem::removeTree(*stagedJson);
        (void)FileSystem::removeTree(*stagedMarkdown);
        return std::unexpected(error(Kind::sessionNotWritten, jsonPath, published.error()));
    }
    if (const FileSystem::Result published = FileSystem::publish(*stagedMarkdown, markdownPath); !published) {
        (void)FileSystem::removeTree(*stagedMarkdown);
        if (before)
            (void)FileSystem::replaceFile(jsonPath, *before);
        else if (!hadRecord)
            (void)FileSystem::removeTree(jsonPath);
        return std::unexpected(error(Kind::markdownNotWritten, markdownPath, published.error()));
    }
    // The new names last; a folder that cannot be flushed leaves them in
    // place all the same.
    (void)FileSystem::syncFolder(folder);
    // A shot being saved into the folder goes on from this record.
    for (Reservation& shot : m_shots) {
        if (standardized(shot.folder) == standardized(folder))
            shot.session = session;
    }
    return {};
}

std::optional<SessionStore::Last> SessionStore::sessionHere()
{
    const QString root = m_prefs.sessionsRoot();
    if (const std::optional<QString> latest = latestTarget(root)) {
        if (std::optional<Session> session = Session::load(*latest)) {
            // An empty session here is the answer; no other folder stands in.
            if (!hasContent(*session))
                return std::nullopt;
            return Last{*latest, std::move(*session)};
        }
    }
    std::optional<Last> newest = newestSession(root);
    if (!newest)
        return std::nullopt;
    pointLatest(newest->dir);
    logInfo(QStringLiteral("session: latest pointed at a missing folder — relinked to %1").arg(nameOf(newest->dir)));
    if (!hasContent(newest->session))
        return std::nullopt;
    return newest;
}

std::optional<SessionStore::Last> SessionStore::lastSession() const
{
    QString folder = m_prefs.lastSessionPath();
    if (folder.isEmpty()) {
        const std::optional<QString> latest = latestTarget(m_prefs.sessionsRoot());
        if (!latest)
            return std::nullopt;
        folder = *latest;
    }
    std::optional<Session> session = Session::load(folder);
    if (!session || !hasContent(*session))
        return std::nullopt;
    return Last{folder, std::move(*session)};
}

} // namespace tolvan
