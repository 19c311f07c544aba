// Accepting an inbox item into a coding project: the dated folder the
// coding agent reads, opened by an honest line on who sent it.
#include "inbox/FeedbackInbox.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "exchange/Identity.h"
#include "foundation/Encodings.h"
#include "foundation/JsonNode.h"
#include "foundation/JsonWriter.h"
#include "foundation/LocalFile.h"
#include "foundation/StoreFile.h"
#include "foundation/UtcDate.h"
#include "inbox/BoardStore.h"
#include "platform/FileSystem.h"
#include "session/RecordJson.h"
#include "session/SessionStore.h"
#include "session/SkillWriter.h"
#include "stats/StatsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan {

namespace {

// A feedback.md larger than any package may carry is not read whole.
constexpr qint64 feedbackCap = 64 * 1024 * 1024;

QString roleText(ReviewerRole role)
{
    switch (role) {
    case ReviewerRole::client: return QStringLiteral("client (the person the work is for)");
    case ReviewerRole::tester: return QStringLiteral("QA tester");
    case ReviewerRole::designer: return QStringLiteral("designer");
    case ReviewerRole::productManager: return QStringLiteral("product manager");
    case ReviewerRole::user: return QStringLiteral("end user");
    case ReviewerRole::developer: return QStringLiteral("developer");
    case ReviewerRole::other: return QStringLiteral("other");
    }
    return {};
}

QString keyFingerprint(const FeedbackPackage::Manifest& manifest)
{
    if (!manifest.from.signKey)
        return {};
    const std::optional<QByteArray> key = fromBase64url(*manifest.from.signKey);
    return key ? Identity::fingerprint(*key) : QString();
}

QString failed(const QString& what, const std::error_code& error)
{
    return what.arg(Log::errorText(error));
}

// What an accept writes into the project is the maker's alone, as the
// package's own files are, whatever the umask: a reviewer's text and
// pictures can hold what others on this computer must not read. The file
// is written whole before it takes its name, and its folder is flushed.
FileSystem::Result replacePrivately(const QString& path, const QByteArray& bytes)
{
    if (const std::error_code error = StoreFile::replace(path, bytes))
        return std::unexpected(error);
    return FileSystem::syncFolder(QFileInfo(path).absolutePath());
}

void makePrivate(const QString& path, mode_t mode)
{
    (void)::chmod(QFile::encodeName(path).constData(), mode);
}

// The project's folder of accepted edits, by the item's kind.
QString baseFolderName(bool userFeedback)
{
    return userFeedback ? QStringLiteral(".userfeedback") : QStringLiteral(".feedback");
}

// The inbox's own files in a package folder, taken out of the accepted copy.
const QString acceptingName = QStringLiteral("accepting.json");
const QStringList ownFiles{QStringLiteral("inbox.json"), QStringLiteral("reply.json"), acceptingName};
constexpr qint64 acceptingCap = 64 * 1024;

FileSystem::Result writeRecord(const QString& path, const QJsonObject& record)
{
    const auto bytes = JsonWriter::write(record, {JsonWriter::Layout::pretty});
    if (!bytes)
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return replacePrivately(path, *bytes);
}

bool lookable(const QByteArray& path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(path.constData(), R_OK | X_OK) == 0;
}

// Whether a stopped accept's project can be looked into now. One on a
// drive not mounted, moved away or closed to this user cannot, and its
// accept waits: the folder it made may be whole there. An empty folder
// where the project was, without the folder of accepted edits the accept
// made in it, is taken for a mount point whose drive is gone.
bool projectReadable(const QString& project, const QString& base)
{
    if (!lookable(QFile::encodeName(project)))
        return false;
    struct stat info {};
    if (::lstat(QFile::encodeName(base).constData(), &info) == 0)
        return !S_ISDIR(info.st_mode) || lookable(QFile::encodeName(base));
    if (errno != ENOENT)
        return false;
    return !QDir(project).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

StatsStore& FeedbackInbox::stats() const
{
    return m_services.stats ? *m_services.stats : StatsStore::shared();
}

QString FeedbackInbox::acceptName(const FeedbackPackage::Manifest& manifest)
{
    QString name = QLocale::c().toString(manifest.createdAt.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmm"));
    QString slug;
    for (const QChar c : manifest.from.name.toLower())
        if (c.unicode() < 128 && c.isLetterOrNumber())
            slug += c;
    if (!slug.isEmpty())
        name += u'_' + slug;
    return name;
}

std::expected<QString, QString> FeedbackInbox::accept(const Item& item, const QString& project)
{
    // An earlier accept of the item stopped midway and waits for its
    // project: it is finished or taken back before anything else, so that
    // its edit is never in a project twice nor counted twice.
    if (LocalFile::exists(acceptingFile(item.id())))
        if (const std::optional<Accepting> stopped = readAccepting(item)) {
            switch (resumeAccept(item, *stopped)) {
            case Resumed::finished:
                if (QDir::cleanPath(stopped->project) == QDir::cleanPath(project))
                    return stopped->folder;
                return std::unexpected(
                    QCoreApplication::translate("FeedbackInbox",
                                                "These edits were accepted into %1 before Tolvan stopped; they are there.")
                        .arg(stopped->project));
            case Resumed::waiting:
                return std::unexpected(
                    QCoreApplication::translate(
                        "FeedbackInbox",
                        "An accept of these edits into %1 stopped midway, and that folder cannot be read now. Connect "
                        "it again and accept once more, or decline the edits.")
                        .arg(stopped->project));
            case Resumed::offeredAgain: break;
            }
        }
    const bool userFeedback = item.userFeedback.value_or(false);
    const QString baseName = baseFolderName(userFeedback);
    const QString base = project + u'/' + baseName;

    // The folder of accepted edits must lie in the project: one linked
    // elsewhere (planted in a cloned repository) would carry the files out.
    if (!FileSystem::isRealFolder(project)) {
        if (const auto made = FileSystem::makePath(project); !made)
            return std::unexpected(failed(
                QCoreApplication::translate("FeedbackInbox", "The folder for accepted edits could not be made: %1"),
                made.error()));
    }
    if (!LocalFile::writesInside(project, base))
        return std::unexpected(QCoreApplication::translate(
            "FeedbackInbox", "The project's %1 folder is a link leading out of the project; nothing was written.")
                                   .arg(baseName));
    const bool newBase = !LocalFile::exists(base);
    if (const auto made = FileSystem::makePath(base); !made)
        return std::unexpected(failed(
            QCoreApplication::translate("FeedbackInbox", "The folder for accepted edits could not be made: %1"),
            made.error()));
    SkillWriter::ignoreOwnFolder(base);
    // A folder the maker made, or an older version did, keeps its mode.
    if (newBase) {
        makePrivate(base, 0700);
        makePrivate(base + QStringLiteral("/.gitignore"), 0600);
    }

    const QString stem = acceptName(item.manifest);
    QString name = stem;
    for (int counter = 2; LocalFile::exists(base + u'/' + name); ++counter)
        name += u'-' + QString::number(counter);
    const QString target = base + u'/' + name;

    // Written before anything goes into the project: a stop from here on is
    // finished, or taken back, at the next start.
    const Accepting accepting{project, target, stats().totals(StatsStore::Period::all).edits};
    const QString acceptingPath = acceptingFile(item.id());
    const QJsonObject journal{{"editsBefore", accepting.editsBefore}, {"folder", target}, {"project", project}};
    if (const auto written = writeRecord(acceptingPath, journal); !written)
        return std::unexpected(failed(
            QCoreApplication::translate("FeedbackInbox", "The edits could not be made ready to accept: %1"),
            written.error()));
    if (const auto copied = FileSystem::copyTree(folder(item.id()), target); !copied) {
        (void)FileSystem::removeTree(acceptingPath);
        return std::unexpected(failed(
            QCoreApplication::translate("FeedbackInbox", "The edits could not be copied into the project: %1"),
            copied.error()));
    }
    // From here a failure takes the new folder away again, so that nothing
    // half made is counted or read by the agent, and a retry starts clean.
    auto undo = [&](const QString& error) {
        (void)FileSystem::removeTree(target);
        (void)FileSystem::syncFolder(base);
        (void)FileSystem::removeTree(acceptingPath);
        Log::write(Log::Level::error, Log::Category::output, QStringLiteral("inbox: accept failed: ") + error);
        return std::unexpected(error);
    };
    for (const QString& own : ownFiles)
        (void)FileSystem::removeTree(target + u'/' + own);

    const QString feedbackPath = target + QStringLiteral("/feedback.md");
    if (LocalFile::exists(feedbackPath)) {
        const std::optional<QByteArray> bytes = LocalFile::read(feedbackPath, feedbackCap);
        if (!bytes)
            return undo(
                QCoreApplication::translate("FeedbackInbox", "The feedback text of the edits could not be read."));
        // Lossy on purpose: one bad byte must not let the text past the
        // cleaning or the sender line.
        QSet<QString> files;
        for (const auto& file : item.manifest.files)
            files.insert(file.name);
        QString text = sanitized(QString::fromUtf8(*bytes), files);
        if (!userFeedback) {
            const QString key = keyFingerprint(item.manifest);
            QString line = item.verified
                ? QStringLiteral("Verified sender (invite matched) · key ") + key
                : QStringLiteral("Unverified sender: no invite of this computer matched · key ") + key;
            if (item.verified) {
                const Person who = person(item);
                if (who.name != item.manifest.from.name || who.role) {
                    line += QStringLiteral("\nSender as the maker knows them: ") + who.name;
                    if (who.role)
                        line += QStringLiteral(" — ") + roleText(*who.role);
                }
            }
            text = line + QStringLiteral("\n\n") + text;
        }
        if (const auto written = replacePrivately(feedbackPath, text.toUtf8()); !written)
            return undo(failed(
            QCoreApplication::translate("FeedbackInbox", "feedback.md could not be written: %1"), written.error()));
    }

    QJsonObject record{{"acceptedAt", UtcDate::format(QDateTime::currentDateTimeUtc())},
                       {"manifest", item.manifest.toJson()},
                       {"verified", item.verified}};
    const auto json = JsonWriter::write(record, {JsonWriter::Layout::pretty});
    if (!json)
        return undo(QCoreApplication::translate("FeedbackInbox", "feedback.json could not be written: %1")
                        .arg(json.error().message()));
    if (const auto written = replacePrivately(target + QStringLiteral("/feedback.json"), *json); !written)
        return undo(failed(
            QCoreApplication::translate("FeedbackInbox", "feedback.json could not be written: %1"), written.error()));

    finishAccept(item, accepting);
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("inbox: package accepted into ") + Log::shortPath(project));
    return target;
}

void FeedbackInbox::finishAccept(const Item& item, const Accepting& accepting)
{
    const bool userFeedback = item.userFeedback.value_or(false);
    // Only a regular link is replaced: a file or folder named "latest" stays.
    SessionFolders::pointLatest(accepting.folder);
    SkillWriter::ignoreFeedback(accepting.project, QFileInfo(QFileInfo(accepting.folder).path()).fileName());
    if (userFeedback)
        preferences().setUserFeedbackProject(accepting.project);
    else if (!accepting.counted.value_or(stats().totals(StatsStore::Period::all).edits > accepting.editsBefore))
        // Nothing else counts edits between an accept and the start that
        // finishes it: more than before means this one was counted.
        stats().addEdits(1);

    // The card learns its folder before the item leaves the inbox: never a
    // card left "received" for an edit already in the project, whose
    // ".status" nobody would follow.
    if (!userFeedback) {
        const std::optional<BoardStore::Card> card = board().card(item.id());
        if (card && (card->state != EditState::accepted || card->folder != accepting.folder))
            board().accepted(item.id(), accepting.folder, accepting.project);
    }
    remember(item.id());
    // The package goes with its "accepting.json": the accept is done.
    drop(item);
}

FeedbackInbox::Resumed FeedbackInbox::resumeAccept(const Item& item, const Accepting& accepting)
{
    const QString base = QFileInfo(accepting.folder).path();
    if (!projectReadable(accepting.project, base)) {
        keepWaiting(item, accepting);
        return Resumed::waiting;
    }
    // The record leads only where the accept itself writes: a folder of
    // accepted edits that is a link out of the project (or a record written
    // by hand) never has a folder elsewhere finished or taken away.
    if (!LocalFile::writesInside(accepting.project, accepting.folder)) {
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("inbox: a stopped accept's record leads out of its project; nothing there was "
                                  "touched, and the edits are offered again"));
        forgetAccepting(item);
        return Resumed::offeredAgain;
    }
    if (recordNames(accepting.folder, item.id())) {
        Accepting now = accepting;
        if (accepting.counted == false) {
            // Not counted when the project went: counted once from here,
            // where the total the record holds is this start's own.
            now.editsBefore = stats().totals(StatsStore::Period::all).edits;
            now.counted.reset();
            const QJsonObject record{
                {"editsBefore", now.editsBefore}, {"folder", now.folder}, {"project", now.project}};
            if (const auto written = writeRecord(acceptingFile(item.id()), record); !written) {
                Log::write(Log::Level::error, Log::Category::output,
                           QStringLiteral("inbox: a stopped accept waits, its record could not be written: ")
                               + Log::errorText(written.error()));
                return Resumed::waiting;
            }
        }
        finishAccept(item, now);
        Log::write(Log::Level::info, Log::Category::output,
                   QStringLiteral("inbox: an accept that had stopped midway was finished"));
        return Resumed::finished;
    }
    // Stopped before feedback.json was written: the folder may lack files,
    // or hold the sender's text uncleaned and without its sender line. It
    // goes, as a failed accept's folder goes, and the package is offered
    // again; a new accept then takes the folder's name afresh. Only a
    // folder the accept made goes: another edit's accepted folder, or the
    // maker's own files, stay whatever a record says.
    if (!madeByAccept(item, accepting.folder)) {
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("inbox: a stopped accept's record names a folder the accept did not make; it was "
                                  "left as it is, and the edits are offered again"));
        forgetAccepting(item);
        return Resumed::offeredAgain;
    }
    if (const auto removed = FileSystem::removeTree(accepting.folder); !removed) {
        // Kept for the next start: without the record a new accept would
        // make a second folder beside this one.
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("inbox: a stopped accept's folder could not be taken back: ")
                       + Log::errorText(removed.error()));
        return Resumed::waiting;
    }
    (void)FileSystem::syncFolder(base);
    forgetAccepting(item);
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("inbox: an accept that had stopped before its folder was whole was taken back"));
    return Resumed::offeredAgain;
}

void FeedbackInbox::keepWaiting(const Item& item, const Accepting& accepting)
{
    if (!accepting.counted) {
        // Decided now, while nothing else has counted since the stop.
        const bool counted = stats().totals(StatsStore::Period::all).edits > accepting.editsBefore;
        const QJsonObject record{{"counted", counted},
                                 {"editsBefore", accepting.editsBefore},
                                 {"folder", accepting.folder},
                                 {"project", accepting.project}};
        if (const auto written = writeRecord(acceptingFile(item.id()), record); !written)
            Log::write(Log::Level::error, Log::Category::output,
                       QStringLiteral("inbox: a stopped accept's record could not be kept: ")
                           + Log::errorText(written.error()));
    }
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("inbox: a stopped accept waits for its project, which cannot be read now: ")
                   + Log::shortPath(accepting.project));
}

void FeedbackInbox::forgetAccepting(const Item& item)
{
    if (const auto removed = FileSystem::removeTree(acceptingFile(item.id())); !removed)
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("inbox: a stopped accept's record could not be removed: ")
                       + Log::errorText(removed.error()));
}

bool FeedbackInbox::madeByAccept(const Item& item, const QString& target) const
{
    if (!LocalFile::exists(target))
        return true;
    if (!FileSystem::isRealFolder(target))
        return false;
    const QDir package(folder(item.id()));
    const QDir made(target);
    QDirIterator entries(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (FileSystem::isTemporaryName(entry.fileName()) && entry.isFile() && !entry.isSymLink())
            continue;
        const QFileInfo source(package.filePath(made.relativeFilePath(path)));
        const bool sameKind = entry.isSymLink()
            ? source.isSymLink()
            : !source.isSymLink() && source.exists() && entry.isDir() == source.isDir()
                && entry.isFile() == source.isFile();
        if (!sameKind)
            return false;
    }
    return true;
}

QString FeedbackInbox::acceptingFile(const QString& id) const
{
    return folder(id) + u'/' + acceptingName;
}

std::optional<FeedbackInbox::Accepting> FeedbackInbox::readAccepting(const Item& item) const
{
    const auto bytes = LocalFile::read(acceptingFile(item.id()), acceptingCap);
    if (!bytes)
        return std::nullopt;
    const auto unreadable = [] {
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("inbox: a stopped accept's record could not be read; the edits are offered again"));
        return std::nullopt;
    };
    const auto json = JsonNode::parse(*bytes);
    if (!json || json->type != JsonNode::Type::object)
        return unreadable();
    RecordJson record(*json);
    Accepting accepting;
    accepting.project = record.string(QLatin1StringView("project"));
    accepting.folder = record.string(QLatin1StringView("folder"));
    accepting.editsBefore = record.integer(QLatin1StringView("editsBefore"));
    accepting.counted = record.optionalBoolean(QLatin1StringView("counted"));
    // Only a folder right inside the project's folder of accepted edits is
    // ever finished or taken away.
    const QFileInfo folder(accepting.folder);
    const QString base = baseFolderName(item.userFeedback.value_or(false));
    const QString name = folder.fileName();
    if (!record.ok() || accepting.project.isEmpty()
        || accepting.folder != accepting.project + u'/' + base + u'/' + name || name.isEmpty()
        || name == u"." || name == u".." || name == u"latest")
        return unreadable();
    return accepting;
}

} // namespace tolvan
