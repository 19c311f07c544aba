#include "server/http/HttpServer.h"

#include "server/Log.h"
#include "server/auth/ClientAddress.h"
#include "server/http/Exchange.h"
#include "server/http/Shared.h"
#include "server/routes/Router.h"
#include "server/store/Blobs.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Socket = HttpSocket;
using Stream = beast::basic_stream<HttpProtocol>;

namespace {

// Bytes of a body taken from the connection at a time; with the read buffer
// this is what one connection holds while a body arrives.
constexpr std::size_t chunkSize = 32 * 1024;
constexpr std::size_t readBufferLimit = 32 * 1024;
constexpr std::uint32_t headerLimit = 16 * 1024;
// A head is read this much at a time, so its buffer grows only with the
// bytes that came; what is left of a refused request is read past in
// pieces of the second size.
constexpr std::size_t headReadSize = 4096;
constexpr std::size_t drainSize = 4096;

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A request target as the log shows it: bytes outside printable ASCII, and
// in the query everything but letters, digits and "-._~=&%+", as "%XX", so
// that what a client puts there is read as its own text and never as more
// of the line.
std::string loggedTarget(std::string_view target)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(target.size());
    bool query = false;
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = std::isalnum(byte) || std::string_view("-._~=&%+").find(c) != std::string_view::npos;
        if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '\\' || (query && !plain)) {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
        query = query || c == '?';
    }
    return out;
}

std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Socket socket, HttpServer::Shared& shared, std::string peer, bool fromProxy)
        : m_stream(std::move(socket)), m_buffer(readBufferLimit), m_shared(shared), m_peer(std::move(peer)),
          m_fromProxy(fromProxy), m_client(fromProxy ? std::string() : addressKey(m_peer)),
          m_fileTimer(m_stream.get_executor()), m_bodyTimer(m_stream.get_executor())
    {
    }
    ~Connection()
    {
        if (m_file >= 0)
            ::close(m_file);
        m_shared.hold(m_client, m_held, 0);
        m_shared.release(m_peer, m_fromProxy);
    }

    void start() { waitForRequest(true); }

private:
    using Clock = std::chrono::steady_clock;

    // Waits for the first byte of the next request (a new connection's
    // header deadline, or the keep-alive wait), then reads its head.
    void waitForRequest(bool first)
    {
        // A new connection's head is due within the deadline of its start;
        // a later request's within the deadline of its first byte.
        m_headDue = first ? std::optional(Clock::now() + m_shared.settings.headerDeadline) : std::nullopt;
        if (m_buffer.size() > 0) {
            readHead();
            return;
        }
        // An idle connection holds no more than the byte it waits for. The
        // proxy's next request may be another client's: until its head
        // says whose, it is the proxy's.
        m_buffer.shrink_to_fit();
        holdBuffers(0);
        if (m_fromProxy)
            m_client.clear();
        m_stream.expires_after(first ? m_shared.settings.headerDeadline : m_shared.settings.keepAlive);
        m_stream.async_read_some(m_buffer.prepare(1024),
                                 [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                     if (error) {
                                         self->close();
                                         return;
                                     }
                                     self->m_buffer.commit(bytes);
                                     self->readHead();
                                 });
    }

    void readHead()
    {
        m_head = RequestHead{};
        m_started = Clock::now();
        m_headParser.emplace();
        m_headParser->header_limit(headerLimit);
        // The route's cap is checked against the announced length before a
        // body byte is read; the parser must not refuse first. (Boost 1.74
        // takes boost::none here for "no limit" but then compares the length
        // with the empty optional and refuses every body.)
        m_headParser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_headBytes = 0;
        if (m_headDue)
            m_stream.expires_at(*m_headDue);
        else
            m_stream.expires_after(m_shared.settings.headerDeadline);
        parseHead();
    }

    // Gives the parser what has come; reads more, a piece at a time and
    // within the buffers' budget, while the head is not whole.
    void parseHead()
    {
        if (m_buffer.size() > 0) {
            beast::error_code error;
            const std::size_t used = m_headParser->put(m_buffer.data(), error);
            m_buffer.consume(used);
            m_headBytes += used;
            if (error != http::error::need_more && (error || m_headParser->is_header_done())) {
                onHead(error);
                return;
            }
        }
        if (m_buffer.size() >= readBufferLimit) {
            onHead(http::error::header_limit);
            return;
        }
        const auto space = m_buffer.prepare(std::min(headReadSize, readBufferLimit - m_buffer.size()));
        if (!holdBuffers(m_buffer.capacity())) {
            refuseForBuffers();
            return;
        }
        m_stream.async_read_some(space, [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
            self->m_buffer.commit(bytes);
            if (!error) {
                self->parseHead();
                return;
            }
            // A peer that ends its half of the connection within a head
            // sent a head cut short.
            if ((error == net::error::eof || error == http::error::end_of_stream) && self->m_buffer.size() > 0) {
                error = {};
                self->m_headParser->put_eof(error);
            }
            self->onHead(error ? error : beast::error_code(http::error::partial_message));
        });
    }

    // Past the buffers' budget: the request waits for nothing, it is told to
    // come back, and the log says why.
    void refuseForBuffers()
    {
        if (m_head.method.empty()) {
            m_head.method = "?";
            m_head.target = "?";
        }
        const auto& budget = m_shared.budget;
        const std::string network = BufferBudget::networkOf(m_client);
        Response busy = Response::error(
            503, "busy",
            "the buffers of all connections hold " + std::to_string(budget.held()) + " of "
                + std::to_string(budget.limit()) + " bytes"
                + (m_client.empty() ? std::string()
                                    : ", those of " + m_client + ' ' + std::to_string(budget.heldBy(m_client)) + " of "
                                          + std::to_string(budget.clientLimit()))
                + (network.empty() ? std::string()
                                   : ", those of " + network + ' ' + std::to_string(budget.heldBy(network)) + " of "
                                         + std::to_string(budget.networkLimit())));
        busy.headers.emplace_back("Retry-After", "5");
        respond(std::move(busy), true);
    }

    boost::asio::thread_pool& workers() { return m_signed ? m_shared.workers : m_shared.strangerWorkers; }

    // This connection's share of the buffers' budget, set to `bytes`.
    bool holdBuffers(std::uint64_t bytes)
    {
        if (!m_shared.hold(m_client, m_held, bytes))
            return false;
        m_held = bytes;
        return true;
    }

    // What the buffers of this connection hold now: the head's fields as
    // the parser keeps them and their copy, the read buffer, the piece a
    // body is taken in, and a body kept in memory so far.
    std::uint64_t buffersHeld() const
    {
        return 2 * m_headBytes + m_buffer.capacity() + m_chunkHeld
               + (m_incoming && !m_incoming->toFile() ? m_incoming->memory() : 0);
    }

    void onHead(beast::error_code error)
    {
        if (error == beast::error::timeout) {
            logLine(m_peer + " header not complete within the deadline: closed");
            close();
            return;
        }
        if (error == http::error::end_of_stream || error == net::error::eof
            || error == net::error::connection_reset) {
            close();
            return;
        }
        if (error) {
            const bool tooLong = error == http::error::header_limit;
            m_head.method = "?";
            m_head.target = "?";
            respond(Response::error(tooLong ? 431 : 400, "bad_request", "head: " + error.message()), true);
            return;
        }
        // The fields as the parser keeps them, and their copy below.
        if (!holdBuffers(buffersHeld())) {
            refuseForBuffers();
            return;
        }
        const auto& request = m_headParser->get();
        m_version = request.version();
        m_keepAlive = request.keep_alive();
        m_head.method = std::string(request.method_string());
        m_head.target = std::string(request.target());
        for (const auto& field : request)
            m_head.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
        if (const auto length = m_headParser->content_length())
            m_head.contentLength = *length;
        m_head.chunked = m_headParser->chunked();
        m_bodyExpected = m_head.chunked || (m_head.contentLength && *m_head.contentLength > 0);
        m_head.address = m_peer;
        if (m_fromProxy) {
            // The proxy appends the address it saw last.
            const auto forwarded = m_head.values("x-forwarded-for");
            if (!forwarded.empty()) {
                const std::string_view last = forwarded.back();
                const std::size_t comma = last.rfind(',');
                const std::string address = trimmed(comma == std::string_view::npos ? last : last.substr(comma + 1));
                if (!address.empty())
                    m_head.address = address;
            }
            // What this request holds is its client's from now on, within
            // that client's part of the budget.
            const std::uint64_t held = m_held;
            holdBuffers(0);
            m_client = addressKey(m_head.address);
            if (!holdBuffers(held)) {
                refuseForBuffers();
                return;
            }
        }
        if (!m_head.values("transfer-encoding").empty() && !m_head.chunked) {
            // A body framed by a coding that is not chunked has no length
            // both ends agree on (a proxy in front may have read it another
            // way): it is not read at all.
            respond(Response::error(400, "bad_request", "a transfer coding other than chunked"), true);
            return;
        }
        // The router may ask the store: off the network threads, on those of
        // signed requests or on those of the requests nobody signs.
        m_signed = Router::isSignedRequest(m_head);
        net::post(workers(), [self = shared_from_this()] {
            Router::Admission admission = self->m_shared.router.admit(self->m_head);
            net::post(self->m_stream.get_executor(), [self, admission = std::move(admission)]() mutable {
                self->onAdmission(std::move(admission));
            });
        });
    }

    void onAdmission(Router::Admission admission)
    {
        m_admission = std::move(admission);
        if (m_admission.refusal) {
            // A body that was announced is never read: the connection ends.
            respond(*m_admission.refusal, m_bodyExpected);
            return;
        }
        // A body read to memory is there whole before it is judged; one to a
        // file passes through a piece at a time. Either takes buffers only
        // as its bytes come: a head that announces a body and sends none
        // holds no more than itself.
        const std::uint64_t announced = m_head.contentLength.value_or(0);
        m_chunkSize = m_admission.bodyToFile ? chunkSize : std::size_t(std::clamp<std::uint64_t>(announced, 1, chunkSize));
        if (m_buffer.size() == 0)
            m_buffer.shrink_to_fit();
        if (!holdBuffers(buffersHeld())) {
            refuseForBuffers();
            return;
        }
        std::error_code error;
        m_incoming = m_admission.bodyToFile ? m_shared.blobs.incomingFile(error, m_admission.room)
                                            : Blobs::incomingMemory();
        if (!m_incoming) {
            respond(error == std::errc::no_space_on_device
                        ? Response::error(507, "no_space", "no room for the body: " + error.message())
                        : Response::error(503, "busy", "no temporary file: " + error.message()),
                    true);
            return;
        }
        m_bodyParser.emplace(std::move(*m_headParser));
        m_headParser.reset();
        m_bodyParser->body_limit(m_admission.maxBody);
        m_bodyStarted = Clock::now();
        if (m_bodyExpected && m_version >= 11 && asksToContinue()) {
            // The client waits to hear that the head was admitted before it
            // sends the body (a refusal went out instead of this).
            static constexpr std::string_view goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            m_stream.expires_after(m_shared.settings.idleRead);
            net::async_write(m_stream, net::buffer(goOn.data(), goOn.size()),
                             [self = shared_from_this()](beast::error_code error, std::size_t) {
                                 if (error) {
                                     self->close();
                                     return;
                                 }
                                 self->m_bodyStarted = Clock::now();
                                 self->readBody();
                             });
            return;
        }
        readBody();
    }

    bool asksToContinue() const
    {
        const auto expectations = m_head.values("expect");
        return std::any_of(expectations.begin(), expectations.end(),
                           [](std::string_view value) { return lower(trimmed(value)) == "100-continue"; });
    }

    // Gives the parser what has come of the body, a piece at a time, each
    // piece no larger than what came; waits for more when it is all taken.
    void readBody()
    {
        for (;;) {
            if (m_bodyParser->is_done()) {
                onBody();
                return;
            }
            if (m_buffer.size() == 0 || m_needMore) {
                awaitBody();
                return;
            }
            const std::size_t piece = std::min(m_chunkSize, m_buffer.size());
            if (piece > m_chunkHeld) {
                if (!holdBuffers(buffersHeld() - m_chunkHeld + piece)) {
                    refuseForBuffers();
                    return;
                }
                m_chunk = std::make_unique<char[]>(piece);
                m_chunkHeld = piece;
            }
            auto& body = m_bodyParser->get().body();
            body.data = m_chunk.get();
            body.size = m_chunkHeld;
            beast::error_code error;
            const std::size_t used = m_bodyParser->put(m_buffer.data(), error);
            m_buffer.consume(used);
            // A chunk's size line not whole yet: the rest is read first.
            m_needMore = error == http::error::need_more || (!error && used == 0);
            if (m_needMore || error == http::error::need_buffer)
                error = {};
            if (!takePart(error, m_chunkHeld - body.size))
                return;
        }
    }

    // Waits for more of the body holding nothing but what has come, then
    // reads what is there, and no more, into the read buffer.
    void awaitBody()
    {
        m_chunk.reset();
        m_chunkHeld = 0;
        if (m_buffer.size() == 0)
            m_buffer.shrink_to_fit();
        holdBuffers(buffersHeld());
        m_bodyWaitExpired = false;
        m_bodyTimer.expires_after(m_shared.settings.idleRead);
        m_bodyTimer.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error)
                return;
            self->m_bodyWaitExpired = true;
            beast::error_code ignored;
            self->m_stream.socket().cancel(ignored);
        });
        m_stream.socket().async_wait(Socket::wait_read, [self = shared_from_this()](beast::error_code error) {
            self->m_bodyTimer.cancel();
            if (self->m_bodyWaitExpired)
                error = beast::error::timeout;
            if (error) {
                self->takePart(error, 0);
                return;
            }
            self->readArrived();
        });
    }

    void readArrived()
    {
        beast::error_code error;
        const std::size_t ready = m_stream.socket().available(error);
        const std::size_t room = readBufferLimit - m_buffer.size();
        if (room == 0) {
            respond(Response::error(400, "bad_request", "body: a chunk's size line past "
                                                            + std::to_string(readBufferLimit) + " bytes"),
                    true);
            return;
        }
        const auto space = m_buffer.prepare(std::clamp<std::size_t>(error ? 1 : ready, 1, room));
        if (!holdBuffers(buffersHeld())) {
            refuseForBuffers();
            return;
        }
        m_stream.expires_after(m_shared.settings.idleRead);
        m_stream.async_read_some(space, [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
            self->m_buffer.commit(bytes);
            self->m_needMore = false;
            if (error == net::error::eof)
                error = http::error::partial_message;
            if (error) {
                self->takePart(error, 0);
                return;
            }
            self->readBody();
        });
    }

    // Takes `got` bytes of the body from the piece, or ends the request on
    // `error`; false when the request has ended (answered or closed).
    bool takePart(beast::error_code error, std::size_t got)
    {
        if (!error && got > 0 && !m_incoming->write(m_chunk.get(), got)) {
            respond(Response::error(503, "busy", "the body could not be written"), true);
            return false;
        }
        if (!error && !m_incoming->toFile() && !holdBuffers(buffersHeld())) {
            refuseForBuffers();
            return false;
        }
        if (error == http::error::body_limit) {
            respond(Response::error(413, "too_big", "body past its limit"), true);
            return false;
        }
        if (error) {
            // Its temporary file is gone before the log says so.
            const std::uint64_t arrived = m_incoming->size();
            m_incoming.reset();
            logLine(m_head.address + ' ' + m_head.method + ' ' + loggedTarget(m_head.target) + " body cut after "
                    + std::to_string(arrived) + " bytes (" + error.message() + "): nothing stored");
            close();
            return false;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - m_bodyStarted).count();
        if (seconds > double(m_shared.settings.uploadGrace.count())
            && double(m_incoming->size()) / seconds < double(m_shared.settings.minUploadBytesPerSecond)) {
            respond(Response::error(408, "too_slow", std::to_string(m_incoming->size()) + " bytes in "
                                                         + std::to_string(int(seconds)) + " s"),
                    true);
            return false;
        }
        return true;
    }

    void onBody()
    {
        m_chunk.reset();
        m_chunkHeld = 0;
        m_incoming->finish();
        net::post(workers(), [self = shared_from_this()] {
            Response response = self->m_shared.router.finish(self->m_head, self->m_admission, *self->m_incoming);
            net::post(self->m_stream.get_executor(), [self, response = std::move(response)]() mutable {
                self->m_incoming.reset();
                self->respond(std::move(response), false);
            });
        });
    }

    // As long as the slowest reader the service waits for would take.
    std::chrono::seconds writeDeadline(std::uint64_t bytes) const
    {
        return std::chrono::seconds(30)
               + std::chrono::seconds(bytes / std::max<std::uint64_t>(1, m_shared.settings.minUploadBytesPerSecond));
    }

    template <class Message>
    void write(std::shared_ptr<Message> message, std::uint64_t bytes, bool keep)
    {
        m_stream.expires_after(writeDeadline(bytes));
        http::async_write(m_stream, *message,
                          [self = shared_from_this(), message, keep](beast::error_code error, std::size_t) {
                              if (error) {
                                  self->close();
                                  return;
                              }
                              self->written(keep);
                          });
    }

    // An answer is out: the next request, or the end.
    void written(bool keep)
    {
        if (!keep) {
            linger();
            return;
        }
        m_headParser.reset();
        m_bodyParser.reset();
        waitForRequest(false);
    }

    // A package goes from its file to the socket by sendfile(): no copy
    // through the service and a few calls for what a read-and-write loop
    // would take in many small pieces. The head goes first, as any other.
    void sendFile(const Response& response, bool keep, bool closeAfter)
    {
        const int fd = m_shared.blobs.openPackage(response.package);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            const std::string why = std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            respond(Response::error(404, "not_found", "package file gone: " + why), closeAfter);
            return;
        }
        m_file = fd;
        m_fileOffset = 0;
        m_fileSize = std::uint64_t(info.st_size);
        auto head = std::make_shared<http::response<http::empty_body>>();
        dress(*head, response, keep);
        head->content_length(m_fileSize);
        logRequest(response, m_fileSize);
        // One deadline for the head and the whole file, as for any answer.
        m_fileTimer.expires_after(writeDeadline(m_fileSize));
        m_fileTimer.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error) {
                logLine(self->m_head.address + ' ' + self->m_head.method + ' ' + loggedTarget(self->m_head.target)
                        + " answer not taken within its deadline: closed");
                self->close();
            }
        });
        auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*head);
        m_stream.expires_never();
        http::async_write_header(m_stream, *serializer,
                                 [self = shared_from_this(), head, serializer, keep](beast::error_code error, std::size_t) {
                                     if (error) {
                                         self->endFile();
                                         self->close();
                                         return;
                                     }
                                     self->pumpFile(keep);
                                 });
    }

    void pumpFile(bool keep)
    {
        auto& socket = m_stream.socket();
        beast::error_code ignored;
        socket.native_non_blocking(true, ignored);
        while (m_fileOffset < off_t(m_fileSize)) {
            const std::size_t left = std::size_t(m_fileSize - std::uint64_t(m_fileOffset));
            const ssize_t sent = ::sendfile(socket.native_handle(), m_file, &m_fileOffset, std::min<std::size_t>(left, 1u << 30));
            if (sent > 0 || (sent < 0 && errno == EINTR))
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                socket.async_wait(Socket::wait_write, [self = shared_from_this(), keep](beast::error_code error) {
                    if (error) {
                        self->endFile();
                        self->close();
                        return;
                    }
                    self->pumpFile(keep);
                });
                return;
            }
            // The peer went, or the file ended early: the answer cannot be
            // whole, so the connection ends with it.
            logLine(m_head.address + ' ' + m_head.method + ' ' + loggedTarget(m_head.target) + " answer cut after "
                    + std::to_string(m_fileOffset) + " bytes ("
                    + (sent < 0 ? std::string(std::strerror(errno)) : std::string("file shorter than announced")) + ')');
            endFile();
            close();
            return;
        }
        endFile();
        written(keep);
    }

    void endFile()
    {
        m_fileTimer.cancel();
        if (m_file >= 0)
            ::close(m_file);
        m_file = -1;
    }

    template <class Message>
    void dress(Message& message, const Response& response, bool keep)
    {
        message.version(m_version ? m_version : 11);
        message.result(http::int_to_status(unsigned(response.status)));
        if (response.status != 204)
            message.set(http::field::content_type, response.contentType);
        message.set(http::field::cache_control, "no-store");
        message.set("X-Content-Type-Options", "nosniff");
        for (const auto& [name, value] : response.headers)
            message.set(name, value);
        message.keep_alive(keep);
    }

    void respond(Response response, bool closeAfter)
    {
        const bool keep = m_keepAlive && !closeAfter;
        if (!response.package.empty()) {
            sendFile(response, keep, closeAfter);
            return;
        }
        auto message = std::make_shared<http::response<http::string_body>>();
        dress(*message, response, keep);
        message->body() = std::move(response.body);
        message->prepare_payload();
        const std::uint64_t bytes = message->body().size();
        logRequest(response, bytes);
        write(message, bytes, keep);
    }

    void logRequest(const Response& response, std::uint64_t bytes)
    {
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started).count();
        logLine(m_head.address + ' ' + m_head.method + ' ' + loggedTarget(m_head.target) + ' '
                + std::to_string(response.status)
                + ' ' + std::to_string(bytes) + "B " + std::to_string(milliseconds) + "ms " + response.verdict);
    }

    // Ends a connection whose request was not read whole (a refusal before
    // the body): sends nothing more, and reads a little of what still comes
    // before closing, so that the peer's kernel does not answer the unread
    // bytes with a reset that throws away the refusal it is about to read.
    void linger()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(Socket::shutdown_send, ignored);
        m_drained = 0;
        m_incoming.reset();
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        m_chunk = std::make_unique<char[]>(drainSize);
        m_chunkSize = drainSize;
        holdBuffers(drainSize);
        m_stream.expires_after(std::chrono::seconds(2));
        drain();
    }

    void drain()
    {
        m_stream.async_read_some(net::buffer(m_chunk.get(), m_chunkSize),
                                 [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                     self->m_drained += bytes;
                                     if (error || self->m_drained > (1u << 20)) {
                                         self->m_stream.close();
                                         return;
                                     }
                                     self->drain();
                                 });
    }

    void close()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(Socket::shutdown_send, ignored);
        m_stream.close();
    }

    Stream m_stream;
    beast::flat_buffer m_buffer;
    HttpServer::Shared& m_shared;
    std::string m_peer;
    // Whether the peer is the proxy, whose X-Forwarded-For is believed.
    bool m_fromProxy;
    // Whose part of the buffers' budget this connection takes from: its
    // peer's addressKey(), or for the proxy's that of the client its
    // request names (none before a head names one).
    std::string m_client;
    // This connection's share of the buffers' budget.
    std::uint64_t m_held = 0;
    // Whether the request under way is signed: whose threads do its work.
    bool m_signed = false;
    // The bytes of the head being read, or read last.
    std::uint64_t m_headBytes = 0;

    std::optional<http::request_parser<http::empty_body>> m_headParser;
    std::optional<http::request_parser<http::buffer_body>> m_bodyParser;
    RequestHead m_head;
    Router::Admission m_admission;
    std::unique_ptr<Incoming> m_incoming;
    std::unique_ptr<char[]> m_chunk;
    // The size of the pieces a body is taken in, and of the one held now.
    std::size_t m_chunkSize = chunkSize;
    std::size_t m_chunkHeld = 0;
    // The buffer holds only the start of a piece the parser cannot take yet.
    bool m_needMore = false;
    unsigned m_version = 11;
    bool m_keepAlive = false;
    bool m_bodyExpected = false;
    std::size_t m_drained = 0;
    std::optional<Clock::time_point> m_headDue;
    // The package being sent, and how far.
    int m_file = -1;
    off_t m_fileOffset = 0;
    std::uint64_t m_fileSize = 0;
    net::steady_timer m_fileTimer;
    // The wait for more of a body, which the stream's own deadline does not
    // cover.
    net::steady_timer m_bodyTimer;
    bool m_bodyWaitExpired = false;
    Clock::time_point m_started;
    Clock::time_point m_bodyStarted;
};

} // namespace

void serveHttpConnection(HttpSocket socket, HttpServer::Shared& shared, std::string peer, bool fromProxy)
{
    std::make_shared<Connection>(std::move(socket), shared, std::move(peer), fromProxy)->start();
}

} // namespace tolvan::server
