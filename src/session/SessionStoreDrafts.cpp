// Review drafts (carried, archived, cleared, pruned) and moving a session
// into another project.
#include "session/SessionStore.h"

#include "core/AppMode.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "foundation/LocalFile.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "platform/XdgPaths.h"
#include "session/SkillWriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tolvan {
namespace {

using namespace SessionFolders;
using Kind = SessionStore::Error::Kind;

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

QString noneDrafts()
{
    return XdgPaths::supportDir() + QStringLiteral("/Review/Drafts/none");
}

QString sentFolder()
{
    return XdgPaths::supportDir() + QStringLiteral("/Review/Sent");
}

// Moves `folder` into `root` under its own name, or that name followed by
// "-2", "-3" … when taken. Returns the new path.
std::expected<QString, std::error_code> moveUnderFreeName(const QString& folder, const QString& root)
{
    const QString name = nameOf(folder);
    for (int n = 1; n <= 10'000; ++n) {
        const QString target = root + u'/' + (n == 1 ? name : name + u'-' + QString::number(n));
        if (LocalFile::exists(target))
            continue;
        const FileSystem::Result moved = FileSystem::move(folder, target);
        if (moved)
            return target;
        if (moved.error() != std::errc::file_exists)
            return std::unexpected(moved.error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

} // namespace

std::optional<QString> SessionStore::recipientDrafts() const
{
    // Earlier shots may be carried right after an invite is accepted, which
    // can happen in either mode: ask for the recipient, not the mode's root.
    const std::optional<QString> inviteId = m_prefs.currentInviteId();
    if (!inviteId)
        return std::nullopt;
    return XdgPaths::supportDir() + QStringLiteral("/Review/Drafts/") + *inviteId;
}

std::optional<SessionStore::Waiting> SessionStore::unaddressed() const
{
    const std::optional<QString> draft = latestTarget(noneDrafts());
    if (!draft)
        return std::nullopt;
    const std::optional<Session> session = Session::load(*draft);
    if (!session || !hasContent(*session))
        return std::nullopt;
    Waiting waiting;
    for (const SessionEntry& entry : session->entries) {
        if (entry.isOverview())
            continue;
        ++waiting.shots;
        if (entry.note && !entry.note->isEmpty())
            ++waiting.notes;
    }
    waiting.notes += session->notes ? session->notes->size() : 0;
    return waiting;
}

std::expected<qint64, SessionStore::Error> SessionStore::carryUnaddressed()
{
    const std::optional<QString> destinationRoot = recipientDrafts();
    if (!destinationRoot)
        return 0;
    const std::optional<QString> sourceDir = latestTarget(noneDrafts());
    if (!sourceDir)
        return 0;
    const std::optional<Session> source = Session::load(*sourceDir);
    if (!source || !hasContent(*source))
        return 0;

    if (const auto prepared = prepareRoot(*destinationRoot); !prepared)
        return std::unexpected(prepared.error());
    std::optional<Chosen> destination;
    if (const std::optional<QString> latest = latestTarget(*destinationRoot)) {
        if (std::optional<Session> draft = loadForWriting(*latest))
            destination = Chosen{std::move(*draft), *latest};
    }
    const bool madeHere = !destination;
    if (madeHere) {
        std::expected<Chosen, Error> made = create(*destinationRoot);
        if (!made)
            return std::unexpected(made.error());
        destination = std::move(*made);
    }
    Session& session = destination->session;
    const QString& folder = destination->folder;

    // A failure leaves the recipient's draft as it was: no stray copies, no
    // empty folder made for nothing.
    QStringList copies;
    const auto undo = [&] {
        if (madeHere) {
            (void)FileSystem::removeTree(folder);
            return;
        }
        for (const QString& copy : copies)
            (void)FileSystem::removeTree(copy);
    };

    // Past every number the draft holds, a shot being saved into it included.
    const std::expected<qint64, Error> next = nextFree(session, folder);
    if (!next) {
        undo();
        return std::unexpected(next.error());
    }
    const qint64 base = *next - 1;
    for (const SessionEntry& entry : source->entries) {
        SessionEntry carried = entry;
        carried.index += base;
        carried.file = SessionEntry::fileName(carried.index, QFileInfo(entry.file).suffix());
        if (carried.isOverview() && carried.covers) {
            for (qint64& covered : *carried.covers)
                covered += base;
        }
        const QString from = *sourceDir + u'/' + entry.file;
        const QString to = folder + u'/' + carried.file;
        if (!isBareName(entry.file)) {
            undo();
            return std::unexpected(Error{Kind::imageNotCopied, from, QStringLiteral("not a file of the draft")});
        }
        if (const FileSystem::Result copied = FileSystem::copyFile(from, to); !copied) {
            undo();
            return std::unexpected(Error{Kind::imageNotCopied, from, QString::fromStdString(copied.error().message())});
        }
        copies.append(to);
        session.entries.append(carried);
    }
    if (source->notes && !source->notes->isEmpty()) {
        const qint64 noteBase = session.lastNoteNumber();
        QList<TextNote> notes = session.notes.value_or(QList<TextNote>{});
        for (TextNote note : *source->notes) {
            note.number += noteBase;
            note.afterImage += base;
            notes.append(note);
        }
        session.notes = notes;
    }
    // The copies' names are on the disk before the record names them, and
    // the record before the draft they came from goes.
    (void)FileSystem::syncFolder(folder);
    if (const auto written = write(session, folder); !written) {
        // A failed write leaves the record as it was: only the copies go.
        undo();
        return std::unexpected(written.error());
    }
    pointLatest(folder);

    // Only the draft just carried: another folder in "none" is not ours to
    // drop.
    if (const FileSystem::Result removed = FileSystem::removeTree(*sourceDir); !removed)
        return std::unexpected(
            Error{Kind::draftNotRemoved, *sourceDir, QString::fromStdString(removed.error().message())});
    relinkLatest(noneDrafts());
    if (isCurrentFolder(*sourceDir))
        setCurrent(std::nullopt, {});
    emit changed();

    const qint64 shots = std::count_if(source->entries.cbegin(), source->entries.cend(),
                                       [](const SessionEntry& entry) { return !entry.isOverview(); });
    logInfo(QStringLiteral("review: %1 earlier shot(s) added to the recipient's draft").arg(shots));
    return shots;
}

std::optional<QString> SessionStore::archiveDraft(const QString& folder)
{
    const QString sent = sentFolder();
    (void)FileSystem::makePath(sent);
    std::optional<QString> archive;
    if (const std::expected<QString, std::error_code> moved = moveUnderFreeName(folder, sent); !moved) {
        logError(QStringLiteral("draft not archived: ") + Log::errorText(moved.error()));
    } else {
        archive = *moved;
        // Archives live from the day they were sent, not from the day their
        // content last changed, which may be weeks earlier.
        (void)FileSystem::setModified(*archive, m_clock.now());
    }
    forgetDraft(folder);
    pruneSent();
    return archive;
}

std::optional<QString> SessionStore::archiveSent(const QString& folder, const QList<qint64>& indices,
                                                const QList<qint64>& notes)
{
    const std::optional<Session> whole = loadForWriting(folder);
    if (!whole)
        return archiveDraft(folder);
    Session sent = *whole;
    Session later = *whole;
    sent.entries.clear();
    later.entries.clear();
    for (const SessionEntry& entry : whole->entries)
        (indices.contains(entry.index) ? sent.entries : later.entries).append(entry);
    QList<TextNote> sentNotes;
    QList<TextNote> laterNotes;
    for (const TextNote& note : whole->notes.value_or(QList<TextNote>{}))
        (notes.contains(note.number) ? sentNotes : laterNotes).append(note);
    if (later.entries.isEmpty() && laterNotes.isEmpty())
        return archiveDraft(folder);
    sent.notes = sentNotes.isEmpty() ? std::nullopt : std::optional(sentNotes);
    later.notes = laterNotes.isEmpty() ? std::nullopt : std::optional(laterNotes);

    // The archive is made beside the draft's other archives as a copy of what
    // went; the draft loses those only once the archive is whole.
    const QString root = sentFolder();
    (void)FileSystem::makePath(root);
    QString archive;
    for (int n = 1; n <= 10'000 && archive.isEmpty(); ++n) {
        const QString target = root + u'/' + (n == 1 ? nameOf(folder) : nameOf(folder) + u'-' + QString::number(n));
        if (!LocalFile::exists(target) && FileSystem::makePath(target))
            archive = target;
    }
    const auto fail = [&](const QString& why) -> std::optional<QString> {
        logError(QStringLiteral("draft not archived: ") + why);
        if (!archive.isEmpty())
            (void)FileSystem::removeTree(archive);
        return std::nullopt;
    };
    if (archive.isEmpty())
        return fail(QStringLiteral("no free folder in ") + root);
    for (const SessionEntry& entry : sent.entries) {
        if (!isBareName(entry.file))
            return fail(QStringLiteral("not a file of the draft: ") + entry.file);
        if (const FileSystem::Result copied = FileSystem::copyFile(folder + u'/' + entry.file, archive + u'/' + entry.file);
            !copied)
            return fail(Log::errorText(copied.error()));
    }
    if (const auto written = write(sent, archive); !written)
        return fail(written.error().caseName());
    (void)FileSystem::setModified(archive, m_clock.now());
    if (const auto kept = write(later, folder); !kept)
        return fail(kept.error().caseName());
    for (const SessionEntry& entry : sent.entries)
        (void)FileSystem::removeTree(folder + u'/' + entry.file);
    logInfo(QStringLiteral("review: sent part of the draft archived; %1 shot(s), %2 note(s) stay")
                .arg(later.entries.size())
                .arg(laterNotes.size()));
    emit changed();
    pruneSent();
    return archive;
}

void SessionStore::clearDraft(const QString& folder)
{
    if (const auto trashed = m_trash.move(folder); !trashed)
        logError(QStringLiteral("draft not cleared: ") + Log::errorText(trashed.error()));
    forgetDraft(folder);
    logInfo(QStringLiteral("draft cleared"));
}

void SessionStore::forgetDraft(const QString& folder)
{
    if (isCurrentFolder(folder))
        setCurrent(std::nullopt, {});
    relinkLatest(parentOf(folder));
    emit changed();
}

void SessionStore::pruneSent()
{
    const QDateTime now = m_clock.now();
    const QDateTime cutoff = now.addSecs(-sentLifetimeSeconds);
    const QString sent = sentFolder();
    const QStringList names
        = QDir(sent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = sent + u'/' + name;
        if (FileSystem::modified(path).value_or(now) < cutoff)
            (void)FileSystem::removeTree(path);
    }
}

std::expected<QString, SessionStore::Error> SessionStore::move(const QString& folder, const QString& project)
{
    const QString oldFolder = standardized(folder);
    const QString oldRoot = parentOf(oldFolder);
    const QString newRoot = standardized(project + QStringLiteral("/.screenshots"));
    if (oldRoot == newRoot)
        return folder;
    if (const FileSystem::Result made = FileSystem::makePath(newRoot); !made)
        return std::unexpected(Error{Kind::rootNotMade, newRoot, QString::fromStdString(made.error().message())});
    // A .screenshots linked out of the project must not carry the session
    // out of it.
    if (!LocalFile::writesInside(project, newRoot))
        return std::unexpected(Error{Kind::linkedOutside, newRoot, {}});
    SkillWriter::ignoreOwnFolder(newRoot);

    const std::expected<QString, std::error_code> moved = moveUnderFreeName(oldFolder, newRoot);
    if (!moved)
        return std::unexpected(Error{Kind::notMoved, oldFolder, QString::fromStdString(moved.error().message())});
    const QString newFolder = *moved;
    const QString newName = nameOf(newFolder);
    const bool wasCurrent = isCurrentFolder(oldFolder);
    // A shot being saved into the folder follows it there.
    for (Reservation& shot : m_shots) {
        if (standardized(shot.folder) == oldFolder)
            shot.folder = newFolder;
    }

    std::optional<Session> session = loadForWriting(newFolder);
    if (session) {
        session->id = newName;
        session->project = nameOf(standardized(project));
        if (const auto written = write(*session, newFolder); !written) {
            // The folder has moved all the same: the links and the current
            // session must not go on naming the old place.
            relinkLatest(newRoot);
            relinkLatest(oldRoot);
            if (wasCurrent)
                setCurrent(std::nullopt, {});
            return std::unexpected(written.error());
        }
    }
    relinkLatest(newRoot);
    relinkLatest(oldRoot);
    if (wasCurrent) {
        setCurrent(session, newFolder);
        m_forceNew = false;
    }
    m_prefs.setLastSessionPath(newFolder);
    const qsizetype images = session ? session->entries.size() : 0;
    logInfo(QStringLiteral("session moved: %1 → %2 · %3 image(s)")
                .arg(newName, Log::shortPath(newFolder), QString::number(images)));
    return newFolder;
}

} // namespace tolvan
