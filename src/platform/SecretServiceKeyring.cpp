#include "platform/SecretServiceKeyring.h"

#include "platform/SecretServiceUnlock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusReply>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvan {
namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
// A question about the keyring's state waits no longer than this.
constexpr int askMs = 3000;

QDBusMessage askSecrets(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(secretsName, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, askMs);
}

// Where the items of these attributes lie, asked without unlocking
// anything: SearchItems answers with the unlocked and the locked ones.
struct Found {
    QStringList unlocked;
    QStringList locked;
};

std::optional<Found> search(const QMap<QString, QString>& attributes)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    const QDBusMessage found = askSecrets(QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"),
                                          QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return std::nullopt;
    Found items;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)))
        items.unlocked.append(path.path());
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1)))
        items.locked.append(path.path());
    return items;
}

// The attributes QtKeychain gives the items it writes: "server" is the
// service, "user" the account.
QMap<QString, QString> itemAttributes(const QString& service, const QString& account)
{
    QMap<QString, QString> attributes{{QStringLiteral("server"), service}};
    if (!account.isEmpty())
        attributes.insert(QStringLiteral("user"), account);
    return attributes;
}

// Whether the service runs now; asked of the bus, since a call to the
// service itself would start it.
bool isOwned()
{
    QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("NameHasOwner"));
    owner.setArguments({secretsName});
    const QDBusReply<bool> owned = QDBusConnection::sessionBus().call(owner, QDBus::Block, askMs);
    return owned.isValid() && owned.value();
}

// The path of the collection new items go to; empty when there is none.
QString defaultCollection()
{
    const QDBusReply<QDBusObjectPath> collection
        = askSecrets(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                     QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    // "/" while there is no such collection: the service makes one with the
    // first item, and asks for its password then.
    if (!collection.isValid() || collection.value().path() == u"/")
        return {};
    return collection.value().path();
}

bool collectionLocked(const QString& collection)
{
    const QDBusReply<QDBusVariant> locked
        = askSecrets(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    return locked.isValid() && locked.value().variant().toBool();
}

Keyring::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return Keyring::Status::success;
    case QKeychain::EntryNotFound: return Keyring::Status::itemNotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied: return Keyring::Status::denied;
    case QKeychain::NoBackendAvailable: return Keyring::Status::unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: break;
    }
    return Keyring::Status::failed;
}

// One call of a caller, from the moment it is handed to the keyring thread
// until its outcome is in.
struct Call {
    enum class Kind { read, add, remove };

    Kind kind;
    QString service;
    QString account;
    QByteArray secret;

    std::mutex mutex;
    std::condition_variable finished;
    // Guarded by the mutex.
    bool done = false;
    bool abandoned = false; // the caller stopped waiting
    Keyring::Status status = Keyring::Status::unavailable;
    QByteArray data;

    bool isAbandoned()
    {
        const std::lock_guard lock(mutex);
        return abandoned;
    }
    void finish(Keyring::Status outcome, QByteArray bytes = {})
    {
        {
            const std::lock_guard lock(mutex);
            done = true;
            status = outcome;
            data = std::move(bytes);
        }
        finished.notify_all();
    }
};

// The one thread on which every QtKeychain job of the process runs, with an
// event loop of its own; callers wait for the outcome on a condition and run
// no event loop meanwhile, so no queued work of theirs runs inside a keyring
// call (where a second call would find the keyring busy).
//
// One thread for the life of the process, because QtKeychain queues its jobs
// in a process-wide executor that belongs to the thread of the first job: a
// job started on any other thread, or after that thread ended, would never
// be run. Its libsecret back end answers on the thread's own GLib context,
// which Qt's event dispatcher makes the thread's default.
//
// Calls run one at a time in the order they came, each whole: an add reads
// and then writes with nothing in between, and a call whose caller gave up
// still holds its place until its job ends. A write that outlived its
// caller's patience therefore lands before the next call reads, and that
// call sees it: a later add finds that item and never writes over it.
class KeychainThread : public QObject {
public:
    // None before a Qt application exists and once it is gone.
    static KeychainThread* instance()
    {
        static std::mutex mutex;
        static KeychainThread* shared = nullptr;
        static std::atomic<bool> stopped = false;
        const std::lock_guard lock(mutex);
        if (stopped || !QCoreApplication::instance())
            return nullptr;
        if (!shared) {
            // Never deleted: jobs may still be in flight when the
            // application ends, and the process ends with them.
            auto* thread = new QThread;
            thread->setObjectName(QStringLiteral("keyring"));
            shared = new KeychainThread;
            shared->moveToThread(thread);
            thread->start();
            // The application's end stops the thread, giving a job in
            // flight a moment to finish.
            qAddPostRoutine([] {
                stopped = true;
                if (QThread* keyring = shared ? shared->thread() : nullptr) {
                    keyring->quit();
                    keyring->wait(2000);
                }
            });
        }
        return shared;
    }

    // From any thread but this one.
    void submit(std::shared_ptr<Call> call)
    {
        QMetaObject::invokeMethod(
            this, [this, call = std::move(call)]() mutable { enqueue(std::move(call)); }, Qt::QueuedConnection);
    }

private:
    void enqueue(std::shared_ptr<Call> call)
    {
        m_queue.push_back(std::move(call));
        startNext();
    }

    void startNext()
    {
        while (!m_running && !m_queue.empty()) {
            std::shared_ptr<Call> call = std::move(m_queue.front());
            m_queue.pop_front();
            // A caller that gave up before its call began has been told
            // "unavailable": nothing may happen behind its back.
            if (call->isAbandoned())
                continue;
            m_running = true;
            start(std::move(call));
        }
    }

    void finish(const std::shared_ptr<Call>& call, Keyring::Status status, QByteArray data = {})
    {
        call->finish(status, std::move(data));
        m_running = false;
        startNext();
    }

    template <typename Job>
    void run(Job* job, const std::shared_ptr<Call>& call, std::function<void(QKeychain::Error, QByteArray)> then)
    {
        job->setKey(call->account);
        job->setAutoDelete(true);
        // Never QtKeychain's settings file: where no keyring runs, the
        // caller uses the file store instead.
        job->setInsecureFallback(false);
        connect(job, &QKeychain::Job::finished, this, [then = std::move(then)](QKeychain::Job* done) {
            QByteArray data;
            if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
                data = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
            then(done->error(), std::move(data));
        });
        job->start();
    }

    // Every call starts by asking where its item lies, which unlocks
    // nothing: an item that lies only behind a lock answers denied without
    // QtKeychain, since the library under it would put up an unlock prompt
    // and hold the call (and every call behind it) until it is answered.
    // That library would also answer "no such item" once the prompt was
    // dismissed: taken at its word, an add would go on to write, and a user
    // who unlocked at the write's own prompt would see the kept key
    // replaced. Otherwise QtKeychain reads, which asks nobody where no item
    // is locked (and serves a backend other than the Secret Service alike).
    void start(std::shared_ptr<Call> call)
    {
        const std::optional<Found> found = search(itemAttributes(call->service, call->account));
        if (found && found->unlocked.isEmpty() && !found->locked.isEmpty())
            finish(call, Keyring::Status::denied);
        else
            read(std::move(call));
    }

    // The Secret Service has no "add only" (a store replaces an item with
    // the same attributes) and deletes without saying whether anything was
    // there: every call reads first.
    void read(std::shared_ptr<Call> call)
    {
        run(new QKeychain::ReadPasswordJob(call->service), call, [this, call](QKeychain::Error error, QByteArray data) {
            const Keyring::Status status = statusOf(error);
            switch (call->kind) {
            case Call::Kind::read:
                finish(call, status, std::move(data));
                return;
            case Call::Kind::add:
                // Only a definite "no such item" lets the write go ahead, and
                // only into a collection that takes it without a prompt.
                if (status == Keyring::Status::success)
                    finish(call, Keyring::Status::duplicateItem);
                else if (status != Keyring::Status::itemNotFound)
                    finish(call, status);
                else if (const QString collection = defaultCollection();
                         !collection.isEmpty() && collectionLocked(collection))
                    finish(call, Keyring::Status::denied);
                else
                    write(call);
                return;
            case Call::Kind::remove:
                if (status != Keyring::Status::success)
                    finish(call, status);
                else
                    erase(call);
                return;
            }
        });
    }

    void write(const std::shared_ptr<Call>& call)
    {
        if (call->isAbandoned()) {
            finish(call, Keyring::Status::unavailable);
            return;
        }
        auto* job = new QKeychain::WritePasswordJob(call->service);
        job->setBinaryData(call->secret);
        run(job, call, [this, call](QKeychain::Error error, QByteArray) { finish(call, statusOf(error)); });
    }

    void erase(const std::shared_ptr<Call>& call)
    {
        if (call->isAbandoned()) {
            finish(call, Keyring::Status::unavailable);
            return;
        }
        run(new QKeychain::DeletePasswordJob(call->service), call,
            [this, call](QKeychain::Error error, QByteArray) { finish(call, statusOf(error)); });
    }

    std::deque<std::shared_ptr<Call>> m_queue;
    bool m_running = false;
};

// Hands the call to the keyring thread and waits, at most `timeout`, for
// its outcome. Blocking; no event loop runs meanwhile.
std::expected<QByteArray, Keyring::Status> perform(Call::Kind kind, const QString& service, const QString& account,
                                                   const QByteArray& secret, std::chrono::milliseconds timeout)
{
    KeychainThread* keychain = KeychainThread::instance();
    if (!keychain || QThread::currentThread() == keychain->thread())
        return std::unexpected(Keyring::Status::unavailable);
    auto call = std::make_shared<Call>();
    call->kind = kind;
    call->service = service;
    call->account = account;
    call->secret = secret;
    keychain->submit(call);
    std::unique_lock lock(call->mutex);
    if (!call->finished.wait_for(lock, timeout, [&] { return call->done; })) {
        call->abandoned = true;
        return std::unexpected(Keyring::Status::unavailable);
    }
    if (call->status != Keyring::Status::success)
        return std::unexpected(call->status);
    return call->data;
}

} // namespace

SecretServiceKeyring::SecretServiceKeyring(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

bool SecretServiceKeyring::isRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Blocking calls that wait on the connection, not in an event loop.
    const auto ask = [&bus](const QString& method, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block);
    };
    const QDBusReply<bool> owned = ask(QStringLiteral("NameHasOwner"), {secretsName});
    if (owned.isValid() && owned.value())
        return true;
    const QDBusReply<QStringList> activatable = ask(QStringLiteral("ListActivatableNames"), {});
    return activatable.isValid() && activatable.value().contains(secretsName);
}

bool SecretServiceKeyring::isLocked()
{
    // Asked of the service only while it runs: a call would start it.
    if (!isOwned())
        return false;
    const QString collection = defaultCollection();
    return !collection.isEmpty() && collectionLocked(collection);
}

bool SecretServiceKeyring::holdsItems(const QStringList& services)
{
    if (!isOwned())
        return false;
    for (const QString& service : services) {
        const std::optional<Found> found = search(itemAttributes(service, {}));
        if (found && (!found->unlocked.isEmpty() || !found->locked.isEmpty()))
            return true;
    }
    return false;
}

Keyring::Place SecretServiceKeyring::place()
{
    if (!isRunning())
        return Place::none;
    return isLocked() ? Place::locked : Place::open;
}

void SecretServiceKeyring::unlock(const QStringList& services, QObject* context,
                                  std::function<void(bool unlocked)> done)
{
    // What a call for these services cannot reach now: their locked items,
    // and the collection a new item would go to. Asked without a prompt.
    QStringList locked;
    if (isRunning()) {
        for (const QString& service : services)
            if (const std::optional<Found> found = search(itemAttributes(service, {})))
                locked += found->locked;
        if (const QString collection = defaultCollection(); !collection.isEmpty() && collectionLocked(collection))
            locked.append(collection);
    }
    if (locked.isEmpty()) {
        done(true);
        return;
    }
    SecretServiceUnlock::request(locked, context, std::move(done));
}

std::expected<QByteArray, Keyring::Status> SecretServiceKeyring::read(const QString& service, const QString& account)
{
    return perform(Call::Kind::read, service, account, {}, m_timeout);
}

Keyring::Status SecretServiceKeyring::add(const QString& service, const QString& account, const QByteArray& secret)
{
    const auto outcome = perform(Call::Kind::add, service, account, secret, m_timeout);
    return outcome ? Status::success : outcome.error();
}

Keyring::Status SecretServiceKeyring::remove(const QString& service, const QString& account)
{
    const auto outcome = perform(Call::Kind::remove, service, account, {}, m_timeout);
    return outcome ? Status::success : outcome.error();
}

} // namespace tolvan
