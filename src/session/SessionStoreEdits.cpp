// Notes without a screenshot and the later edits of saved sessions.
#include "session/SessionStore.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "foundation/Graphemes.h"
#include "platform/Trash.h"

#include <algorithm>

namespace tolvan {
namespace {

using namespace SessionFolders;

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

// Characters as the user sees them, not UTF-16 units.
qsizetype length(const QString& text)
{
    return Graphemes::count(text);
}

SessionEntry* entryAt(Session& session, qint64 index)
{
    const auto found = std::find_if(session.entries.begin(), session.entries.end(),
                                    [index](const SessionEntry& entry) { return entry.index == index; });
    return found == session.entries.end() ? nullptr : &*found;
}

} // namespace

std::optional<Session> SessionStore::loadForEdit(const QString& folder, const QString& failureLine)
{
    std::optional<Session> session = loadForWriting(folder);
    if (!session) {
        // Late edits arrive long after the shot; a session gone or damaged
        // meanwhile is worth a line rather than silence.
        const Error unreadable{Error::Kind::sessionUnreadable, folder + QStringLiteral("/session.json"), {}};
        logError(failureLine + Log::errorText(unreadable));
    }
    return session;
}

bool SessionStore::writeEdit(const Session& session, const QString& folder, const QString& failureLine)
{
    if (const auto written = write(session, folder); !written) {
        logError(failureLine + Log::errorText(written.error()));
        return false;
    }
    afterEdit(session, folder);
    return true;
}

std::optional<QString> SessionStore::editEntry(qint64 index, const QString& folder, const QString& failureLine,
                                               const std::function<void(SessionEntry&)>& change)
{
    std::optional<Session> session = loadForEdit(folder, failureLine);
    if (!session)
        return std::nullopt;
    SessionEntry* entry = entryAt(*session, index);
    if (!entry)
        return std::nullopt;
    change(*entry);
    if (!writeEdit(*session, folder, failureLine))
        return std::nullopt;
    return session->id;
}

void SessionStore::afterEdit(const Session& session, const QString& folder)
{
    // A late edit of an older session (its read text arriving after the
    // next shot) must not take "latest" away from the session in progress.
    if (isCurrentFolder(folder) || !latestTarget(parentOf(folder)))
        pointLatest(folder);
    if (m_current && m_current->id == session.id && isCurrentFolder(folder))
        setCurrent(session, m_currentDir);
}

std::expected<QString, SessionStore::Error> SessionStore::addNote(const QString& text,
                                                                  const std::optional<QString>& app)
{
    std::expected<Chosen, Error> chosen = sessionForNextShot(m_prefs.sessionsRoot());
    if (!chosen)
        return std::unexpected(chosen.error());
    takeBackUnfinished(chosen->session, chosen->folder);
    Session session = std::move(chosen->session);
    const QString& folder = chosen->folder;

    QList<TextNote> notes = session.notes.value_or(QList<TextNote>{});
    TextNote note;
    note.number = notes.isEmpty() ? 1 : notes.last().number + 1;
    note.createdAt = stamp();
    note.app = app;
    note.afterImage = session.entries.isEmpty() ? 0 : session.entries.last().index;
    note.text = text;
    notes.append(note);
    session.notes = notes;
    if (const auto written = write(session, folder); !written)
        return std::unexpected(written.error());

    pointLatest(folder);
    setCurrent(session, folder);
    m_forceNew = false;
    rememberLast(folder);
    logInfo(QStringLiteral("note %1 without a screenshot in %2: %3 chars")
                .arg(QString::number(note.number), session.id, QString::number(length(text))));
    return folder;
}

void SessionStore::setNote(const QString& text, qint64 index, const QString& folder)
{
    const QString trimmed = text.trimmed();
    const std::optional<QString> id = editEntry(index, folder, QStringLiteral("note not saved: "), [&](SessionEntry& entry) {
        entry.note = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    });
    if (!id)
        return;
    logInfo(QStringLiteral("note for image %1 of %2: %3 chars").arg(QString::number(index), *id, QString::number(length(trimmed))));
}

void SessionStore::setText(const std::optional<QString>& text, qint64 index, const QString& folder)
{
    // Reading found nothing: a text stored earlier stays.
    if (!text || text->isEmpty())
        return;
    const std::optional<QString> id =
        editEntry(index, folder, QStringLiteral("text not saved: "), [&](SessionEntry& entry) { entry.text = *text; });
    if (!id)
        return;
    logInfo(QStringLiteral("text for image %1 of %2: %3 chars").arg(QString::number(index), *id, QString::number(length(*text))));
}

void SessionStore::setFigma(const QString& link, qint64 index, const QString& folder)
{
    const std::optional<QString> id =
        editEntry(index, folder, QStringLiteral("figma link not saved: "), [&](SessionEntry& entry) { entry.figma = link; });
    if (!id)
        return;
    const QString kind = link.contains(QStringLiteral("?node-id=")) ? QStringLiteral("layer") : QStringLiteral("file");
    logInfo(QStringLiteral("figma link for image %1 of %2: %3").arg(QString::number(index), *id, kind));
}

void SessionStore::setTextNotes(const QList<TextNote>& notes, const QString& folder)
{
    const QString failure = QStringLiteral("notes not saved: ");
    std::optional<Session> session = loadForEdit(folder, failure);
    if (!session)
        return;
    QList<TextNote> kept;
    for (const TextNote& note : notes) {
        if (!note.text.trimmed().isEmpty())
            kept.append(note);
    }
    session->notes = kept.isEmpty() ? std::nullopt : std::optional<QList<TextNote>>(kept);
    (void)writeEdit(*session, folder, failure);
}

qint64 SessionStore::deleteShot(const QList<qint64>& indices, const QString& folder)
{
    const QString failure = QStringLiteral("shot not deleted: ");
    std::optional<Session> session = loadForEdit(folder, failure);
    if (!session)
        return 0;
    QList<SessionEntry> removed;
    QList<SessionEntry> kept;
    for (const SessionEntry& entry : session->entries)
        (indices.contains(entry.index) ? removed : kept).append(entry);
    if (removed.isEmpty())
        return 0;
    session->entries = kept;

    if (hasContent(*session)) {
        // The record first: when it cannot be written, the images it still
        // lists stay where they are.
        if (!writeEdit(*session, folder, failure))
            return 0;
        for (const SessionEntry& entry : removed) {
            // Only a plain name inside this folder; session.json is the
            // user's file and may have been edited.
            if (isBareName(entry.file))
                (void)m_trash.move(folder + u'/' + entry.file);
        }
    } else {
        if (const auto trashed = m_trash.move(folder); !trashed) {
            logError(failure + Log::errorText(trashed.error()));
            return 0;
        }
        if (isCurrentFolder(folder))
            setCurrent(std::nullopt, {});
        if (standardized(m_prefs.lastSessionPath()) == standardized(folder) && !m_prefs.lastSessionPath().isEmpty())
            m_prefs.setLastSessionPath(QString());
        relinkLatest(parentOf(folder));
    }
    logInfo(QStringLiteral("deleted %1 image(s) of %2").arg(QString::number(removed.size()), session->id));
    return removed.size();
}

} // namespace tolvan
