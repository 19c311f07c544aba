// The built service's resident memory while many connections each hold a
// request body that is read to memory, half sent: the buffers of all
// connections stay within their budget (what does not fit is told the
// service is busy), and the memory goes back once those connections close.
// Connections that hold heads, or one client's many bodies, leave room for
// everybody else.
#include "DiskWorld.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <vector>

namespace tolvan {
namespace {

// The resident size of process `pid` in megabytes, from /proc.
double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// The bytes that came to the service's connections on 127.0.0.1:`port` and
// that it has not read yet, from the system's table of TCP sockets; with
// the number of those connections. (A client's socket on another loopback
// address may have the same port number: the address tells them apart.)
std::pair<qint64, int> unreadByTheService(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {-1, 0};
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 unread = 0;
    int connections = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // "sl local rem st tx_queue:rx_queue …"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields[1] != local || fields[3] == "0A")
            continue;
        unread += fields[4].split(':').value(1).toLongLong(nullptr, 16);
        ++connections;
    }
    return {unread, connections};
}

// As many descriptors as the system allows this process: each connection
// is one here too.
rlim_t descriptorsAllowed()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

// An inbox registration of 64 KiB announced, with `bodySent` bytes of its
// body, on `perAddress` connections from each of `addresses` loopback
// addresses "127.0.<subnet>.1" on; the connections (none on a failure).
// With `proxySocket`, through the proxy's socket from the /64s
// "2001:db8:<subnet>:1::/64" on instead.
std::vector<int> heldRegistrations(quint16 port, int subnet, int addresses, int perAddress, qsizetype bodySent,
                                   const QString& proxySocket = {})
{
    const QByteArray head = "POST /v1/inboxes HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 65536\r\n"
                            "X-Tolvan-Time: "
                            + QByteArray::number(test::nowSeconds()) + "\r\nX-Tolvan-Signature: " + QByteArray(86, 'A')
                            + "\r\n";
    const QByteArray body = "\r\n" + QByteArray(bodySent, '{');
    std::vector<int> connections;
    for (int a = 0; a < addresses; ++a) {
        const QByteArray from = "127.0." + QByteArray::number(subnet) + '.' + QByteArray::number(a + 1);
        const QByteArray held =
            proxySocket.isEmpty()
                ? head + body
                : head + "X-Forwarded-For: 2001:db8:" + QByteArray::number(subnet, 16) + ':'
                      + QByteArray::number(a + 1, 16) + "::1\r\n" + body;
        for (int c = 0; c < perAddress; ++c) {
            const int fd = proxySocket.isEmpty() ? test::connectTo(port, from.constData())
                                                 : test::connectToSocket(proxySocket);
            if (fd >= 0)
                connections.push_back(fd);
            if (fd < 0 || ::send(fd, held.constData(), size_t(held.size()), MSG_NOSIGNAL) != held.size()) {
                for (const int open : connections)
                    ::close(open);
                return {};
            }
        }
    }
    return connections;
}

TEST(ServiceMemoryTest, ConnectionsHoldingBodiesStayWithinTheBuffersBudgetAndGiveTheMemoryBack)
{
    constexpr int addresses = 40, perAddress = 50;
    ASSERT_GE(descriptorsAllowed(), rlim_t(addresses * perAddress + 200));

    QTemporaryDir dir;
    test::Service service(dir.path() + "/data", {"--buffer-mb", "16"});
    ASSERT_TRUE(service.running());
    ASSERT_EQ(test::exchange(service.port(), test::Call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}}).status, 404);
    const double before = residentMegabytes(service.pid());
    ASSERT_GT(before, 0);

    // Inbox registrations of 64 KiB announced, all but their last byte sent,
    // from 40 addresses at 50 connections each.
    const std::vector<int> connections = heldRegistrations(service.port(), 1, addresses, perAddress, 65535);
    ASSERT_FALSE(connections.empty());
    // Every byte sent has been taken in (or passed over) by the service.
    EXPECT_TRUE(test::waitUntil([&] { return unreadByTheService(service.port()).first == 0; }, 20'000))
        << unreadByTheService(service.port()).first << " bytes unread";
    const double holding = residentMegabytes(service.pid());

    // Those past the budget were told, in the client's words.
    int busy = 0;
    for (const int fd : connections) {
        char answer[512];
        const ssize_t n = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
        if (n > 0 && QByteArray(answer, int(n)).startsWith("HTTP/1.1 503 ")
            && QByteArray(answer, int(n)).endsWith(R"({"error":"busy"})"))
            ++busy;
    }
    EXPECT_GT(busy, 0);
    EXPECT_TRUE(service.log().contains("busy: the buffers of all connections hold")) << "the log says why";

    // 16 MB of buffers, and each connection's own few kilobytes.
    EXPECT_LT(holding, before + 16 + 32) << "MB resident with " << connections.size() << " connections";

    // Once they close, most of what they took goes back to the system.
    for (const int fd : connections)
        ::close(fd);
    const auto after = [&] { return residentMegabytes(service.pid()); };
    EXPECT_TRUE(test::waitUntil([&] { return after() - before < (holding - before) / 2; }, 5'000))
        << after() << " MB resident after they closed";
    std::printf("resident: %.1f MB at start, %.1f MB with %zu connections holding a body, %.1f MB after they closed "
                "(%d told busy)\n",
                before, holding, connections.size(), after(), busy);
    EXPECT_TRUE(service.running());
}

// Requests held open that a client cannot be told apart from an owner's
// before their bodies come: heads that announce a registration of 64 KiB
// from 20 addresses, and one address's registrations with all but their
// last byte sent. The buffers hold what came, and no address more than its
// part: the owner's list and an upload go through beside them.
TEST(ServiceMemoryTest, HeldRequestsLeaveTheBuffersForAnOwnersRequests)
{
    ASSERT_GE(descriptorsAllowed(), rlim_t(1200));
    struct Case {
        const char* name;
        int addresses;
        int perAddress;
        qsizetype bodySent;
    };
    const Case cases[] = {{"heads from 20 addresses", 20, 50, 0}, {"one address's bodies", 1, 60, 65535}};
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        QTemporaryDir dir;
        test::Service service(dir.path() + "/data", {"--buffer-mb", "4", "--rate-per-address", "100000",
                                                     "--unsigned-rate-per-address", "100000"});
        ASSERT_TRUE(service.running()) << service.log().constData();
        test::InboxOwner owner(service.port());
        ASSERT_EQ(owner.registerInbox().status, 200);
        ASSERT_EQ(owner.addToken("held-token").status, 201);

        const std::vector<int> connections =
            heldRegistrations(service.port(), 2, one.addresses, one.perAddress, one.bodySent);
        ASSERT_FALSE(connections.empty());
        EXPECT_TRUE(test::waitUntil([&] { return unreadByTheService(service.port()).first == 0; }, 20'000))
            << unreadByTheService(service.port()).first << " bytes unread";

        const test::Answer listed = owner.send(owner.listing());
        EXPECT_EQ(listed.status, 200) << listed.body.constData();
        const test::Answer stored = owner.send(owner.upload("held-token", QByteArray(100'000, 'u')));
        EXPECT_EQ(stored.status, 201) << stored.body.constData();
        // Heads alone take so little that none of them is turned away; of
        // one address's bodies, those past its part are.
        const bool someBusy = service.log().contains("those of 127.0.2.1 ");
        EXPECT_EQ(someBusy, one.bodySent > 0) << service.log().constData();
        for (const int fd : connections)
            ::close(fd);
    }
}

// The bytes the connections `fds` (on Unix-domain sockets) have sent that
// their peer has not read yet.
qint64 unreadOf(const std::vector<int>& fds)
{
    qint64 unread = 0;
    for (const int fd : fds) {
        int queued = 0;
        if (::ioctl(fd, SIOCOUTQ, &queued) == 0)
            unread += queued;
    }
    return unread;
}

// As it was measured: through the proxy, the connections of 40 /64s of one
// /48 each held the buffers a /64 may, and together all the service had, so
// that the maker's own requests were told the service was busy. A /48
// holds no more than its part, and the maker's list and uploads go through.
TEST(ServiceMemoryTest, OneSlash48SpreadOverItsSlash64sLeavesTheBuffersForTheMaker)
{
    constexpr int slash64s = 40, perSlash64 = 16;
    ASSERT_GE(descriptorsAllowed(), rlim_t(slash64s * perSlash64 + 200));
    QTemporaryDir dir;
    const QString socket = dir.path() + "/proxy.sock";
    test::Service service(dir.path() + "/data", {"--listen", "unix:" + socket, "--buffer-mb", "32",
                                                 "--rate-per-address", "100000", "--unsigned-rate-per-address",
                                                 "100000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner maker(service.port());
    ASSERT_EQ(maker.registerInbox().status, 200);
    ASSERT_EQ(maker.addToken("maker-token").status, 201);

    // 2001:db8:5:1::/64 to 2001:db8:5:28::/64, each about a megabyte.
    const std::vector<int> connections = heldRegistrations(service.port(), 5, slash64s, perSlash64, 65535, socket);
    ASSERT_EQ(connections.size(), std::size_t(slash64s * perSlash64));
    EXPECT_TRUE(test::waitUntil([&] { return unreadOf(connections) == 0; }, 20'000))
        << unreadOf(connections) << " bytes unread";
    EXPECT_TRUE(service.log().contains("those of 2001:db8:5::/48 ")) << "the log says whose part is full";

    QList<int> statuses;
    for (int i = 0; i < 10; ++i) {
        statuses << maker.send(maker.listing()).status;
        statuses << maker.send(maker.upload("maker-token", QByteArray(100'000, char('a' + i)))).status;
    }
    EXPECT_EQ(statuses.count(200) + statuses.count(201), 20) << test::tally(statuses) << service.log().right(600).constData();
    for (const int fd : connections)
        ::close(fd);
    EXPECT_TRUE(service.running());
}

} // namespace
} // namespace tolvan
