#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QThread;

namespace tolvan {

// One running copy per user. The first launch wins a lock file and listens on
// a local socket in a folder only this user can reach; a later launch finds
// the lock taken, hands its working folder and arguments to the running copy,
// waits for the acknowledgement and ends. Where no such folder can be had,
// there is no hand-off: every launch runs a copy of its own, and says so in
// the log.
//
// The message is "TLVN", a 32-bit big-endian length and a CBOR map
// {"cwd": bytes, "args": [bytes …]}: raw bytes, so names that are not UTF-8
// arrive as they were typed. The answer is the two bytes "ok".
//
// The socket is served on a thread of its own: a main thread held for a
// while (a slow step, a loaded machine) would otherwise leave the later
// launch without its answer until it gave up and reported the running copy
// dead, and the user's link or file would be lost. What arrives is handed to
// the main thread, which acts on it once it is free.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Messages above this size are refused unread.
    static constexpr qsizetype maxMessage = 64 * 1024;
    // A client that has not sent its whole message by then is dropped.
    static constexpr int clientTimeoutMs = 2000;

    // The folder holding the lock and the socket, always a real folder (not
    // a link) of this user with mode 0700: $XDG_RUNTIME_DIR when it is such a
    // folder and the socket path fits a socket address, else "tolvan-<uid>"
    // in the temporary folder (then /tmp), made when missing. A name another
    // user holds, or that is a link or open to others, is passed over for
    // "tolvan-<uid>-1" … "-7", which every launch tries in the same order.
    // Empty when none can be had.
    static QString folder();
    // In folder(); empty when there is none.
    static QString socketPath();
    static QString lockPath();

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries to become the running copy. True: this process runs, holding the
    // lock (listen() comes next, once the event loop can run), or without
    // one when there is no private folder, which is logged. False: another
    // copy holds it.
    bool tryLock();

    // Starts the socket of the running copy. A socket left by a copy that
    // crashed is removed first: holding the lock proves it is stale. False
    // without a lock.
    bool listen();

    // For a later launch: sends the message and waits for the answer, trying
    // again while the running copy is still starting. Blocking, no event loop
    // needed. True when the running copy acknowledged; false at once when
    // there is no private folder.
    static bool send(const QByteArray& workingDir, const QList<QByteArray>& arguments, int timeoutMs = 5000);

    static QByteArray encode(const QByteArray& workingDir, const QList<QByteArray>& arguments);

signals:
    // A later launch's folder and arguments, after the acknowledgement, on
    // the thread this object belongs to.
    void received(const QByteArray& workingDir, const QList<QByteArray>& arguments);

private:
    class Listener;

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QThread> m_thread;
    Listener* m_listener = nullptr; // lives on m_thread, deleted there as it ends
};

} // namespace tolvan
