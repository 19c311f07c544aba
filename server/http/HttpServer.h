#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The HTTP/1.1 front: accepts connections, reads each request's head within
// its deadline, lets the router judge it before any body byte is read,
// streams the body (hashed, to a temporary file for packages) at a minimum
// rate, and writes the router's answer. Plain HTTP: TLS belongs to a proxy
// in front, which reaches the service best by a Unix-domain socket that it
// alone may open. Answers are never compressed.
namespace tolvan::server {

class Router;
class Blobs;

class HttpServer {
public:
    struct Settings {
        // The TCP address, unless `tcp` is false.
        bool tcp = true;
        std::string host = "127.0.0.1";
        std::uint16_t port = 8470;
        // Unix-domain sockets to listen on. Whoever connects there is the
        // proxy: its X-Forwarded-For is believed, and its connections are
        // not capped per address. The socket is made for its owner and
        // `socketGroup` (a group name or number; none: the service's own
        // group) alone, mode 0660.
        std::vector<std::string> sockets;
        std::optional<std::string> socketGroup;
        // Threads that run the connections; 0: one per core.
        int threads = 0;
        // Threads for the store's work of signed requests, apart from the
        // network: each waits for the records, and the disk takes many
        // such waits at once.
        int workers = 16;
        // Threads of their own for the requests nobody signs (uploads,
        // feedback, links, stats, the invite page): however long those
        // wait on the store, they hold no more than these threads and
        // these of the store's connections, and the owners' requests have
        // the rest. Each upload waits for its file and folder to reach the
        // disk here.
        int strangerWorkers = 8;
        std::chrono::seconds headerDeadline{10};
        std::chrono::seconds idleRead{30};
        std::chrono::seconds keepAlive{60};
        // After the grace, a body must arrive at least this fast on average.
        std::uint64_t minUploadBytesPerSecond = 8 * 1024;
        std::chrono::seconds uploadGrace{10};
        int maxConnections = 20'000;
        int maxPerAddress = 64;
        // Bytes the buffers of all connections may hold together: heads as
        // they arrive, bodies kept in memory, the pieces bodies are read in.
        std::uint64_t bufferBytes = std::uint64_t(128) << 20;
        // A TCP peer whose X-Forwarded-For is believed. Every local user
        // can connect from 127.0.0.1: a socket of `sockets` is the safe way.
        std::optional<std::string> proxy;
    };

    HttpServer(Router& router, Blobs& blobs, Settings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the TCP address and makes the sockets; the TCP port bound (the
    // system's choice for 0), or 0 without TCP.
    std::expected<std::uint16_t, std::string> listen();
    // Serves until SIGINT or SIGTERM, or stop().
    void run();
    void stop();

    // The state the connections share (defined with them).
    struct Shared;

private:
    std::unique_ptr<Shared> m;
};

} // namespace tolvan::server
