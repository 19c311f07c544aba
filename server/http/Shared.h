#pragma once

// What the HTTP front's connections share, for its own files alone: the
// settings, the counts of connections, the buffers' budget, the listeners
// and the threads.
#include "server/http/BufferBudget.h"
#include "server/http/HttpServer.h"

#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvan::server {

// TCP and Unix-domain connections alike.
using HttpProtocol = boost::asio::generic::stream_protocol;
using HttpSocket = HttpProtocol::socket;

// One address the service takes connections on.
struct HttpListener {
    explicit HttpListener(boost::asio::io_context& io) : acceptor(boost::asio::make_strand(io)), retry(io) {}
    boost::asio::basic_socket_acceptor<HttpProtocol> acceptor;
    boost::asio::steady_timer retry;
    // The socket's path for a Unix-domain socket; empty for TCP.
    std::string path;
};

struct HttpServer::Shared {
    Shared(Router& router, Blobs& blobs, Settings settings)
        : router(router), blobs(blobs), settings(std::move(settings)),
          budget(this->settings.bufferBytes), workers(std::size_t(std::max(1, this->settings.workers))),
          strangerWorkers(std::size_t(std::max(1, this->settings.strangerWorkers))), signals(io, SIGINT, SIGTERM)
    {
    }

    Router& router;
    Blobs& blobs;
    Settings settings;
    // Before the I/O context: connections still queued in it give their
    // count and their buffers back when it goes, once `stopping` is set.
    std::atomic<int> connections{0};
    std::mutex lock;
    std::unordered_map<std::string, int> perAddress;
    BufferBudget budget;
    std::atomic<bool> stopping{false};
    boost::asio::io_context io;
    boost::asio::thread_pool workers;
    boost::asio::thread_pool strangerWorkers;
    std::vector<std::unique_ptr<HttpListener>> listeners;
    boost::asio::signal_set signals;
    boost::asio::steady_timer trimTimer{io};
    std::atomic<bool> trimWaiting{false};

    void accept(HttpListener& listener);
    // A connection from `address`; the proxy's are not capped per address,
    // since behind it every connection comes from it.
    bool take(const std::string& address, bool fromProxy);
    void release(const std::string& address, bool fromProxy);
    // Changes the share of the buffers of a connection of `client` (its
    // addressKey(); empty for the proxy's before it names the client) from
    // `from` to `to` bytes; false, and nothing changed, when the growth
    // does not fit.
    bool hold(const std::string& client, std::uint64_t from, std::uint64_t to);
    // Once a burst is over, the memory its buffers took goes back to the
    // system, which the allocator would otherwise keep for itself.
    void giveMemoryBackAfterBurst();
    std::expected<void, std::string> listenOnTcp();
    std::expected<void, std::string> listenOnSocket(const std::string& path);
};

// Serves the connection of `peer` ("unix" on a Unix-domain socket) until it
// ends.
void serveHttpConnection(HttpSocket socket, HttpServer::Shared& shared, std::string peer, bool fromProxy);

} // namespace tolvan::server
