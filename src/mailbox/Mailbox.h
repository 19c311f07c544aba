#pragma once

#include "mailbox/InviteSync.h"
#include "mailbox/MailboxFailure.h"

#include <QFuture>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvan {
class Clock;
class InviteStore;
} // namespace tolvan

// The client of the mailbox service, through which review packages, replies
// and short links travel between computers. Every operation runs on the
// main thread; requests go out on the program's one HTTP session.
namespace tolvan::Mailbox {

// What the client works with. The program's is standard(); tests hand in
// their own server, clock and store.
struct Config {
    // The service's base address, whose path is "/v1".
    QUrl baseUrl;
    // The longest wait for data from the service before a request counts
    // as failed ("offline").
    std::chrono::milliseconds timeout{60'000};
    // Signing times and invite expiry; none: the system clock.
    Clock* clock = nullptr;
    // The maker's invites; none: the program's store.
    std::function<InviteStore&()> invites;

    // TOLVAN_MAILBOX_URL from the environment when set (tests of the built
    // program point it at their server, whose port they learn only at run
    // time), else the build's own setting; 60 s; the system clock; the
    // program's invite store.
    static Config standard();
    // The environment's address when it sets one.
    static std::optional<QString> environmentUrl();
};

// Uses `config` from now on and starts the signing times afresh, as a new
// process would. Before the first call the client uses Config::standard().
void configure(Config config);
const Config& config();

// Whether the service can be addressed at all: the base address is an
// absolute URL with a scheme and a host. Makes no network contact.
bool isAvailable();

// The name under which the service knows an invite token: the SHA-256 of the
// token's base64url-decoded bytes, in unpadded base64url (43 characters);
// absent when the token is not base64url.
std::optional<QString> tokenHash(QStringView token);

// Brings the service in line with the maker's invites: withdraws the tokens
// of revoked invites, registers the inbox and the tokens of new invites,
// one request after another, recording each result in the invite store.
// Never fails as a future; what failed is in the outcome.
QFuture<SyncOutcome> syncInvites();

} // namespace tolvan::Mailbox
