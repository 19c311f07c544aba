#include "app/SingleInstance.h"

#include "core/Log.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tolvan {

namespace {

constexpr char magic[] = "TLVN";
constexpr qsizetype headerSize = 8;
const char* const socketName = "tolvan.sock";
const char* const lockName = "tolvan.lock";

bool fitsSocketAddress(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + u'/' + QLatin1String(socketName));
    return path.size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// A folder only this user can reach: a real folder, not a link, owned by
// this user and closed to everyone else. Anything less and another user may
// have planted a lock that keeps Tolvan from starting, or a socket that
// would receive the arguments of a later launch (invite links with their
// tokens among them).
bool isPrivate(const QString& path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

// Made here, so ours: only the mode may need putting right, since the umask
// could have taken the owner's bits.
bool makePrivate(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0)
        return errno == EEXIST && isPrivate(path);
    ::chmod(native.constData(), 0700);
    return isPrivate(path);
}

// How many names a temporary folder offers before it is given up.
constexpr int namesPerFolder = 8;

// The folder of this user's lock and socket inside a shared temporary
// folder: "tolvan-<uid>", or when another user holds that name,
// "tolvan-<uid>-1" … "-7". Every launch walks the same names in the same
// order, so a later launch finds the running copy: first the existing
// private folders (the running copy's among them), and only when there is
// none the first name that can be made. Names someone else holds are
// passed over, never used. Empty when all are held or none fits a socket
// address.
QString privateFolderIn(const QString& temp)
{
    const QString stem = temp + QStringLiteral("/tolvan-%1").arg(::getuid());
    QStringList names{stem};
    for (int n = 1; n < namesPerFolder; ++n)
        names.append(stem + QStringLiteral("-%1").arg(n));
    if (!fitsSocketAddress(names.constLast()))
        return {};
    for (const QString& name : names)
        if (isPrivate(name))
            return name;
    for (const QString& name : names)
        if (makePrivate(name))
            return name;
    return {};
}

void log(Log::Level level, const QString& message)
{
    Log::write(level, Log::Category::app, QStringLiteral("single instance: ") + message);
}

struct Message {
    QByteArray cwd;
    QList<QByteArray> args;
};

std::optional<Message> decode(const QByteArray& body)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(body, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    const QCborValue cwd = map.value(QStringLiteral("cwd"));
    const QCborValue args = map.value(QStringLiteral("args"));
    if (!cwd.isByteArray() || !args.isArray())
        return std::nullopt;
    Message message{cwd.toByteArray(), {}};
    for (const QCborValue& argument : args.toArray()) {
        if (!argument.isByteArray())
            return std::nullopt;
        message.args.append(argument.toByteArray());
    }
    return message;
}

} // namespace

QString SingleInstance::folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && fitsSocketAddress(runtime) && isPrivate(runtime))
        return runtime;
    QStringList temps{QDir::cleanPath(QDir::tempPath())};
    if (!temps.contains(QStringLiteral("/tmp")))
        temps.append(QStringLiteral("/tmp"));
    for (const QString& temp : temps)
        if (QString folder = privateFolderIn(temp); !folder.isEmpty())
            return folder;
    return {};
}

QString SingleInstance::socketPath()
{
    const QString at = folder();
    return at.isEmpty() ? QString() : at + u'/' + QLatin1String(socketName);
}

QString SingleInstance::lockPath()
{
    const QString at = folder();
    return at.isEmpty() ? QString() : at + u'/' + QLatin1String(lockName);
}

// The running copy's socket, on the single-instance thread: everything here
// runs there.
class SingleInstance::Listener : public QObject {
public:
    explicit Listener(SingleInstance& owner)
        : m_owner(owner)
    {
    }

    bool listen(const QString& path)
    {
        QLocalServer::removeServer(path);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &Listener::accept);
        if (!m_server->listen(path)) {
            log(Log::Level::error, QStringLiteral("cannot listen: ") + m_server->errorString());
            return false;
        }
        return true;
    }

private:
    void accept()
    {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            socket->setReadBufferSize(headerSize + maxMessage);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A client that stays silent must not hold anything: it is dropped.
            auto* timer = new QTimer(socket);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [this, socket] { drop(socket, QStringLiteral("timed out")); });
            timer->start(clientTimeoutMs);
            socket->setProperty("done", false);
            if (socket->bytesAvailable() > 0)
                read(socket);
        }
    }

    void drop(QLocalSocket* socket, const QString& why)
    {
        if (socket->property("done").toBool())
            return;
        socket->setProperty("done", true);
        log(Log::Level::error, QStringLiteral("dropped a message: ") + why);
        socket->abort();
        socket->deleteLater();
    }

    void read(QLocalSocket* socket)
    {
        if (socket->property("done").toBool())
            return;
        if (socket->bytesAvailable() < headerSize)
            return;
        const QByteArray header = socket->peek(headerSize);
        if (!header.startsWith(magic)) {
            drop(socket, QStringLiteral("not a launch message"));
            return;
        }
        const quint32 length = qFromBigEndian<quint32>(header.constData() + 4);
        if (length > quint32(maxMessage)) {
            drop(socket, QStringLiteral("%1 bytes is too long").arg(length));
            return;
        }
        if (socket->bytesAvailable() < headerSize + qsizetype(length))
            return;
        socket->read(headerSize);
        const std::optional<Message> message = decode(socket->read(length));
        if (!message) {
            drop(socket, QStringLiteral("unreadable"));
            return;
        }
        socket->setProperty("done", true);
        socket->write("ok");
        socket->flush();
        socket->disconnectFromServer();
        // Queued to the owner's thread, after the answer: neither a busy main
        // thread nor a dialog the arguments open keeps the later launch
        // waiting.
        SingleInstance* owner = &m_owner;
        QMetaObject::invokeMethod(
            owner, [owner, message = *message] { emit owner->received(message.cwd, message.args); },
            Qt::QueuedConnection);
    }

    SingleInstance& m_owner;
    QLocalServer* m_server = nullptr;
};

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    if (!m_thread)
        return;
    // The listener, its server (which removes the socket) and its clients
    // go on their own thread, as it ends.
    connect(m_thread.get(), &QThread::finished, m_listener, &QObject::deleteLater);
    m_thread->quit();
    m_thread->wait();
}

bool SingleInstance::tryLock()
{
    m_folder = folder();
    if (m_folder.isEmpty()) {
        log(Log::Level::error,
            QStringLiteral("no private folder for the lock and socket (the runtime folder is unusable and other "
                           "users hold every temporary name): this copy runs on its own and later launches "
                           "start copies of their own"));
        return true;
    }
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + QLatin1String(lockName));
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    m_lock.reset();
    return false;
}

bool SingleInstance::listen()
{
    if (!m_lock || m_thread)
        return false;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("single instance"));
    m_listener = new Listener(*this);
    m_listener->moveToThread(m_thread.get());
    m_thread->start();
    const QString path = m_folder + u'/' + QLatin1String(socketName);
    bool listening = false;
    QMetaObject::invokeMethod(
        m_listener, [this, &listening, path] { listening = m_listener->listen(path); },
        Qt::BlockingQueuedConnection);
    return listening;
}

QByteArray SingleInstance::encode(const QByteArray& workingDir, const QList<QByteArray>& arguments)
{
    QCborArray args;
    for (const QByteArray& argument : arguments)
        args.append(argument);
    QCborMap map;
    map.insert(QStringLiteral("cwd"), workingDir);
    map.insert(QStringLiteral("args"), args);
    const QByteArray body = map.toCborValue().toCbor();
    QByteArray message(magic, 4);
    char length[4];
    qToBigEndian<quint32>(quint32(body.size()), length);
    message.append(length, 4);
    message.append(body);
    return message;
}

bool SingleInstance::send(const QByteArray& workingDir, const QList<QByteArray>& arguments, int timeoutMs)
{
    const QByteArray message = encode(workingDir, arguments);
    // Only ever a socket in a private folder: one in a folder someone else
    // can write to may be theirs.
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(message);
            if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                return false;
            QByteArray answer;
            while (answer.size() < 2 && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                answer += socket.readAll();
            return answer.startsWith("ok");
        }
        // The running copy holds the lock but may not listen yet.
        QThread::msleep(20);
    }
    return false;
}

} // namespace tolvan
