// A new connection's request head must be whole within the head deadline
// (10 s) of the connection's start: a client that waits before its first
// byte gets no second deadline from that byte on.
#include "Service.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QThread>

namespace tolvan {
namespace {

// Whether the service has closed the connection `fd` (its end read).
bool closedByService(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

TEST(HeadDeadlineTest, AHeadStartedLateMustStillBeWholeTenSecondsAfterTheConnectionOpened)
{
    QTemporaryDir dir;
    test::Service service(dir.path() + "/data");
    ASSERT_TRUE(service.running());
    const int fd = test::connectTo(service.port());
    ASSERT_GE(fd, 0);
    const auto opened = std::chrono::steady_clock::now();

    // Silent for 6 s, then one byte of a head that never ends.
    QThread::msleep(6'000);
    ASSERT_FALSE(closedByService(fd));
    ASSERT_EQ(::send(fd, "G", 1, MSG_NOSIGNAL), 1);
    pollfd waiting{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 9'000), 1) << "still open 15 s after it was opened";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    EXPECT_TRUE(closedByService(fd));
    EXPECT_GE(seconds, 9.5);
    EXPECT_LE(seconds, 12.0) << "the head had its deadline again from its first byte";
    ::close(fd);
    // The connection ends as the deadline passes; its log line follows.
    EXPECT_TRUE(test::waitUntil([&] { return service.log().contains("header not complete within the deadline"); }))
        << service.log().constData();
}

} // namespace
} // namespace tolvan
