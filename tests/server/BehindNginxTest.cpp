// The built service behind real nginx, configured from the sample site file
// the README hands to whoever runs one (plain HTTP on loopback in place of
// its TLS), reaching the service by its socket as the sample unit makes it:
// the client's own calls carry the largest package up and down, too big a
// package is refused in the client's words, the service counts the address
// nginx forwards (and only nginx's), a local user who connects to the
// service directly is one capped client whatever he forwards, nobody but
// nginx's group opens the socket, nginx caps the requests of one address
// under way, and invite links open.
#include "Nginx.h"

#include <QSet>
#include "Service.h"

#include <gtest/gtest.h>

#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "mailbox/Mailbox.h"
#include "mailbox/ShortLink.h"
#include "platform/FileKeyring.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <memory>

namespace tolvan {
namespace {

// RFC 8032, section 7.1, test 1.
const QByteArray nginxTestSecret =
    QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

class NginxCollecting final : public Mailbox::PackageReceiver {
public:
    Mailbox::Receipt receive(const QByteArray& sealed, bool userFeedback) override
    {
        received.append({sealed, userFeedback});
        return Mailbox::Receipt{Mailbox::Receipt::Kind::newItem, {}};
    }
    QList<QPair<QByteArray, bool>> received;
};

class BehindNginxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(m_files.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("sign"), nginxTestSecret),
                  Keyring::Status::success);
        ASSERT_EQ(m_files.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("seal"), QByteArray(32, 's')),
                  Keyring::Status::success);
        DeviceKeys::shared().restart(m_files);
        m_store = std::make_unique<InviteStore>(m_dir.path() + "/Invites.json");
        Mailbox::setReceiver(&m_receiver);
    }
    void TearDown() override
    {
        Mailbox::setReceiver(nullptr);
        Mailbox::configure(Mailbox::Config::standard());
    }

    // The service on its loopback port and on the socket nginx reaches it
    // by, nginx in front of it, and the client pointed at nginx.
    // `before`: lines for nginx's http block before the site.
    void startBoth(const QStringList& options, const QString& before = {})
    {
        m_service = std::make_unique<test::Service>(m_dir.path() + "/data",
                                                    test::Nginx::socketOptions(socket()) + options);
        ASSERT_TRUE(m_service->running()) << m_service->log().constData();
        const QString site = test::siteOnLoopback({socket()});
        ASSERT_FALSE(site.isEmpty()) << "the sample site file is not of the expected shape";
        const QString failure = m_nginx.start(before + site);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        pointTheClientAt(m_nginx.port());
    }
    void pointTheClientAt(quint16 port)
    {
        Mailbox::Config config;
        config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port));
        config.timeout = std::chrono::seconds(60);
        config.invites = [this]() -> InviteStore& { return *m_store; };
        config.webAddress = QStringLiteral("https://x.example");
        config.supportFile = [this](const QString& path) { return m_dir.path() + "/Support/" + path; };
        Mailbox::configure(config);
    }

    template <typename T>
    static T await(QFuture<T> future)
    {
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 90'000));
        return future.result();
    }

    Invite syncedInvite()
    {
        const auto made = m_store->make(std::nullopt, QStringLiteral("Review"));
        EXPECT_TRUE(made);
        EXPECT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
        return *made;
    }

    // A request through nginx, from a loopback address of the caller's.
    test::Answer viaNginx(const test::Call& call, const char* from)
    {
        return test::exchange(m_nginx.port(), call, 20'000, from);
    }
    QString socket() const { return m_nginx.socketPath("mailbox.sock"); }

    QTemporaryDir m_dir;
    FileKeyring m_files{m_dir.path() + "/Keyring"};
    std::unique_ptr<InviteStore> m_store;
    std::unique_ptr<test::Service> m_service;
    test::Nginx m_nginx;
    NginxCollecting m_receiver;
};

TEST_F(BehindNginxTest, TheLargestPackageGoesUpAndDownAndTooBigOnesAreRefusedInTheClientsWords)
{
    startBoth({});
    const Invite invite = syncedInvite();
    QByteArray sealed(26'279'936, '\0');
    for (qsizetype i = 0; i < sealed.size(); ++i)
        sealed[i] = char(i * 7 + i / 251);
    ASSERT_TRUE(await(Mailbox::post(sealed, invite)));
    EXPECT_EQ(await(Mailbox::fetch()), 1);
    ASSERT_EQ(m_receiver.received.size(), 1);
    EXPECT_TRUE(m_receiver.received[0].first == sealed) << "the package came back changed";

    // One byte past the service's cap, and past nginx's own body limit: both
    // say "too_big", which the client tells its user as such.
    for (const qsizetype size : {qsizetype(26'279'937), qsizetype(32 << 20)}) {
        SCOPED_TRACE(size);
        const auto refused = await(Mailbox::post(QByteArray(size, 'x'), invite));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().failure.status, 413);
        EXPECT_EQ(refused.error().failure.code, "too_big");
    }
    EXPECT_EQ(await(Mailbox::fetch()), 0) << "nothing of a refused package is kept";
    EXPECT_EQ(m_receiver.received.size(), 1);
}

TEST_F(BehindNginxTest, TheServiceCountsTheAddressNginxForwardsAndOnlyNginxs)
{
    // An address may make 10 unsigned requests at once, then one a second.
    startBoth({"--unsigned-rate-per-address", "1", "--rate-per-address", "1000"});
    const test::Call link{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}};
    // Takes the burst of requests from `from` to `port`; the statuses of
    // those and of the one after.
    const auto burst = [&](quint16 port, const char* from, auto&& forwarded) {
        QList<int> statuses;
        for (int i = 0; i < 11; ++i) {
            test::Call call = link;
            if (const QByteArray address = forwarded(i); !address.isEmpty())
                call.header("X-Forwarded-For", address);
            statuses.append(test::exchange(port, call, 20'000, from).status);
        }
        return statuses;
    };
    const QList<int> allowed(10, 404);
    const QList<int> thenBusy = allowed + QList<int>{429};
    const auto none = [](int) { return QByteArray(); };

    // Two clients of nginx, two buckets: the first one's being empty leaves
    // the second one's whole. What a client itself claims to be changes
    // nothing: nginx adds the address it saw, and that is the one counted.
    EXPECT_EQ(burst(m_nginx.port(), "127.0.0.3", none), thenBusy);
    EXPECT_EQ(burst(m_nginx.port(), "127.0.0.4", [](int i) { return "10.0.0." + QByteArray::number(i); }), thenBusy);

    // Straight to the service from an address that is not the proxy: its
    // X-Forwarded-For is not believed, so each of these fresh addresses does
    // not get a bucket of its own and the peer's runs out.
    EXPECT_EQ(burst(m_service->port(), "127.0.0.2", [](int i) { return "10.0.1." + QByteArray::number(i); }),
              thenBusy);

    const QByteArray log = m_service->log();
    for (const char* counted : {"127.0.0.3", "127.0.0.4", "127.0.0.2"})
        EXPECT_TRUE(log.contains(QByteArray(counted) + " GET /v1/links/AAAAAAAA 429")) << counted << '\n' << log.constData();
    EXPECT_FALSE(log.contains("10.0.")) << "a claimed address was believed:\n" << log.constData();
}

// The call on the open connection `fd`, which stays open: the answer's
// status, 0 when none came whole within 10 s.
int statusOn(int fd, const test::Call& call)
{
    const QByteArray wire = test::wireOf(call);
    if (::send(fd, wire.constData(), size_t(wire.size()), MSG_NOSIGNAL) != wire.size())
        return 0;
    QByteArray received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const qsizetype length = received.indexOf("Content-Length: ");
            if (length >= 0 && received.size() - headEnd - 4 >= received.mid(length + 16).split('\r').first().toLongLong())
                return received.mid(9, 3).toInt();
        }
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return 0;
        received.append(buffer, n);
    }
    return 0;
}

// Whether the service has closed the connection `fd` (it reads its end).
bool closedByPeer(int fd)
{
    pollfd waiting{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&waiting, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(BehindNginxTest, ALocalUserConnectingDirectlyIsOneCappedClientWhateverHeForwards)
{
    // One address: 8 connections at once, 20 unsigned requests in a burst.
    startBoth({"--max-per-address", "8", "--unsigned-rate-per-address", "5", "--rate-per-address", "1000"});
    // From 127.0.0.1, as nginx would come over TCP: the service holds 8 and
    // closes the others at once.
    std::vector<int> connections;
    for (int i = 0; i < 40; ++i)
        connections.push_back(test::connectTo(m_service->port(), "127.0.0.1"));
    ASSERT_EQ(std::count(connections.begin(), connections.end(), -1), 0);
    EXPECT_TRUE(test::waitUntil(
        [&] { return std::count_if(connections.begin(), connections.end(), closedByPeer) >= 32; }, 10'000));
    std::vector<int> held;
    std::copy_if(connections.begin(), connections.end(), std::back_inserter(held),
                 [](int fd) { return !closedByPeer(fd); });
    EXPECT_EQ(held.size(), 8u);
    EXPECT_GE(m_service->log().count("127.0.0.1 connection refused: too many connections"), 32);

    // On those, each request claims to forward another client: none is
    // believed, and all spend the one bucket of 127.0.0.1.
    QList<int> statuses;
    for (int round = 0; round < 8; ++round)
        for (const int fd : held) {
            test::Call call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}};
            call.header("X-Forwarded-For", "10.0.2." + QByteArray::number(statuses.size()));
            statuses.append(statusOn(fd, call));
        }
    EXPECT_GE(statuses.count(404), 20) << statuses.size();
    EXPECT_LE(statuses.count(404), 23) << "one burst of 20, and what comes back in the moment it takes";
    EXPECT_EQ(statuses.count(404) + statuses.count(429), statuses.size());
    EXPECT_FALSE(m_service->log().contains("10.0.2.")) << "a claimed address was believed";
    for (const int fd : connections)
        ::close(fd);

    // Through nginx, by the socket, the address it forwards is the client.
    EXPECT_EQ(viaNginx(test::Call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}}, "127.0.0.8").status, 404);
    EXPECT_TRUE(m_service->log().contains("127.0.0.8 GET /v1/links/AAAAAAAA 404"));
}

TEST_F(BehindNginxTest, OnlyNginxsGroupMayOpenTheServicesSocket)
{
    startBoth({});
    struct stat info {};
    ASSERT_EQ(::stat(socket().toUtf8().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(viaNginx(test::Call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}}, "127.0.0.5").status, 404);
    // nginx's workers run as nobody here, so the socket is their group's;
    // another user (www-data, in a group of its own) tries it.
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    const gid_t nginxGroup = nobody ? nobody->pw_gid : 0;
    const passwd* other = nobody ? ::getpwnam("www-data") : nullptr;
    if (!other || other->pw_gid == nginxGroup)
        GTEST_SKIP() << "only root can try the socket as another user";
    EXPECT_EQ(info.st_gid, nginxGroup);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socket().toUtf8();
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    const uid_t uid = other->pw_uid;
    const gid_t gid = other->pw_gid;
    const pid_t child = ::fork();
    if (child == 0) {
        // Another user of the machine, in none of nginx's groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            ::_exit(0);
        ::_exit(errno == EACCES ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: another user connected; 2: refused for another reason; 3: no such user";
}

// A connection to nginx from `from` with a request under way: its head and
// a little of its body, the rest still to come. `client`: the address nginx
// is to take the client's for (see clientsPosedAs).
int requestUnderWay(quint16 port, const char* from, const QByteArray& client = {})
{
    const int fd = test::connectTo(port, from);
    if (fd < 0)
        return -1;
    const QByteArray start = "POST /v1/stats HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n"
                             + (client.isEmpty() ? QByteArray() : "X-Test-Client: " + client + "\r\n")
                             + "\r\n{\"v\":1,";
    ::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL);
    return fd;
}

// Before the sample site: nginx takes a loopback peer's X-Test-Client for
// the client's address, so that a test on loopback can be IPv6 clients.
const QString clientsPosedAs = QStringLiteral("set_real_ip_from 127.0.0.0/8;\nreal_ip_header X-Test-Client;\n");

TEST_F(BehindNginxTest, NginxCapsTheConnectionsOfOneClientTheServiceCannotTellApart)
{
    // Behind nginx the service sees one address, nginx's, for every client.
    // Its own rates are out of reach here: a "busy" can only be nginx's.
    startBoth({"--unsigned-rate-per-address", "1000000", "--rate-per-address", "1000000"}, clientsPosedAs);
    // One client as the service counts them: an IPv4 address, an IPv6
    // address's /64 (any address in it), and another client beside it.
    struct Case {
        const char* name;
        const char* from;
        std::function<QByteArray(int)> client;
        QByteArray other;
    };
    const Case cases[] = {
        {"IPv4", "127.0.0.6", [](int) { return QByteArray(); }, {}},
        {"IPv6 /64", "127.0.0.8", [](int i) { return "2001:db8:7:7:" + QByteArray::number(i + 1, 16) + "::1"; },
         "2001:db8:7:8::1"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        // 70 requests under way: nginx lets 64 of them go on to the
        // service, whichever they are, and answers the others at once.
        std::vector<int> held;
        for (int i = 0; i < 70; ++i)
            if (const int fd = requestUnderWay(m_nginx.port(), one.from, one.client(i)); fd >= 0)
                held.push_back(fd);
        ASSERT_EQ(held.size(), 70u);
        const auto answered = [&held] {
            std::vector<int> fds;
            for (int fd : held) {
                pollfd waiting{fd, POLLIN, 0};
                if (::poll(&waiting, 1, 0) == 1)
                    fds.push_back(fd);
            }
            return fds;
        };
        EXPECT_TRUE(test::waitUntil([&] { return answered().size() >= 6; }, 10'000));
        QThread::msleep(300);
        const std::vector<int> refused = answered();
        EXPECT_EQ(refused.size(), 6u);
        if (!refused.empty()) {
            char buffer[4096];
            const ssize_t n = ::recv(refused.front(), buffer, sizeof buffer, 0);
            const QByteArray answer(buffer, std::max<ssize_t>(n, 0));
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 429")) << answer.constData();
            EXPECT_TRUE(answer.endsWith(R"({"error":"busy"})")) << "the app's word for it:\n" << answer.constData();
        }
        test::Call link{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}};
        if (!one.other.isEmpty())
            link.header("X-Test-Client", one.other);
        EXPECT_EQ(viaNginx(link, one.other.isEmpty() ? "127.0.0.7" : one.from).status, 404)
            << "another client is not held back";
        for (int fd : held)
            ::close(fd);
    }
}

TEST_F(BehindNginxTest, InviteLinksOpenThroughNginx)
{
    startBoth({});
    const Invite invite = syncedInvite();
    const auto link = await(ShortLink::make(invite));
    ASSERT_TRUE(link);
    const QString id = QUrl(*link).path().mid(3);
    ASSERT_EQ(id.size(), 8) << link->toStdString();
    for (const QByteArray& path : {"/i/" + id.toLatin1(), QByteArray("/i")}) {
        SCOPED_TRACE(path.constData());
        const test::Answer page = viaNginx(test::Call{"GET", path, {}, {}, {}, {}}, "127.0.0.5");
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.head.contains("Content-Type: text/html")) << page.head.constData();
        EXPECT_TRUE(page.head.contains("Content-Security-Policy: default-src 'none'")) << page.head.constData();
        EXPECT_TRUE(page.body.contains("Open in Tolvan"));
    }
    // The short link itself resolves through nginx too.
    const auto resolved = await(ShortLink::resolve(*link));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->token, invite.token);
    EXPECT_TRUE(m_service->log().contains("127.0.0.5 GET /i/" + id.toLatin1() + " 200"));
}

// Past one machine: two instances on one PostgreSQL database behind one
// nginx, which spreads the requests over both. One is killed while uploads
// go on: every upload it acknowledged is fetched through the other.
TEST_F(BehindNginxTest, TwoInstancesOnPostgreSQLBehindOneNginxLoseNothingWhenOneDies)
{
    // Rates are counted for both instances together: room for the 40
    // uploads at once and the maker's three requests for each.
    test::MailboxesBehindNginx mailboxes(m_dir.path() + "/data",
                                         {"--unsigned-rate-per-address", "1000", "--rate-per-key", "1000"});
    ASSERT_TRUE(mailboxes.why().isEmpty()) << mailboxes.why().toStdString();
    pointTheClientAt(mailboxes.port());

    const Invite invite = syncedInvite();
    QList<QFuture<Mailbox::Result<void>>> posts;
    for (int n = 0; n < 40; ++n) {
        posts.append(Mailbox::post("package " + QByteArray::number(n), invite));
        if (n != 20)
            continue;
        // Some are acknowledged, others under way: the first dies.
        ASSERT_TRUE(test::waitUntil(
            [&] { return std::count_if(posts.cbegin(), posts.cend(), [](const auto& f) { return f.isFinished(); }) >= 5; },
            30'000));
        mailboxes.first().crash();
    }
    QSet<QByteArray> acknowledged;
    QStringList refused;
    for (qsizetype n = 0; n < posts.size(); ++n) {
        const auto posted = await(posts[n]);
        if (posted)
            acknowledged.insert("package " + QByteArray::number(n));
        else
            refused << QStringLiteral("%1: %2 %3").arg(n).arg(posted.error().failure.status).arg(posted.error().failure.code);
    }
    EXPECT_GE(acknowledged.size(), 5);
    EXPECT_TRUE(acknowledged.contains("package 39")) << "the other instance takes what comes after: "
                                                     << refused.join(", ").toStdString();

    // A run through nginx may stop where a request met the dead instance
    // (nginx passes no DELETE on to the other); the next run goes on. An
    // upload may also have been kept with its answer lost in the crash.
    QSet<QByteArray> received;
    for (int run = 0; run < 5 && !received.contains(acknowledged); ++run) {
        await(Mailbox::fetch());
        for (const auto& [bytes, feedback] : m_receiver.received)
            received.insert(bytes);
    }
    EXPECT_TRUE(received.contains(acknowledged)) << (acknowledged - received).size() << " acknowledged lost";
    EXPECT_EQ(received.size(), m_receiver.received.size()) << "each package received once";
    EXPECT_TRUE(mailboxes.second().log().contains("records in PostgreSQL"));

    // With no instance left, nginx says "busy" in the service's words.
    mailboxes.second().crash();
    const test::Answer none = test::exchange(mailboxes.port(), test::Call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}});
    EXPECT_EQ(none.status, 503) << none.head.toStdString() << none.body.toStdString();
    EXPECT_EQ(none.body, R"({"error":"busy"})");
    EXPECT_TRUE(none.head.contains("Retry-After: 5")) << none.head.toStdString();
}

} // namespace
} // namespace tolvan
