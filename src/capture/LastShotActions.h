#pragma once

#include "session/SessionStore.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

class ChatCopy;
class Preferences;
class ShotNoteBar;
class ShotStatus;

// What the user does with the shots just saved: a note added afterwards,
// undoing the last one, finding its file. It keeps the last shot's images
// and the history of shots that can be undone. Main thread.
class LastShotActions : public QObject {
    Q_OBJECT

public:
    // One saved shot, for undoing it.
    struct ShotRecord {
        QString directory;                      // the session folder
        QList<qint64> indices;                  // every image, overviews included, in saving order
        std::optional<quint64> clipboardChange; // the clipboard write of the shot, if copied
        bool operator==(const ShotRecord&) const = default;
    };

    static constexpr int historyLimit = 20;

    LastShotActions(SessionStore& sessions, Preferences& prefs, ShotStatus& status, ChatCopy& chat,
                    QObject* parent = nullptr);
    ~LastShotActions() override;

    const QList<SessionStore::Saved>& lastShot() const { return m_lastShot; }
    const QList<ShotRecord>& shotHistory() const { return m_shotHistory; }

    // A shot was saved: its images become the last shot and it is recorded
    // for undoing, the oldest record giving way past the limit.
    void saved(const QList<SessionStore::Saved>& images, std::optional<quint64> clipboardChange);
    // The images of a shot still being finished (its record follows).
    void setLastShot(const QList<SessionStore::Saved>& images) { m_lastShot = images; }
    void record(const ShotRecord& record);

    void setNoteBarMaker(std::function<std::unique_ptr<ShotNoteBar>()> maker) { m_noteBarMaker = std::move(maker); }
    // The note bar, made on first use; none until the application installs a maker.
    ShotNoteBar* noteBar();
    // Opens the note bar near `near` (global points) for the last area image
    // of the last shot (`first`: its first one, a page's image).
    void offerNote(const QRectF& near, bool first);
    // Moves the images of the last shot in the history to the Trash and
    // empties the clipboard when it still holds that shot.
    void deleteLastShot();
    // Shows the last saved image in the file manager.
    void revealLastInFileManager();

private:
    // Writes a note given after the shot and follows it on the clipboard;
    // false when the session could not store it.
    bool noteAdded(const QString& note, const SessionStore::Saved& target);

    SessionStore& m_sessions;
    Preferences& m_prefs;
    ShotStatus& m_status;
    ChatCopy& m_chat;
    QList<SessionStore::Saved> m_lastShot;
    QList<ShotRecord> m_shotHistory;
    std::function<std::unique_ptr<ShotNoteBar>()> m_noteBarMaker;
    std::unique_ptr<ShotNoteBar> m_noteBar;
};

} // namespace tolvan
