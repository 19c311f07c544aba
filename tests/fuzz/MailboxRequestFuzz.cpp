// The mailbox service's request handling on arbitrary bytes: the HTTP head
// as its parser reads it, the router's judgement of the head (paths, ids,
// lengths, tokens, signature headers), then the body through the signature
// check, the JSON readers and the store. The store starts with one inbox,
// its key and a live token, so requests get past the first checks.
#include "server/auth/Signature.h"
#include "server/routes/Router.h"
#include "server/store/Blobs.h"
#include "server/store/SqliteStore.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace {

namespace http = boost::beast::http;
using namespace tolvan::server;

constexpr std::int64_t now = 1'800'000'000;

struct World {
    std::unique_ptr<Blobs> blobs;
    std::unique_ptr<Store> store;
    std::unique_ptr<Router> router;
};

World& world()
{
    static World made = [] {
        World w;
        // In memory where the system has it: every write is flushed.
        char folder[] = "/dev/shm/mailbox-fuzz-XXXXXX";
        char fallback[] = "/tmp/mailbox-fuzz-XXXXXX";
        const char* made = ::mkdtemp(folder);
        if (!made)
            made = ::mkdtemp(fallback);
        std::string error;
        w.blobs = FileBlobs::open(std::string(made) + "/data", &error);
        w.store = SqliteStore::open(std::string(made) + "/data/mailbox.sqlite3", &error);
        if (!w.store)
            std::abort();
        // The inbox "AAAAAAAAAAAAAAAAAAAAAA" with the public key of the
        // Ed25519 secret of 32 bytes of 1 (which signed the seeds), and the
        // token "AAAA" (its hash) live until long after `now`.
        w.store->registerInbox("AAAAAAAAAAAAAAAAAAAAAA", *fromBase64url("iojj3XQJ8ZX9UtstPLpdcspnCb8dlBIb83SIAbQPb1w"),
                               "seed", {}, now);
        w.store->addToken("AAAAAAAAAAAAAAAAAAAAAA", base64url(sha256(std::string(3, '\0'))), now + 86'400,
                          std::nullopt, "seed", {}, now);
        Router::Settings settings;
        settings.ratePerAddress = 1e9;
        settings.unsignedRatePerAddress = 1e9;
        settings.ratePerKey = 1e9;
        settings.minFreeBytes = 0;
        // Feedback goes into the one inbox, so its quotas are reached too.
        settings.feedbackInbox = "AAAAAAAAAAAAAAAAAAAAAA";
        w.router = std::make_unique<Router>(*w.store, *w.blobs, settings, [] { return now; });
        return w;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    World& w = world();
    http::request_parser<http::empty_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::beast::error_code error;
    const std::size_t used = parser.put(boost::asio::buffer(data, size), error);
    if (error || !parser.is_header_done())
        return 0;
    const auto& request = parser.get();
    RequestHead head;
    head.method = std::string(request.method_string());
    head.target = std::string(request.target());
    for (const auto& field : request) {
        std::string name(field.name_string());
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        head.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    if (const auto length = parser.content_length())
        head.contentLength = *length;
    head.chunked = parser.chunked();
    head.address = "192.0.2.1";

    Router::Admission admission = w.router->admit(head);
    if (admission.refusal)
        return 0;
    // The body: what follows the head, up to the length announced and the
    // route's cap, as the front would have read it.
    std::size_t bodySize = size - used;
    if (head.contentLength)
        bodySize = std::min<std::size_t>(bodySize, *head.contentLength);
    bodySize = std::min<std::size_t>(bodySize, admission.maxBody);
    std::error_code fileError;
    std::unique_ptr<Incoming> body =
        admission.bodyToFile ? w.blobs->incomingFile(fileError) : Blobs::incomingMemory();
    if (!body)
        return 0;
    body->write(reinterpret_cast<const char*>(data + used), bodySize);
    body->finish();
    const Response response = w.router->finish(head, admission, *body);
    if (response.status < 200 || response.status > 599)
        std::abort();
    return 0;
}
