// Where the HTTP front takes its connections (a TCP address, Unix-domain
// sockets), how many it holds from whom, and the budget of their buffers.
#include "server/http/HttpServer.h"

#include "server/Log.h"
#include "server/auth/ClientAddress.h"
#include "server/http/Shared.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <grp.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tolvan::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The IP address of a TCP peer as text.
std::string peerAddress(const HttpSocket& socket)
{
    // The peer's address comes back as a generic endpoint; its raw socket address is copied into a
    // TCP endpoint so that it can be printed as an IP address.
    boost::system::error_code ignored;
    const HttpProtocol::endpoint endpoint = socket.remote_endpoint(ignored);
    tcp::endpoint ip;
    // A failed query, or an address longer than a TCP endpoint can hold, gives "?", and the
    // connection is then counted under that key.
    if (ignored || endpoint.size() > ip.capacity())
        return "?";
    std::memcpy(ip.data(), endpoint.data(), endpoint.size());
    ip.resize(endpoint.size());
    return ip.address().to_string();
}

std::expected<gid_t, std::string> groupNamed(const std::string& name)
{
    // A name made only of digits is taken as a group number without a lookup: "1001" gives gid
    // 1001, while "1001x" goes on to the lookup.
    unsigned number = 0;
    if (const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        error == std::errc() && end == name.data() + name.size())
        return gid_t(number);
    // Any failed lookup is reported as no such group, including one whose entry needs more than
    // this 16 KiB scratch.
    std::vector<char> scratch(16 * 1024);
    group entry{};
    group* found = nullptr;
    if (::getgrnam_r(name.c_str(), &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return std::unexpected("no group \"" + name + "\"");
    return found->gr_gid;
}

// A socket file a run before left behind takes no connection: it goes. One
// that takes them belongs to a service that runs.
std::expected<void, std::string> clearOldSocket(const std::string& path)
{
    sockaddr_un address{};
    // The path and its terminating zero must fit in sun_path, which the probe below copies it
    // into.
    if (path.size() >= sizeof address.sun_path)
        return std::unexpected(path + ": too long for a socket's path");
    struct stat info {};
    // Nothing at the path means nothing to clear; bind reports any other trouble later.
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    if (!S_ISSOCK(info.st_mode))
        return std::unexpected(path + ": a file that is not a socket is in the way");
    // The probe connects to the file: only a socket with a listener behind it accepts. If the
    // probe socket cannot be made, that counts as no answer, so the file is removed.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool answered = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0)
        ::close(probe);
    if (answered)
        return std::unexpected(path + ": another service listens there");
    // ENOENT is accepted because the file may already be gone by the time of the unlink.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(path + ": " + std::strerror(errno));
    return {};
}

} // namespace

bool HttpServer::Shared::take(const std::string& address, bool fromProxy)
{
    // The total is checked before taking the lock, so a full server refuses without waiting on it.
    if (connections.load() >= settings.maxConnections)
        return false;
    std::lock_guard guard(lock);
    // One client: an IPv4 address, or an IPv6 address's /64.
    int& count = perAddress[fromProxy ? std::string("proxy") : addressKey(address)];
    if (!fromProxy && count >= settings.maxPerAddress)
        return false;
    ++count;
    ++connections;
    budget.note(connections.load());
    return true;
}

void HttpServer::Shared::release(const std::string& address, bool fromProxy)
{
    {
        std::lock_guard guard(lock);
        // The key is built the same way as in take so that the two calls match. An entry is erased
        // at zero, so the map holds only clients with open connections.
        if (auto found = perAddress.find(fromProxy ? std::string("proxy") : addressKey(address));
            found != perAddress.end() && --found->second <= 0)
            perAddress.erase(found);
        --connections;
    }
    // This runs after the lock is released, so the check for the burst's end does not happen while
    // the lock is held.
    giveMemoryBackAfterBurst();
}

bool HttpServer::Shared::hold(const std::string& client, std::uint64_t from, std::uint64_t to)
{
    // When the budget refuses, the method returns with nothing changed and with neither note nor
    // trim.
    if (!budget.change(client, from, to))
        return false;
    // Growth tells the budget the current count, and shrinking may start a trim; equal sizes do
    // neither.
    if (to > from)
        budget.note(connections.load());
    else if (to < from)
        giveMemoryBackAfterBurst();
    return true;
}

void HttpServer::Shared::giveMemoryBackAfterBurst()
{
    // A moment after the burst has ended, so that what its last connections
    // free goes back too.
    if (stopping || !budget.burstEnded(connections.load()) || trimWaiting.exchange(true))
        return;
    trimTimer.expires_after(std::chrono::milliseconds(500));
    trimTimer.async_wait([this](boost::system::error_code error) {
        if (error)
            return;
        // The trim runs on the workers pool rather than on an I/O thread. The flag is cleared
        // first, so a burst that ends during the trim can schedule another.
        net::post(workers, [this] {
            trimWaiting = false;
            ::malloc_trim(0);
        });
    });
}

void HttpServer::Shared::accept(HttpListener& listener)
{
    // Each accepted socket gets its own strand on the shared I/O context.
    listener.acceptor.async_accept(net::make_strand(io), [this, &listener](boost::system::error_code error,
                                                                           HttpSocket socket) {
        // An aborted accept means the acceptor has closed, and this listener's loop ends.
        if (error == net::error::operation_aborted)
            return;
        if (error) {
            // Out of descriptors, say: wait a moment rather than spin.
            logLine("accept: " + error.message());
            listener.retry.expires_after(std::chrono::milliseconds(100));
            listener.retry.async_wait([this, &listener](boost::system::error_code) { accept(listener); });
            return;
        }
        // Only the proxy can open a socket of ours; a TCP peer is the proxy
        // when --proxy names its address.
        const bool local = !listener.path.empty();
        const std::string peer = local ? std::string("unix") : peerAddress(socket);
        const bool fromProxy = local || (settings.proxy && peer == *settings.proxy);
        if (!take(peer, fromProxy)) {
            boost::system::error_code ignored;
            // A refused socket is closed at once, having been counted nowhere.
            socket.close(ignored);
            logLine(peer + " connection refused: too many connections");
        } else {
            serveHttpConnection(std::move(socket), *this, peer, fromProxy);
        }
        // The next accept is armed after every outcome, whether the connection was served or
        // refused.
        accept(listener);
    });
}

std::expected<void, std::string> HttpServer::Shared::listenOnTcp()
{
    boost::system::error_code error;
    const auto address = net::ip::make_address(settings.host, error);
    if (error)
        return std::unexpected(settings.host + ": not an IP address");
    // Wrapping the TCP endpoint in a generic one lets a single acceptor type serve both kinds of
    // listener.
    const HttpProtocol::endpoint endpoint(tcp::endpoint(address, settings.port));
    auto& listener = *listeners.emplace_back(std::make_unique<HttpListener>(io));
    listener.acceptor.open(endpoint.protocol(), error);
    if (!error)
        listener.acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error)
        listener.acceptor.bind(endpoint, error);
    if (!error)
        listener.acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error)
        return std::unexpected(settings.host + ':' + std::to_string(settings.port) + ": " + error.message());
    return {};
}

std::expected<void, std::string> HttpServer::Shared::listenOnSocket(const std::string& path)
{
    std::optional<gid_t> group;
    if (settings.socketGroup) {
        const auto named = groupNamed(*settings.socketGroup);
        if (!named)
            return std::unexpected(named.error());
        group = *named;
    }
    if (const auto cleared = clearOldSocket(path); !cleared)
        return cleared;
    auto& listener = *listeners.emplace_back(std::make_unique<HttpListener>(io));
    boost::system::error_code error;
    const HttpProtocol::endpoint endpoint(net::local::stream_protocol::endpoint(path.c_str()));
    listener.acceptor.open(endpoint.protocol(), error);
    if (!error) {
        // Made for the owner and the group alone from the first moment: a
        // moment of wider access would let anyone connect as the proxy.
        const mode_t before = ::umask(0117);
        listener.acceptor.bind(endpoint, error);
        ::umask(before);
    }
    if (error)
        return std::unexpected(path + ": " + error.message());
    // The path is set only after a successful bind, so the destructor removes only socket files
    // this run created.
    listener.path = path;
    // uid_t(-1) leaves the owner as it is and changes only the group.
    if (group && ::chown(path.c_str(), uid_t(-1), *group) != 0)
        return std::unexpected(path + ": not given to the group " + *settings.socketGroup + ": " + std::strerror(errno));
    // Listening starts after the chown, so no one connects while the file still carries the
    // service's own group.
    listener.acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error)
        return std::unexpected(path + ": " + error.message());
    return {};
}

HttpServer::HttpServer(Router& router, Blobs& blobs, Settings settings)
    : m(std::make_unique<Shared>(router, blobs, std::move(settings)))
{
}

HttpServer::~HttpServer()
{
    // The pools are joined after stop so that no queued worker job outlives the shared state.
    // Socket files are then removed.
    stop();
    m->workers.join();
    m->strangerWorkers.join();
    for (const auto& listener : m->listeners)
        if (!listener->path.empty())
            ::unlink(listener->path.c_str());
}

std::expected<std::uint16_t, std::string> HttpServer::listen()
{
    std::uint16_t port = 0;
    if (m->settings.tcp) {
        if (const auto listening = m->listenOnTcp(); !listening)
            return std::unexpected(listening.error());
        boost::system::error_code ignored;
        // listenOnTcp has just appended the TCP listener, so it is the last one here. With port 0
        // this reads the port the system chose.
        const HttpProtocol::endpoint bound = m->listeners.back()->acceptor.local_endpoint(ignored);
        tcp::endpoint ip;
        std::memcpy(ip.data(), bound.data(), std::min(bound.size(), ip.capacity()));
        port = ip.port();
    }
    // The first socket that fails ends listen; listeners made before it stay open.
    for (const std::string& path : m->settings.sockets)
        if (const auto listening = m->listenOnSocket(path); !listening)
            return std::unexpected(listening.error());
    return port;
}

void HttpServer::run()
{
    // The signal wait is armed before the accept loops, so SIGINT or SIGTERM stops the server as
    // soon as it starts.
    m->signals.async_wait([this](boost::system::error_code error, int) {
        if (!error) {
            logLine("stopping");
            stop();
        }
    });
    for (const auto& listener : m->listeners)
        m->accept(*listener);
    // With threads set to 0, the count is one per core, and at least 1 even when the system
    // reports 0.
    const int threads = m->settings.threads > 0 ? m->settings.threads
                                                : int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> others;
    // The calling thread runs the context too, so threads - 1 more are started. run returns once
    // every thread leaves io.run().
    for (int i = 1; i < threads; ++i)
        others.emplace_back([this] { m->io.run(); });
    m->io.run();
    for (std::thread& thread : others)
        thread.join();
}

void HttpServer::stop()
{
    // stopping is set before the context stops so that giveMemoryBackAfterBurst no longer arms a
    // trim.
    m->stopping = true;
    m->io.stop();
}

} // namespace tolvan::server
