// A GET to a loopback server that answers with the bytes each case gives:
// the lengths a hostile or broken local server may send.
#include "platform/LoopbackHttp.h"

#include "platform/DevToolsDouble.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <ostream>

// Found by argument-dependent lookup: QByteArray lives in the global namespace.
void PrintTo(const std::expected<QByteArray, int>& answer, std::ostream* out)
{
    if (answer)
        *out << '"' << answer->left(40).toStdString() << (answer->size() > 40 ? "…" : "") << '"';
    else
        *out << "error " << answer.error();
}

namespace tolvan {
namespace {

using Answer = std::expected<QByteArray, LoopbackHttp::Error>;

// get() blocks, so it runs on a worker thread while this one serves.
Answer fetch(quint16 port, qsizetype limit)
{
    std::future<Answer> running = std::async(std::launch::async, [port, limit] {
        return LoopbackHttp::get(port, "/json/version", std::chrono::seconds(5), limit);
    });
    EXPECT_TRUE(test::waitUntil(
        [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    return running.get();
}

QByteArray answer(const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

TEST(LoopbackHttpTest, LengthsAreCheckedAgainstTheLimitAndTheBody)
{
    constexpr qsizetype limit = 4096;
    const QByteArray full = answer("Content-Length: 5\r\n", "abcde");
    // The body that fills the limit, its head included (a four-digit length).
    const qsizetype room = limit - answer("Content-Length: 0000\r\n", {}).size();
    const auto sized = [](qsizetype length) {
        return answer("Content-Length: " + QByteArray::number(length) + "\r\n", QByteArray(length, 'x'));
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        Answer expected;
    };
    const Case cases[] = {
        {"a whole body", full, QByteArray("abcde")},
        {"no length: up to the end", answer("", "abcde"), QByteArray("abcde")},
        {"the same length twice", answer("Content-Length: 5\r\nContent-Length: 5\r\n", "abcde"), QByteArray("abcde")},
        {"exactly the limit", sized(room), QByteArray(room, 'x')},
        {"one byte past the limit", sized(room + 1), std::unexpected(EMSGSIZE)},
        {"2^63 - 1, body cut short", answer("Content-Length: 9223372036854775807\r\n", "abc"),
         std::unexpected(EMSGSIZE)},
        {"2^64 - 1", answer("Content-Length: 18446744073709551615\r\n", "abc"), std::unexpected(EMSGSIZE)},
        {"2^64 + 5 wraps to 5 when counted carelessly", answer("Content-Length: 18446744073709551621\r\n", "abcde"),
         std::unexpected(EMSGSIZE)},
        {"a body cut short", answer("Content-Length: 100\r\n", "abc"), std::unexpected(EBADMSG)},
        {"a negative length", answer("Content-Length: -1\r\n", "abc"), std::unexpected(EBADMSG)},
        {"a signed length", answer("Content-Length: +5\r\n", "abcde"), std::unexpected(EBADMSG)},
        {"not a number", answer("Content-Length: 5 bytes\r\n", "abcde"), std::unexpected(EBADMSG)},
        {"an empty length", answer("Content-Length:\r\n", "abcde"), std::unexpected(EBADMSG)},
        {"two lengths that differ", answer("Content-Length: 5\r\nContent-Length: 3\r\n", "abcde"),
         std::unexpected(EBADMSG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Endpoint endpoint(c.bytes);
        EXPECT_EQ(fetch(endpoint.port(), limit), c.expected);
    }
    // The limit counts the head too: the same whole answer, one byte short.
    test::Endpoint endpoint(full);
    EXPECT_EQ(fetch(endpoint.port(), full.size()), QByteArray("abcde"));
    EXPECT_EQ(fetch(endpoint.port(), full.size() - 1), std::unexpected(EMSGSIZE));
}

} // namespace
} // namespace tolvan
