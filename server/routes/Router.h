#pragma once

#include "server/auth/RateLimiter.h"
#include "server/http/Exchange.h"
#include "server/store/Blobs.h"
#include "server/store/Store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Every route of the protocol under "/v1", in two steps: admit() judges a
// request from its head alone (the route, the size it announces, who sends
// it) before a byte of its body is read; finish() checks the signature over
// the body that arrived and does the work. Neither throws: a fault of the
// store is an answer of its own.
namespace tolvan::server {

class Router {
public:
    struct Settings {
        // The inbox that collects the developer's feedback; none: feedback is off.
        std::optional<std::string> feedbackInbox;
        // Packages per token, feedback sender and client address a day;
        // packages, bytes and tokens an inbox may hold; bytes held in all.
        Store::Quotas quotas;
        // How far a signing time may lie from the service's clock.
        std::int64_t maxSkewSeconds = 300;
        // Requests per second, with bursts of four seconds' worth: from one
        // address on any route, from one address on the routes nobody
        // signs (uploads, feedback, links, stats), and by one key (for an
        // upload, with one token). Each instance counts in its own memory,
        // so that a refusal costs the records nothing.
        double ratePerAddress = 50;
        double unsignedRatePerAddress = 5;
        double ratePerKey = 20;
        // Uploads are refused while the data folder's disk has less free.
        std::uint64_t minFreeBytes = std::uint64_t(512) << 20;
        // The installation's secret under which client addresses are
        // digested for the rate buckets and the daily counts.
        std::string addressSalt;
    };

    // The largest body each kind of route takes.
    static constexpr std::uint64_t maxPackageBytes = 26'279'936;
    static constexpr std::uint64_t maxJsonBytes = 64 * 1024;
    static constexpr std::uint64_t maxStatsBytes = 16 * 1024;
    // How far a stats report's days may lie before the service's day (UTC):
    // a year, for a computer whose reports waited long to be sent. After it
    // they may lie one day, for a clock that runs a little ahead in a zone
    // whose day begins before UTC's.
    static constexpr std::int64_t statsDaysBack = 366;

    enum class Route {
        registerInbox,
        addToken,
        revokeToken,
        listPackages,
        getPackage,
        deletePackage,
        uploadPackage,
        listReplies,
        deleteReply,
        postReply,
        postLink,
        getLink,
        feedback,
        stats,
        invitePage, // outside "/v1": what an invite link opens in a browser
    };

    // What admit() decided.
    struct Admission {
        // Set: the answer, given without reading the body.
        std::optional<Response> refusal;
        std::uint64_t maxBody = 0;
        bool bodyToFile = false;

        Route route = Route::getLink;
        std::string pathAndQuery;
        std::string inbox;
        std::string id;        // the last path segment where the route has one
        std::string key;       // the raw key that must have signed
        std::string tokenHash; // a reviewer's
        std::string sender;    // a reviewer's or a feedback sender's raw key
        bool senderBound = false; // the token was bound to the reviewer's key
        std::string timeText;  // X-Tolvan-Time as it arrived
        std::int64_t time = 0;
        std::string signature; // raw
        // The disk's room promised to an upload's body until it is kept.
        std::shared_ptr<DiskRoom> room;
    };

    Router(Store& store, Blobs& blobs, Settings settings,
           std::function<std::int64_t()> now = [] {
               return std::int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
           });

    // Whether the request's route is one a key signs (an owner's, a
    // reviewer's, a registration), from its head alone; a request nobody
    // signs, or no route at all, is not.
    static bool isSignedRequest(const RequestHead& head);

    Admission admit(const RequestHead& head);
    Response finish(const RequestHead& head, const Admission& admission, Incoming& body);

private:
    Response work(const RequestHead& head, const Admission& admission, Incoming& body);
    std::optional<Response> checkSignatureHeaders(const RequestHead& head, Admission& admission);
    std::optional<Response> checkToken(const RequestHead& head, Admission& admission);
    // What a client's address is counted under: the salted digest of its
    // key (an IPv6 address's /64).
    std::string addressSubject(const std::string& address) const;
    // What the daily limits count a client under: its address's subject
    // and, for IPv6, its /48's.
    Store::Client clientOf(const std::string& address) const;
    // The free space uploads leave: the floor, and what the records' files
    // may still take of the same disk without another write.
    std::uint64_t floorOfRecords() const;
    // Whether a record has room on the disk it shares with the packages,
    // above the floor, or for an owner's small record above half of it;
    // `room` then holds the promise until the record is written. Always
    // where the records are kept elsewhere.
    bool roomForRecord(bool owners, std::shared_ptr<DiskRoom>& room);

    Store& m_store;
    Blobs& m_blobs;
    Settings m_settings;
    std::function<std::int64_t()> m_now;
    std::unique_ptr<RateLimiter> m_byAddress;
    std::unique_ptr<RateLimiter> m_unsignedByAddress;
    std::unique_ptr<RateLimiter> m_byKey;
    // A key no request is ever signed by: what an unknown inbox's requests
    // are checked against.
    std::string m_strangerKey;
};

} // namespace tolvan::server
