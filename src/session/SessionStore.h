#pragma once

#include "session/Session.h"
#include "session/SessionEntry.h"
#include "session/TextNote.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace tolvan {

class Clock;
class Preferences;
class Trash;

// The session folders: where each image and each note without a screenshot
// goes, session.json and session.md beside them, and the "latest" link that
// names the folder the agent is to read. One store per process, bound to the
// main thread; every operation does its file work before it returns.
//
// A session continues while it was active in the last 900 s and the agent
// has not read it; otherwise the next shot starts a new folder. In review
// mode the root is the current recipient's draft folder and the draft simply
// grows.
//
// A shot of several images is one transaction (beginShot): it holds its
// folder and a run of numbers until it is committed or rolled back. Idle
// time, a read mark, a note or any edit of the session arriving between its
// images change neither where they go nor the numbers they get, and a shot
// that fails takes back only what it added. A shot in progress leaves a
// marker in its folder, so that what a crash leaves of it is known for what
// it is; a record is otherwise never trimmed, whatever is missing on disk.
class SessionStore : public QObject {
    Q_OBJECT
    // The session the next image joins when the rule allows it.
    Q_PROPERTY(std::optional<tolvan::Session> current READ current NOTIFY currentChanged)

public:
    // Why an operation failed.
    struct Error {
        enum class Kind {
            rootNotMade,        // the sessions root (or a project's .screenshots) could not be made
            folderNotMade,      // a new session folder could not be made
            imageNotWritten,    // the image file could not be written
            notEncoded,         // the session holds what JSON cannot carry
            sessionNotWritten,  // session.json could not be written
            markdownNotWritten, // session.md could not be written
            linkedOutside,      // a session file is a link leading out of its folder
            sessionUnreadable,  // session.json is missing or does not decode
            imageNotCopied,     // an image of the earlier draft could not be copied
            draftNotRemoved,    // the carried draft could not be removed
            notMoved,           // the session folder could not be moved
        };

        Kind kind = Kind::sessionNotWritten;
        QString path;   // the file or folder concerned
        QString reason; // the system's description, when it gave one

        QString caseName() const;
        // One sentence for the user.
        QString message() const;
        bool operator==(const Error&) const = default;
    };

    // What saving one image produced.
    struct Saved {
        QString url;       // the image file
        SessionEntry entry; // as appended
        Session session;    // after the save
        QString directory;  // the session folder
        bool operator==(const Saved&) const = default;
    };

    // A session found on disk.
    struct Last {
        QString dir;
        Session session;
        bool operator==(const Last&) const = default;
    };

    // What waits in the review draft that has no recipient yet.
    struct Waiting {
        qint64 shots = 0; // entries that are not overviews
        qint64 notes = 0; // those entries with a note, plus notes without a screenshot
        bool operator==(const Waiting&) const = default;
    };

    // A session idle this long (or longer) is not continued.
    static constexpr qint64 idleLimitSeconds = 900;
    // Archived drafts whose content is older than this are deleted.
    static constexpr qint64 sentLifetimeSeconds = 2'592'000;

    // The program passes the shared settings, the wall clock and the user's
    // Trash (where deleted shots and cleared drafts go); tests pass their own.
    explicit SessionStore(Preferences& prefs, Clock& clock, const Trash& trash, QObject* parent = nullptr);
    ~SessionStore() override;

    // Counts a read series in the statistics, with the date of the agent's
    // read mark; the program wires it to the stats store. Unset, nothing is
    // counted and no ".counted" marker is written.
    void setSeriesCounter(std::function<void(const QDateTime&)> count);

    std::optional<Session> current() const;
    // The folder of current(); empty when there is none.
    QString currentDirectory() const;

    class Shot;

    // Chooses the session for the coming shot, makes it current and returns
    // the number its next image gets: one past the highest number its
    // record, the shots in progress and the image files in its folder hold.
    // Writes nothing.
    std::expected<qint64, Error> nextIndex();
    // Saves one encoded image as the next numbered image of the session for
    // the next shot (a shot of its own). The store fills the entry's index,
    // file and capturedAt.
    std::expected<Saved, Error> addImage(const QByteArray& data, const QString& ext, SessionEntry entry);
    // Chooses the session for a shot of `count` images as nextIndex() does
    // and reserves the numbers from nextIndex()'s on for it.
    std::expected<Shot, Error> beginShot(qint64 count);
    // The next shot starts a new session (build mode).
    void startNew();

    // The session "latest" names in the current root, repairing a broken
    // link; none when it holds neither images nor notes.
    std::optional<Last> sessionHere();
    // The last session written in build mode (or moved), else the one
    // "latest" names; none when it holds neither images nor notes.
    std::optional<Last> lastSession() const;

    // Rewrites session.json and session.md, each atomically and synced to
    // the disk. Both change or neither does: when session.md cannot be
    // replaced, session.json is put back as it was.
    std::expected<void, Error> write(const Session& session, const QString& folder);

    // Notes and later edits of a saved session. Only addNote fails towards
    // its caller; the edits log their failures.

    // A note without a screenshot, joining the session for the next shot;
    // returns that session's folder.
    std::expected<QString, Error> addNote(const QString& text, const std::optional<QString>& app);
    // Sets the note of image `index` (trimmed); an empty note removes it.
    void setNote(const QString& text, qint64 index, const QString& folder);
    // Stores the text read from an image; none or empty changes nothing.
    void setText(const std::optional<QString>& text, qint64 index, const QString& folder);
    // Stores the design-tool link of an image.
    void setFigma(const QString& link, qint64 index, const QString& folder);
    // Replaces the notes without a screenshot, dropping blank ones.
    void setTextNotes(const QList<TextNote>& notes, const QString& folder);
    // Removes every entry whose index is listed and trashes its image; a
    // session left with neither images nor notes goes to the Trash whole.
    // Returns how many entries went.
    qint64 deleteShot(const QList<qint64>& indices, const QString& folder);

    // Review drafts.

    std::optional<Waiting> unaddressed() const;
    // Moves the draft without a recipient into the current recipient's
    // draft; returns how many screenshots (overviews aside) it carried.
    std::expected<qint64, Error> carryUnaddressed();
    // Moves a sent draft into "Sent"; returns the archive, none when the
    // move failed (the draft is forgotten either way).
    std::optional<QString> archiveDraft(const QString& folder);
    // Archives what a package took from a draft: the entries with those
    // indices and the notes with those numbers. Shots and notes that joined
    // the draft after the package was made stay in it, and it stays the
    // recipient's draft; with none, this is archiveDraft(). Returns the
    // archive, none when it could not be made (the draft then keeps all).
    std::optional<QString> archiveSent(const QString& folder, const QList<qint64>& indices,
                                       const QList<qint64>& notes);
    // Moves a draft to the Trash.
    void clearDraft(const QString& folder);
    // Deletes archives older than the lifetime above.
    void pruneSent();

    // Moves a session folder into the project's .screenshots; returns the
    // new folder (the same one when it is there already).
    std::expected<QString, Error> move(const QString& folder, const QString& project);

signals:
    void currentChanged();
    // Something the views show changed besides current (drafts carried or
    // forgotten).
    void changed();

private:
    struct Chosen {
        Session session;
        QString folder;
    };

    // A shot in progress: its folder, its numbers first … first + count − 1
    // and what it has added so far.
    struct Reservation {
        quint64 id = 0;
        QString folder;
        // The folder's record as the shot's next image extends it; every
        // write of the folder's record, an edit's included, lands here too.
        Session session;
        qint64 first = 1;
        qint64 count = 0;
        QList<SessionEntry> saved;
        bool fresh = false;     // the folder was made for the shot
        bool forcedNew = false; // startNew() had asked for the new folder
        bool detached = false;  // startNew() since: its images leave current alone
        bool marked = false;    // its marker is on the disk
        QString lastPath;       // the remembered last session before the shot
    };

    QDateTime stamp() const;
    bool isFresh(const Session& session) const;
    bool isCurrentFolder(const QString& folder) const;
    void setCurrent(const std::optional<Session>& session, const QString& folder);

    std::expected<void, Error> prepareRoot(const QString& root);
    // A session read from disk to be written again, with what an unfinished
    // shot left in it taken back first.
    std::optional<Session> loadForWriting(const QString& folder);
    // Takes back what shots that never finished (the program stopped while
    // they were saved) left in the folder: their entries, their files and
    // their markers. The shots of this store in progress are no leftovers.
    void takeBackUnfinished(Session& session, const QString& folder);
    // The number a new image of the folder gets (see nextIndex()).
    std::expected<qint64, Error> nextFree(const Session& session, const QString& folder) const;
    std::expected<Shot, Error> open(const Session& session, const QString& folder, qint64 count);
    Reservation* reservation(quint64 id);
    std::expected<Saved, Error> addToShot(quint64 id, const QByteArray& data, const QString& ext, SessionEntry entry);
    void commitShot(quint64 id);
    void rollbackShot(quint64 id);
    // Removes what an interrupted write of ours left in a folder.
    void sweepLeftovers(const QString& folder) const;
    std::expected<Chosen, Error> sessionForNextShot(const QString& root);
    std::expected<Chosen, Error> create(const QString& root);
    void countRead(const QString& folder);
    void rememberLast(const QString& folder);

    // The edits' shared steps.
    std::optional<Session> loadForEdit(const QString& folder, const QString& failureLine);
    bool writeEdit(const Session& session, const QString& folder, const QString& failureLine);
    void afterEdit(const Session& session, const QString& folder);
    // Loads the session, applies change to its entry at index and writes it
    // back; the session's id once written, none (with a logged line where
    // loading or writing failed) otherwise.
    std::optional<QString> editEntry(qint64 index, const QString& folder, const QString& failureLine,
                                     const std::function<void(SessionEntry&)>& change);

    std::optional<QString> recipientDrafts() const;
    void forgetDraft(const QString& folder);

    Preferences& m_prefs;
    Clock& m_clock;
    const Trash& m_trash;
    std::function<void(const QDateTime&)> m_countSeries;
    std::optional<Session> m_current;
    QString m_currentDir;
    bool m_forceNew = false;
    QList<Reservation> m_shots;
    quint64 m_lastShotId = 0;
};

// One shot being saved into a session: the folder and the numbers it holds
// from SessionStore::beginShot() until commit() or rollback(). Edits of the
// session landing meanwhile (a note, the text read from an earlier image, a
// move of the folder) change the record the shot's next image extends and
// leave the shot its folder and its numbers. A shot dropped while open is
// rolled back; one outliving its store does nothing.
class SessionStore::Shot {
public:
    Shot(Shot&& other) noexcept;
    Shot& operator=(Shot&& other) noexcept;
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    ~Shot();

    // The number of the shot's first image; the others follow it in turn.
    qint64 first() const { return m_first; }
    qint64 count() const { return m_count; }

    // Saves the shot's next image under its next number, into its folder.
    // The store fills the entry's index, file and capturedAt.
    std::expected<Saved, Error> addImage(const QByteArray& data, const QString& ext, SessionEntry entry);
    // The shot is whole; the numbers it did not use are free again.
    void commit();
    // The shot failed: the images and entries it added leave the folder and
    // the record again (whatever else changed meanwhile stays), and a
    // folder made for it alone goes.
    void rollback();

private:
    friend class SessionStore;
    Shot(SessionStore& store, quint64 id, qint64 first, qint64 count);

    QPointer<SessionStore> m_store;
    quint64 m_id = 0;
    qint64 m_first = 1;
    qint64 m_count = 0;
};

// The folder layout every user of session folders agrees on.
namespace SessionFolders {

inline constexpr QLatin1StringView latestName{"latest"};

// A path with "." and ".." and doubled slashes resolved (links are not).
QString standardized(const QString& path);
QString parentOf(const QString& folder);
QString nameOf(const QString& folder);
// A name that stays inside its folder: not empty, no "/", not "." or "..".
bool isBareName(const QString& name);
// Whether the session holds an image or a note.
bool hasContent(const Session& session);

// The folder "latest" in the root names: a bare name of a real folder (not
// itself a link); none otherwise.
std::optional<QString> latestTarget(const QString& root);
// Points "latest" of the folder's parent at the folder, in one step, and
// flushes the parent to the disk; a link naming the folder already stays.
void pointLatest(const QString& folder);
// The most recently active session of a root (links skipped).
std::optional<SessionStore::Last> newestSession(const QString& root);
// "latest" names the newest session of the root, or is gone.
void relinkLatest(const QString& root);

// The folder every write under a sessions root must stay inside: the
// project for a project's .screenshots, the root itself otherwise; and the
// one of the root a session folder lies in.
QString ownerOfRoot(const QString& root);
QString ownerOfSession(const QString& folder);

} // namespace SessionFolders

} // namespace tolvan
