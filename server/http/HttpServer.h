#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

// The HTTP/1.1 front: accepts connections, reads each request's head within
// its deadline, lets the router judge it before any body byte is read,
// streams the body (hashed, to a temporary file for packages) at a minimum
// rate, and writes the router's answer. Plain HTTP: TLS belongs to a proxy
// in front. Answers are never compressed.
namespace tolvan::server {

class Router;
class Blobs;

class HttpServer {
public:
    struct Settings {
        std::string host = "127.0.0.1";
        std::uint16_t port = 8470;
        // Threads that run the connections; 0: one per core.
        int threads = 0;
        // Threads for the store's work, apart from the network: each upload
        // waits for its file and folder to reach the disk, and the disk
        // takes many such waits at once.
        int workers = 16;
        std::chrono::seconds headerDeadline{10};
        std::chrono::seconds idleRead{30};
        std::chrono::seconds keepAlive{60};
        // After the grace, a body must arrive at least this fast on average.
        std::uint64_t minUploadBytesPerSecond = 8 * 1024;
        std::chrono::seconds uploadGrace{10};
        int maxConnections = 20'000;
        int maxPerAddress = 64;
        // The proxy whose X-Forwarded-For is believed.
        std::optional<std::string> proxy;
    };

    HttpServer(Router& router, Blobs& blobs, Settings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the address; the port bound (the system's choice for 0).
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
