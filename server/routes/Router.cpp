#include "server/routes/Router.h"

#include "server/auth/ClientAddress.h"
#include "server/auth/Signature.h"
#include "server/pages/InvitePage.h"

#include "foundation/JsonNode.h"

#include <QByteArrayView>


#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

namespace tolvan::server {
namespace {

using Route = Router::Route;

// A path segment as the client writes ids: ASCII letters and digits, "-",
// "_", ".", "~", and not "." or "..". Nothing is percent-decoded, so what is
// checked is what is signed and stored.
bool isSegment(std::string_view segment)
{
    if (segment.empty() || segment == "." || segment == "..")
        return false;
    return std::all_of(segment.begin(), segment.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
               || c == '.' || c == '~';
    });
}

// base64url text of exactly `length` characters (any length when 0 or less).
bool isBase64url(std::string_view text, std::size_t length)
{
    return (length == 0 || text.size() == length) && fromBase64url(text).has_value();
}

bool isInboxId(std::string_view text)
{
    return isBase64url(text, 22);
}

bool isTokenHash(std::string_view text)
{
    return isBase64url(text, 43);
}

// The ids this service hands out: lower-case UUIDs.
bool isUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isLinkId(std::string_view text)
{
    return isBase64url(text, 8);
}

std::vector<std::string_view> split(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<JsonNode> jsonObject(const std::string& bytes, qsizetype maxNodes = 64)
{
    std::optional<JsonNode> json = JsonNode::parse(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                                   JsonNode::Limits{maxNodes});
    if (!json || json->type != JsonNode::Type::object)
        return std::nullopt;
    return json;
}

// A string member's text in UTF-8; none when missing or of another type.
std::optional<std::string> stringMember(const JsonNode& object, const char* name)
{
    const JsonNode* member = object.member(QLatin1StringView(name));
    if (!member || member->type != JsonNode::Type::string)
        return std::nullopt;
    return member->string.toStdString();
}

std::optional<std::int64_t> integerMember(const JsonNode& object, const char* name)
{
    const JsonNode* member = object.member(QLatin1StringView(name));
    if (!member || member->type != JsonNode::Type::number || !member->integer)
        return std::nullopt;
    return *member->integer;
}

// The day "YYYY-MM-DD" as days since 1970-01-01; none when it is not a
// date of the calendar.
std::optional<std::int64_t> dayNumber(std::string_view day)
{
    if (day.size() != 10 || day[4] != '-' || day[7] != '-')
        return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (day[i] < '0' || day[i] > '9')
            return std::nullopt;
    const auto number = [day](std::size_t from, std::size_t length) {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i)
            value = value * 10 + (day[i] - '0');
        return value;
    };
    const std::chrono::year_month_day date{std::chrono::year(number(0, 4)), std::chrono::month(unsigned(number(5, 2))),
                                           std::chrono::day(unsigned(number(8, 2)))};
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::string dayText(std::int64_t number)
{
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(number))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    return text;
}

// JSON text of values from the alphabets above (ids, hashes, base64url):
// none of them needs escaping.
std::string quoted(const std::string& text)
{
    return '"' + text + '"';
}

bool isDiskFull(std::error_code error)
{
    return error.category() == std::generic_category() && (error.value() == ENOSPC || error.value() == EDQUOT);
}

Response badRequest(std::string why)
{
    return Response::error(400, "bad_request", std::move(why));
}

Response badSignature(std::string why)
{
    return Response::error(401, "bad_signature", std::move(why));
}

// The same answer whether the inbox is missing or the request is not its
// owner's: a stranger learns nothing of which inboxes exist.
Response noInbox(std::string why)
{
    return Response::error(404, "no_inbox", std::move(why));
}

Response badToken(std::string why)
{
    return Response::error(403, "bad_token", std::move(why));
}

bool isOwnerRoute(Route route)
{
    switch (route) {
    case Route::addToken:
    case Route::revokeToken:
    case Route::listPackages:
    case Route::getPackage:
    case Route::deletePackage:
    case Route::postReply:
    case Route::postLink: return true;
    default: return false;
    }
}

bool isSignedReviewerRoute(Route route)
{
    return route == Route::listReplies || route == Route::deleteReply;
}

// The route of a method and the segments below "/v1"; none when no route.
std::optional<Route> routeOf(std::string_view method, const std::vector<std::string_view>& parts)
{
    const std::size_t n = parts.size();
    if (n == 1 && parts[0] == "feedback" && method == "POST")
        return Route::feedback;
    if (n == 1 && parts[0] == "stats" && method == "POST")
        return Route::stats;
    if (n == 2 && parts[0] == "links" && method == "GET")
        return Route::getLink;
    if (n == 0 || parts[0] != "inboxes")
        return std::nullopt;
    if (n == 1)
        return method == "POST" ? std::optional(Route::registerInbox) : std::nullopt;
    if (n < 3)
        return std::nullopt;
    const std::string_view kind = parts[2];
    if (kind == "tokens") {
        if (n == 3 && method == "POST")
            return Route::addToken;
        if (n == 4 && method == "DELETE")
            return Route::revokeToken;
    } else if (kind == "packages") {
        if (n == 3 && method == "GET")
            return Route::listPackages;
        if (n == 3 && method == "POST")
            return Route::uploadPackage;
        if (n == 4 && method == "GET")
            return Route::getPackage;
        if (n == 4 && method == "DELETE")
            return Route::deletePackage;
    } else if (kind == "replies") {
        if (n == 3 && method == "GET")
            return Route::listReplies;
        if (n == 3 && method == "POST")
            return Route::postReply;
        if (n == 4 && method == "DELETE")
            return Route::deleteReply;
    } else if (kind == "links") {
        if (n == 3 && method == "POST")
            return Route::postLink;
    }
    return std::nullopt;
}

std::uint64_t maxBodyOf(Route route)
{
    switch (route) {
    case Route::uploadPackage:
    case Route::feedback: return Router::maxPackageBytes;
    case Route::stats: return Router::maxStatsBytes;
    default: return Router::maxJsonBytes;
    }
}

// The answer to an upload or a feedback message a quota refuses; `what`
// says which check refused it (before the body, or after).
Response quotaRefusal(Store::Upload refusal, const std::string& what)
{
    switch (refusal) {
    case Store::Upload::badToken: return badToken("token gone " + what);
    case Store::Upload::wrongSender: return Response::error(403, "wrong_sender", "bound to another sender " + what);
    case Store::Upload::tooMany: return Response::error(429, "too_many", "daily limit " + what);
    case Store::Upload::addressLimit:
        return Response::error(429, "address_limit", "the client address's daily limit " + what);
    case Store::Upload::inboxFull: return Response::error(507, "inbox_full", "inbox limit " + what);
    case Store::Upload::serviceFull: return Response::error(507, "service_full", "the service's size limit " + what);
    case Store::Upload::stored: break;
    }
    return Response::error(503, "busy", "no refusal " + what);
}

// The store could not answer (a lost database connection, a full disk):
// nothing was taken, and the client may try again shortly.
Response unavailable(std::string why)
{
    Response response = Response::error(503, "busy", std::move(why));
    response.headers.emplace_back("Retry-After", "5");
    return response;
}

// An upload the disk has no room for, beside what bodies under way were
// promised; the log says how it stands.
Response noSpace(const Blobs& blobs)
{
    const std::optional<std::uint64_t> free = blobs.freeBytes();
    return Response::error(507, "no_space",
                           "the disk is nearly full (" + (free ? std::to_string(*free >> 20) : std::string("?"))
                               + " MB free, " + std::to_string(blobs.promised() >> 20)
                               + " MB promised to uploads under way)");
}

} // namespace

Router::Router(Store& store, Blobs& blobs, Settings settings, std::function<std::int64_t()> now)
    : m_store(store), m_blobs(blobs), m_settings(std::move(settings)), m_now(std::move(now)),
      m_byAddress(
          std::make_unique<RateLimiter>(m_settings.ratePerAddress, std::max(10.0, 4 * m_settings.ratePerAddress))),
      m_unsignedByAddress(std::make_unique<RateLimiter>(m_settings.unsignedRatePerAddress,
                                                        std::max(10.0, 4 * m_settings.unsignedRatePerAddress))),
      m_byKey(std::make_unique<RateLimiter>(m_settings.ratePerKey, std::max(10.0, 4 * m_settings.ratePerKey))),
      m_strangerKey(randomPublicKey())
{
}

std::string Router::addressSubject(const std::string& address) const
{
    return addressDigest(m_settings.addressSalt, address);
}

Store::Client Router::clientOf(const std::string& address) const
{
    return {addressSubject(address), networkDigest(m_settings.addressSalt, address)};
}

std::uint64_t Router::floorOfRecords() const
{
    return m_settings.minFreeBytes + m_store.recordsBacklog().value_or(0);
}

bool Router::roomForRecord(bool owners, std::shared_ptr<DiskRoom>& room)
{
    const std::optional<std::uint64_t> backlog = m_store.recordsBacklog();
    if (!backlog)
        return true;
    // What the largest record may take in the database's log and then in
    // the database, with its index entries and pages only partly filled:
    // every record is promised as much, so that none of any size passes
    // where another was refused.
    constexpr std::uint64_t need = 2 * maxJsonBytes + (std::uint64_t(64) << 10);
    room = m_blobs.reserve(need, (owners ? m_settings.minFreeBytes / 2 : m_settings.minFreeBytes) + *backlog);
    return room != nullptr;
}

std::optional<Response> Router::checkSignatureHeaders(const RequestHead& head, Admission& admission)
{
    const auto times = head.values("x-tolvan-time");
    const auto signatures = head.values("x-tolvan-signature");
    if (times.size() != 1 || signatures.size() != 1)
        return badSignature(std::to_string(times.size()) + " times, " + std::to_string(signatures.size())
                            + " signatures");
    const std::string_view time = times.front();
    if (time.empty() || time.size() > 18 || !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return badSignature("time not a number");
    admission.timeText = std::string(time);
    admission.time = std::stoll(admission.timeText);
    const std::int64_t now = m_now();
    if (admission.time > now + m_settings.maxSkewSeconds || admission.time < now - m_settings.maxSkewSeconds)
        return badSignature("time " + std::to_string(admission.time - now) + " s off");
    const std::optional<std::string> signature =
        signatures.front().size() == 86 ? fromBase64url(signatures.front()) : std::nullopt;
    if (!signature || signature->size() != 64)
        return badSignature("signature not 86 base64url characters");
    admission.signature = *signature;
    return std::nullopt;
}

std::optional<Response> Router::checkToken(const RequestHead& head, Admission& admission)
{
    const std::optional<std::string_view> tokenText = head.only("x-tolvan-token");
    const std::optional<std::string_view> senderText = head.only("x-tolvan-sender");
    const std::optional<std::string> token = tokenText ? fromBase64url(*tokenText) : std::nullopt;
    const std::optional<std::string> sender =
        senderText && senderText->size() == 43 ? fromBase64url(*senderText) : std::nullopt;
    if (!token || token->empty() || !sender || sender->size() != 32)
        return badRequest("token or sender missing");
    admission.tokenHash = base64url(sha256(*token));
    admission.sender = *sender;
    if (isSignedReviewerRoute(admission.route))
        if (auto refused = checkSignatureHeaders(head, admission))
            return refused;
    // An inbox that does not exist holds no token: the same answer.
    const std::optional<Store::Token> known =
        isInboxId(admission.inbox) ? m_store.token(admission.inbox, admission.tokenHash) : std::nullopt;
    if (!known)
        return badToken("unknown token");
    if (!known->boundTo && known->expiresAt <= m_now())
        return badToken("expired");
    if (known->boundTo && *known->boundTo != fingerprint(*sender))
        return Response::error(403, "wrong_sender", "bound to " + *known->boundTo);
    admission.senderBound = known->boundTo.has_value();
    return std::nullopt;
}

bool Router::isSignedRequest(const RequestHead& head)
{
    const std::string_view path = std::string_view(head.target).substr(0, head.target.find('?'));
    if (!path.starts_with("/v1/"))
        return false;
    const std::optional<Route> route = routeOf(head.method, split(path.substr(4)));
    return route && (*route == Route::registerInbox || isOwnerRoute(*route) || isSignedReviewerRoute(*route));
}

Router::Admission Router::admit(const RequestHead& head)
{
    Admission admission;
    const auto refuse = [&admission](Response response) {
        admission.refusal = std::move(response);
        return admission;
    };
    try {
        const std::string& target = head.target;
        const std::size_t question = target.find('?');
        const std::string_view path = std::string_view(target).substr(0, question);
        admission.pathAndQuery = target;
        if (head.method == "GET" && (path == "/i" || (path.starts_with("/i/") && isLinkId(path.substr(3))))) {
            admission.route = Route::invitePage;
            admission.maxBody = 0;
            const std::string client = addressSubject(head.address);
            if (!m_byAddress->take(client) || !m_unsignedByAddress->take(client))
                return refuse(Response::error(429, "busy", "rate of " + head.address));
            return admission;
        }
        if (!path.starts_with("/v1/"))
            return refuse(Response::error(404, "not_found", "outside /v1"));
        const std::vector<std::string_view> parts = split(path.substr(4));
        if (!std::all_of(parts.begin(), parts.end(), isSegment))
            return refuse(badRequest("path segment"));
        const std::optional<Route> route = routeOf(head.method, parts);
        if (!route)
            return refuse(Response::error(404, "not_found", "no route"));
        admission.route = *route;
        const bool isUnsigned = *route == Route::uploadPackage || *route == Route::feedback
                                || *route == Route::getLink || *route == Route::stats;
        // Counted by the client's address (its /64 for IPv6) alone until a
        // signature verifies: nobody spends what belongs to a key he has not
        // shown he holds.
        const std::string client = addressSubject(head.address);
        if (!m_byAddress->take(client) || (isUnsigned && !m_unsignedByAddress->take(client)))
            return refuse(Response::error(429, "busy", "rate of " + head.address));
        if (parts.size() >= 2)
            admission.inbox = std::string(parts[1]);
        if (parts.size() >= 4 || *route == Route::getLink)
            admission.id = std::string(parts.back());

        // The size first: nothing of a body past the cap is ever read.
        admission.maxBody = maxBodyOf(*route);
        admission.bodyToFile = *route == Route::uploadPackage || *route == Route::feedback;
        if (head.chunked)
            return refuse(Response::error(411, "length_required", "chunked body"));
        // A body to keep is judged by its length before it comes.
        if (admission.bodyToFile && !head.contentLength)
            return refuse(Response::error(411, "length_required", "no Content-Length"));
        if (head.contentLength && *head.contentLength > admission.maxBody)
            return refuse(Response::error(413, "too_big", std::to_string(*head.contentLength) + " bytes announced"));

        if (*route == Route::registerInbox) {
            if (auto refused = checkSignatureHeaders(head, admission))
                return refuse(*refused);
            return admission;
        }
        if (isOwnerRoute(*route)) {
            if (auto refused = checkSignatureHeaders(head, admission))
                return refuse(*refused);
            // An inbox that does not exist goes on as one whose signature
            // will not verify: its body is read and checked against a key
            // nobody holds, and it gets that answer, on the same connection
            // and after the same work, so a stranger cannot tell the two
            // apart. The inbox key's bucket is taken once the signature holds.
            std::optional<std::string> key = isInboxId(admission.inbox) ? m_store.inboxKey(admission.inbox) : std::nullopt;
            admission.key = key ? std::move(*key) : m_strangerKey;
            // Replies and links, which anybody with an inbox of his own can
            // make, keep to the floor, judged before the body whoever
            // signs; a new invite token (a small row) may take half of the
            // room below it, the last room kept for what owners do.
            // Removals and reads take none.
            if ((*route == Route::postReply || *route == Route::postLink || *route == Route::addToken)
                && !roomForRecord(*route == Route::addToken, admission.room))
                return refuse(noSpace(m_blobs));
            return admission;
        }
        if (*route == Route::uploadPackage || isSignedReviewerRoute(*route)) {
            if (auto refused = checkToken(head, admission))
                return refuse(*refused);
            admission.key = admission.sender;
            // Nobody signs an upload's sender key, so its uploads count
            // against the token they show, a secret of the sender's, and
            // never against a key someone merely names; a signed request
            // spends its key's bucket once its signature holds.
            if (*route == Route::uploadPackage && !m_byKey->take("token:" + admission.tokenHash))
                return refuse(Response::error(429, "busy", "rate of the token"));
            if (*route == Route::uploadPackage) {
                admission.room = m_blobs.reserve(*head.contentLength, floorOfRecords());
                if (!admission.room)
                    return refuse(noSpace(m_blobs));
                const Store::Package announced{{}, admission.inbox, admission.tokenHash,
                                               std::int64_t(head.contentLength.value_or(0)), m_now()};
                if (auto full = m_store.uploadRefusal(announced, fingerprint(admission.sender),
                                                      clientOf(head.address), m_settings.quotas, m_now())) {
                    admission.room.reset();
                    return refuse(quotaRefusal(*full, "before the body"));
                }
            }
            return admission;
        }
        if (*route == Route::feedback) {
            const std::optional<std::string_view> senderText = head.only("x-tolvan-sender");
            const std::optional<std::string> sender =
                senderText && senderText->size() == 43 ? fromBase64url(*senderText) : std::nullopt;
            if (!sender || sender->size() != 32)
                return refuse(badRequest("no sender key"));
            admission.sender = *sender;
            if (!m_settings.feedbackInbox || !m_store.inboxKey(*m_settings.feedbackInbox))
                return refuse(Response::error(503, "feedback_off", "no feedback inbox"));
            admission.inbox = *m_settings.feedbackInbox;
            admission.room = m_blobs.reserve(*head.contentLength, floorOfRecords());
            if (!admission.room)
                return refuse(noSpace(m_blobs));
            const Store::Package announced{{}, admission.inbox, {}, std::int64_t(head.contentLength.value_or(0)),
                                           m_now()};
            if (auto full = m_store.uploadRefusal(announced, fingerprint(*sender), clientOf(head.address),
                                                  m_settings.quotas, m_now())) {
                admission.room.reset();
                return refuse(quotaRefusal(*full, "before the body"));
            }
            return admission;
        }
        // A report of the day's numbers may make rows: it keeps to the floor.
        if (*route == Route::stats && !roomForRecord(false, admission.room))
            return refuse(noSpace(m_blobs));
        return admission; // links and stats: nobody to check
    } catch (const std::exception& failure) {
        admission.room.reset();
        return refuse(unavailable(std::string("store: ") + failure.what()));
    }
}

Response Router::finish(const RequestHead& head, const Admission& admission, Incoming& body)
{
    // Where the records share the packages' disk and it is all but full,
    // the room kept spare goes to them before they are written.
    m_blobs.tendSpare(m_settings.minFreeBytes);
    Response response;
    try {
        response = work(head, admission, body);
    } catch (const Store::DiskFull& full) {
        // Not a moment's trouble: the disk stays full until someone makes
        // room, and the client is told so.
        response = Response::error(507, "no_space", std::string("store: ") + full.what());
    } catch (const std::exception& failure) {
        response = unavailable(std::string("store: ") + failure.what());
    }
    // Written or not, what the request was promised shows on the disk now.
    if (admission.room)
        admission.room->used(admission.room->left());
    return response;
}

Response Router::work(const RequestHead& head, const Admission& admission, Incoming& body)
{
    const Route route = admission.route;
    const std::int64_t now = m_now();

    // The signature, over the body as it arrived, then the time taken once.
    std::string key = admission.key;
    std::optional<JsonNode> json;
    if (route == Route::registerInbox || route == Route::addToken || route == Route::postReply
        || route == Route::postLink || route == Route::stats) {
        // An owner's body is judged after the signature, so a stranger's
        // junk learns nothing of the inbox.
        json = jsonObject(body.bytes(), route == Route::stats ? 512 : 64);
    }
    if (route == Route::registerInbox) {
        const std::optional<std::string> inbox = json ? stringMember(*json, "inbox") : std::nullopt;
        const std::optional<std::string> signKey = json ? stringMember(*json, "signKey") : std::nullopt;
        if (!inbox || !isInboxId(*inbox) || !signKey || !isBase64url(*signKey, 43))
            return badRequest("inbox registration");
        key = *fromBase64url(*signKey);
    }
    const bool isSigned = route == Route::registerInbox || isOwnerRoute(route) || isSignedReviewerRoute(route);
    if (isSigned) {
        const std::string text = signingText(head.method, admission.pathAndQuery, admission.timeText, body.sha256());
        if (!verifyEd25519(key, text, admission.signature))
            return isOwnerRoute(route) ? noInbox(key == m_strangerKey ? "no such inbox" : "signature does not verify")
                                       : badSignature("signature does not verify");
        // Whoever signs with a key the records hold already, an inbox's or
        // the one an invite is bound to, is known: on a full disk their
        // requests go on, and no stranger's take what is kept for them.
        // Anyone may name an unbound invite with a key of his own making;
        // its binding waits for room like any other write.
        const auto registered = route == Route::registerInbox ? m_store.inboxKey(*stringMember(*json, "inbox"))
                                                              : std::nullopt;
        const bool known = route == Route::registerInbox ? registered == std::optional(key)
                                                         : !isSignedReviewerRoute(route) || admission.senderBound;
        // A new inbox keeps to the floor like every record a stranger
        // makes; one registered again (its owner's client does so) writes
        // nothing new.
        std::shared_ptr<DiskRoom> room;
        if (route == Route::registerInbox && !registered && !roomForRecord(false, room))
            return noSpace(m_blobs);
        if (!m_store.takeTime(key, admission.time, known ? Store::Signer::known : Store::Signer::stranger))
            return badSignature("time " + admission.timeText + " used before by this key");
        if (route != Route::registerInbox && !m_byKey->take(key))
            return Response::error(429, "busy", "rate of the signing key");
        // The owner came: the inbox is not idle. It may have gone idle
        // since its key was read.
        if (isOwnerRoute(route) && !m_store.touchInbox(admission.inbox, now))
            return noInbox("inbox gone");
    }

    switch (route) {
    case Route::registerInbox: {
        const std::string inbox = *stringMember(*json, "inbox");
        switch (m_store.registerInbox(inbox, key, clientOf(head.address), m_settings.quotas, now)) {
        case Store::Registration::created: return Response{200, {}, "application/json", {}, "ok: inbox registered"};
        case Store::Registration::same: return Response{200, {}, "application/json", {}, "ok: inbox known"};
        case Store::Registration::heldByAnother: return badSignature("inbox held by another key");
        case Store::Registration::addressLimit:
            return Response::error(429, "address_limit", "the client address's daily inboxes");
        }
        break;
    }
    case Route::addToken: {
        const std::optional<std::string> hash = json ? stringMember(*json, "tokenHash") : std::nullopt;
        const std::optional<std::int64_t> expiresAt = json ? integerMember(*json, "expiresAt") : std::nullopt;
        const JsonNode* boundMember = json ? json->member(QLatin1StringView("boundTo")) : nullptr;
        std::optional<std::string> boundTo;
        if (boundMember) {
            boundTo = stringMember(*json, "boundTo");
            if (!boundTo || !isBase64url(*boundTo, 14))
                return badRequest("token registration");
        }
        if (!hash || !isTokenHash(*hash) || !expiresAt)
            return badRequest("token registration");
        // An invite lives 30 days from its making; a client whose clock
        // runs ahead by as much as a signature may is taken at its word.
        const std::int64_t latest = now + Store::inviteSeconds + m_settings.maxSkewSeconds;
        switch (m_store.addToken(admission.inbox, *hash, std::min(*expiresAt, latest), boundTo,
                                 clientOf(head.address), m_settings.quotas, now)) {
        case Store::TokenAdded::added:
            return Response{201, {}, "application/json", {},
                            *expiresAt > latest ? "ok: token added, its expiry cut to 30 days" : "ok: token added"};
        case Store::TokenAdded::addressLimit:
            return Response::error(429, "address_limit", "the client address's daily records");
        case Store::TokenAdded::exists: return Response::error(409, "token_exists", *hash);
        case Store::TokenAdded::tooMany:
            return Response::error(507, "too_many_tokens",
                                   "the inbox holds " + std::to_string(m_settings.quotas.inboxTokens) + " live tokens");
        }
        break;
    }
    case Route::revokeToken:
        if (!isTokenHash(admission.id) || !m_store.revokeToken(admission.inbox, admission.id))
            return Response::error(404, "no_token", admission.id);
        return Response{200, {}, "application/json", {}, "ok: token revoked"};
    case Route::listPackages: {
        std::string list = "[";
        for (const Store::Package& package : m_store.packages(admission.inbox)) {
            if (list.size() > 1)
                list += ',';
            list += "{\"id\":" + quoted(package.id) + ",\"bytes\":" + std::to_string(package.bytes)
                    + ",\"receivedAt\":" + std::to_string(package.receivedAt) + ",\"tokenHash\":"
                    + quoted(package.tokenHash) + '}';
        }
        return Response::json(200, list + ']');
    }
    case Route::getPackage: {
        if (!isUuid(admission.id) || !m_store.package(admission.inbox, admission.id))
            return Response::error(404, "not_found", "no package " + admission.id);
        Response response{200, {}, "application/octet-stream", admission.id, "ok"};
        return response;
    }
    case Route::deletePackage:
        if (!isUuid(admission.id) || !m_store.deletePackage(admission.inbox, admission.id))
            return Response::error(404, "not_found", "no package " + admission.id);
        if (const std::error_code error = m_blobs.remove(admission.id))
            return Response{200, {}, "application/json", {}, "ok: record gone, file kept: " + error.message()};
        return Response{200, {}, "application/json", {}, "ok: package deleted"};
    case Route::uploadPackage:
    case Route::feedback: {
        const std::string id = randomUuid();
        if (const std::error_code error = m_blobs.keep(body, id))
            return isDiskFull(error) ? Response::error(507, "no_space", "package not kept: " + error.message())
                                     : unavailable("package not kept: " + error.message());
        const Store::Package package{id, admission.inbox, route == Route::feedback ? std::string() : admission.tokenHash,
                                     std::int64_t(body.size()), now};
        // Counted again with the bytes that came: others may have filled a
        // quota while this body arrived. A refused package's file goes, and
        // so does one whose record failed: a file without a record is kept
        // by no quota and listed to nobody.
        Store::Upload upload = Store::Upload::stored;
        try {
            upload = m_store.addPackage(package, fingerprint(admission.sender), clientOf(head.address),
                                        m_settings.quotas, now);
        } catch (const Store::InDoubt& failure) {
            // The record may have been made after all: the file stays, and
            // the sweep of files without a record judges it once the
            // records answer.
            return unavailable(std::string("store: ") + failure.what() + ", package file kept for the sweep");
        } catch (const std::exception& failure) {
            const std::error_code removed = m_blobs.remove(id);
            const std::string why = std::string("store: ") + failure.what()
                                    + (removed ? ", package file kept: " + removed.message() : ", package file removed");
            return dynamic_cast<const Store::DiskFull*>(&failure) ? Response::error(507, "no_space", why)
                                                                  : unavailable(why);
        }
        if (upload == Store::Upload::stored)
            return Response{201, {}, "application/json", {}, "ok: package " + id + ", " + std::to_string(body.size())
                                                                 + " bytes"};
        const std::error_code removed = m_blobs.remove(id);
        return quotaRefusal(upload, "while the body arrived"
                                        + (removed ? ", file kept: " + removed.message() : std::string()));
    }
    case Route::listReplies:
    case Route::deleteReply: {
        switch (m_store.bind(admission.inbox, admission.tokenHash, fingerprint(admission.sender), now)) {
        case Store::Binding::bound: break;
        case Store::Binding::badToken: return badToken("token gone");
        case Store::Binding::wrongSender: return Response::error(403, "wrong_sender", "bound to another sender");
        }
        if (route == Route::deleteReply) {
            if (!isUuid(admission.id) || !m_store.deleteReply(admission.inbox, admission.tokenHash, admission.id))
                return Response::error(404, "not_found", "no reply " + admission.id);
            return Response{200, {}, "application/json", {}, "ok: reply deleted"};
        }
        std::string list = "[";
        for (const Store::Reply& reply : m_store.replies(admission.inbox, admission.tokenHash)) {
            if (list.size() > 1)
                list += ',';
            list += "{\"id\":" + quoted(reply.id) + ",\"body\":" + quoted(reply.body) + '}';
        }
        return Response::json(200, list + ']');
    }
    case Route::postReply:
    case Route::postLink: {
        const char* payload = route == Route::postReply ? "body" : "blob";
        const std::optional<std::string> to = json ? stringMember(*json, "to") : std::nullopt;
        const std::optional<std::string> text = json ? stringMember(*json, payload) : std::nullopt;
        if (!to || !isTokenHash(*to) || !text || !isBase64url(*text, 0))
            return badRequest(route == Route::postReply ? "reply" : "link");
        const Store::Client client = clientOf(head.address);
        const Store::Added added =
            route == Route::postReply
                ? m_store.addReply(admission.inbox, *to, *text, client, m_settings.quotas, now)
                : m_store.addLink(admission.inbox, *to, *text, client, m_settings.quotas, now,
                                  [] { return base64url(randomBytes(6)); });
        switch (added.result) {
        case Store::Added::stored: break;
        case Store::Added::noToken: return Response::error(404, "no_token", *to);
        case Store::Added::addressLimit:
            return Response::error(429, "address_limit", "the client address's daily records");
        case Store::Added::inboxFull: return Response::error(507, "inbox_full", "inbox limit");
        case Store::Added::serviceFull: return Response::error(507, "service_full", "the service's size limit");
        }
        if (route == Route::postReply)
            return Response{201, {}, "application/json", {}, "ok: reply stored"};
        return Response::json(201, "{\"id\":" + quoted(added.id) + '}');
    }
    case Route::getLink: {
        const std::optional<std::string> blob = isLinkId(admission.id) ? m_store.link(admission.id) : std::nullopt;
        if (!blob)
            return Response::error(404, "not_found", "no link " + admission.id);
        return Response::json(200, "{\"blob\":" + quoted(*blob) + '}');
    }
    case Route::invitePage:
        return Response{200, InvitePage::html(), "text/html; charset=utf-8", {}, "ok: invite page",
                        {{"Content-Security-Policy", InvitePage::policy()}, {"Referrer-Policy", "no-referrer"}}};
    case Route::stats: {
        const JsonNode* days = json ? json->member(QLatin1StringView("days")) : nullptr;
        if (!json || integerMember(*json, "v") != 1 || !days || days->type != JsonNode::Type::array
            || days->elements.size() > 31)
            return badRequest("stats report");
        // Each day a report names may become a row: nobody adds rows for
        // days no computer can have finished, nor for years long gone.
        const std::int64_t today = now / 86'400;
        std::vector<Store::StatsDay> report;
        for (const JsonNode& day : days->elements) {
            if (day.type != JsonNode::Type::object)
                return badRequest("stats day");
            Store::StatsDay numbers;
            numbers.day = stringMember(day, "day").value_or(std::string());
            const std::optional<std::int64_t> number = dayNumber(numbers.day);
            if (!number)
                return badRequest("stats day");
            if (*number < today - statsDaysBack || *number > today + 1)
                return Response::error(400, "day_out_of_range",
                                       "stats day " + numbers.day + " not within " + dayText(today - statsDaysBack)
                                           + " to " + dayText(today + 1));
            // A ceiling far above what one computer does in a day.
            constexpr std::int64_t ceiling = 1'000'000'000'000;
            for (const auto& [name, field] : {std::pair{"shots", &numbers.shots}, std::pair{"areas", &numbers.areas},
                                              std::pair{"chars", &numbers.chars}, std::pair{"tokens", &numbers.tokens},
                                              std::pair{"seconds", &numbers.seconds}}) {
                const std::optional<std::int64_t> value = integerMember(day, name);
                if (!value || *value < 0 || *value > ceiling)
                    return badRequest(std::string("stats ") + name);
                *field = *value;
            }
            report.push_back(numbers);
        }
        if (!m_store.addStats(report, clientOf(head.address), m_settings.quotas, now))
            return Response::error(429, "address_limit", "the client address's daily records");
        return Response{200, {}, "application/json", {}, "ok: " + std::to_string(report.size()) + " day(s)"};
    }
    }
    return Response::error(404, "not_found", "no route");
}

} // namespace tolvan::server
