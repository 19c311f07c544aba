// What the user does with the shot just saved: a note added afterwards,
// undoing it, finding its file.
#include "capture/LastShotActions.h"

#include "capture/ChatCopy.h"
#include "capture/ShotNoteBar.h"
#include "capture/ShotStatus.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "platform/FileManager.h"
#include "session/ClipboardSummary.h"
#include "session/PasteboardWriter.h"
#include "session/Session.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>

namespace tolvan {

namespace {

constexpr double toastTime = 2;

bool isOverview(const SessionStore::Saved& saved)
{
    return saved.entry.kind == QStringLiteral("overview");
}

// Whether session.json of the folder now holds the note for the image: the
// store logs a failed edit but does not report it.
bool noteStored(const QString& note, qint64 index, const QString& folder)
{
    const std::optional<Session> session = Session::load(folder);
    if (!session)
        return false;
    const QString trimmed = note.trimmed();
    return std::any_of(session->entries.begin(), session->entries.end(), [&](const SessionEntry& entry) {
        return entry.index == index && entry.note.value_or(QString()) == trimmed;
    });
}

} // namespace

LastShotActions::LastShotActions(SessionStore& sessions, Preferences& prefs, ShotStatus& status, ChatCopy& chat,
                                 QObject* parent)
    : QObject(parent)
    , m_sessions(sessions)
    , m_prefs(prefs)
    , m_status(status)
    , m_chat(chat)
{
}

LastShotActions::~LastShotActions() = default;

ShotNoteBar* LastShotActions::noteBar()
{
    if (!m_noteBar && m_noteBarMaker)
        m_noteBar = m_noteBarMaker();
    return m_noteBar.get();
}

void LastShotActions::record(const ShotRecord& record)
{
    if (m_shotHistory.size() >= historyLimit)
        m_shotHistory.removeFirst();
    m_shotHistory.append(record);
}

void LastShotActions::saved(const QList<SessionStore::Saved>& images, std::optional<quint64> clipboardChange)
{
    m_lastShot = images;
    ShotRecord one;
    one.directory = images.back().directory;
    for (const SessionStore::Saved& image : images)
        one.indices.append(image.entry.index);
    one.clipboardChange = clipboardChange;
    record(one);
}

void LastShotActions::offerNote(const QRectF& near, bool first)
{
    QList<SessionStore::Saved> candidates;
    for (const SessionStore::Saved& saved : m_lastShot)
        if (!isOverview(saved))
            candidates.append(saved);
    if (candidates.isEmpty())
        return;
    ShotNoteBar* bar = noteBar();
    if (!bar)
        return;
    const SessionStore::Saved target = first ? candidates.front() : candidates.back();
    const Trigger trigger = m_prefs.trigger();
    const std::optional<QString> keyName =
        trigger.isDoubleTap() ? std::optional<QString>(displayName(trigger.key)) : std::nullopt;
    bar->show(near, keyName, [self = QPointer(this), target, first](const QString& note) {
        // A note committed after these actions are gone has nowhere to go.
        if (!self)
            return;
        if (!self->noteAdded(note, target)) {
            Toast::show(QCoreApplication::translate("ScreenshotService", "The note could not be saved"), toastTime);
            return;
        }
        Toast::show(first ? QCoreApplication::translate("ScreenshotService", "Note added to the page")
                          : QCoreApplication::translate("ScreenshotService", "Note added to the shot"),
                    toastTime);
    });
}

bool LastShotActions::noteAdded(const QString& note, const SessionStore::Saved& target)
{
    m_sessions.setNote(note, target.entry.index, target.directory);
    const bool stored = noteStored(note, target.entry.index, target.directory);

    SessionStore::Saved updated = target;
    const QString trimmed = note.trimmed();
    updated.entry.note = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    for (SessionStore::Saved& saved : m_lastShot)
        if (saved.entry.index == target.entry.index)
            saved = updated;

    // The clipboard is rewritten even when the session could not take the
    // note: there it is not lost.
    const bool owned = ChatCopy::ownClipboard().has_value();
    const std::optional<ChatCopy::LastChat>& lastChat = m_chat.lastChat();
    if (m_prefs.sendsToChat() && lastChat && !lastChat->captured.regions.isEmpty() && owned) {
        Captured withNote = lastChat->captured;
        withNote.regions.back() = withNote.regions.back().with(note);
        const std::expected<bool, ImagePipeline::Error> copied = m_chat.copyForChat(withNote, lastChat->chat);
        if (!copied) {
            Log::write(Log::Level::error, Log::Category::output,
                       QStringLiteral("chat picture with the note: ") + Log::errorText(copied.error()));
        } else if (*copied) {
            if (!m_shotHistory.isEmpty())
                m_shotHistory.back().clipboardChange = ChatCopy::ownClipboard();
            Log::write(Log::Level::info, Log::Category::output,
                       QStringLiteral("clipboard: chat picture drawn again with the note added afterwards"));
        }
        return stored;
    }
    if (owned) {
        // Every image of the shot, so a shot of several images (a page and
        // its parts) keeps all its paths.
        PasteboardWriter::writeText(ClipboardSummary::text(m_lastShot));
        if (!m_shotHistory.isEmpty())
            m_shotHistory.back().clipboardChange = ChatCopy::ownClipboard();
        Log::write(Log::Level::info, Log::Category::output,
                   QStringLiteral("clipboard: rewritten with the note added afterwards"));
    }
    return stored;
}

void LastShotActions::deleteLastShot()
{
    if (m_status.isCapturing())
        return;
    if (m_noteBar)
        m_noteBar->dismiss(false, false);
    m_chat.dropNotes();
    if (m_shotHistory.isEmpty()) {
        Toast::show(QCoreApplication::translate("ScreenshotService", "Nothing to delete"), toastTime);
        return;
    }
    const ShotRecord record = m_shotHistory.takeLast();
    const qint64 deleted = m_sessions.deleteShot(record.indices, record.directory);
    if (deleted == 0) {
        Toast::show(QCoreApplication::translate("ScreenshotService", "The last shot could not be found"), toastTime);
        return;
    }
    if (record.clipboardChange && ChatCopy::ownClipboard() == record.clipboardChange)
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_status.setLastResult(std::nullopt);
    Log::write(Log::Level::info, Log::Category::output, QStringLiteral("last shot deleted: %1 image(s)").arg(deleted));
    Toast::show(QCoreApplication::translate("ScreenshotService", "Last shot moved to the Trash"), toastTime);
}

void LastShotActions::revealLastInFileManager()
{
    if (m_status.lastResult())
        FileManager::reveal(m_status.lastResult()->url);
}

} // namespace tolvan
