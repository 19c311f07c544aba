#pragma once

#include "mailbox/InviteSync.h"
#include "mailbox/MailboxFailure.h"
#include "mailbox/PackageReceiver.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace tolvan {
class Clock;
class InviteStore;
struct Invite;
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
    // The longest a whole exchange may take, however steadily its data
    // comes: an answer that drips without end would otherwise hold its
    // request, and every package download queued behind it, for good. The
    // service's JSON answers are small; this leaves a slow line twice the
    // wait for data.
    std::chrono::milliseconds deadline{120'000};
    // The same for a request that carries a whole package, up or down: the
    // largest answer taken (25 MiB and 64 KiB) still gets through at about
    // 30 KB/s (a line of 240 kbit/s).
    std::chrono::milliseconds packageDeadline{900'000};
    // Signing times and invite expiry; none: the system clock.
    Clock* clock = nullptr;
    // The maker's invites; none: the program's store.
    std::function<InviteStore&()> invites;
    // The developer's public signing key (43 base64url characters) and the
    // feedback inbox id (22); either empty: no computer drains feedback.
    QString developerKey;
    QString feedbackInbox;
    // The developer's public sealing key (43): what feedback to the
    // developer is sealed for; empty: nobody can be written to.
    QString developerSealKey;
    // The path of a file in the program's application-support folder; none:
    // the program's own.
    std::function<QString(const QString&)> supportFile;
    // The web site's base address that invite links begin with, without a
    // trailing "/".
    QString webAddress;

    // TOLVAN_MAILBOX_URL from the environment when set (tests of the built
    // program point it at their server, whose port they learn only at run
    // time), else the build's own setting; the waits above; the system clock; the
    // program's invite store; the build's developer keys and feedback inbox;
    // webBase() of the build's web address and that base address; the
    // program's support folder.
    static Config standard();
    // The address invite links begin with: `configured` without trailing
    // "/"; none configured, the scheme, host and port of the mailbox's base
    // address, so that a link still names a host; empty when that is not an
    // absolute address with a host either.
    static QString webBase(const QString& configured, const QUrl& mailbox);
    // The environment's address when it sets one.
    static std::optional<QString> environmentUrl();
};

// Uses `config` from now on and starts the signing times afresh, as a new
// process would. Before the first call the client uses Config::standard().
void configure(Config config);
const Config& config();

// Whether the service can be addressed at all: the base address is an
// absolute URL with a host, https, or plain http only to this computer
// (127.0.0.0/8, ::1, "localhost"): invite tokens and keys never travel in
// clear to another. A plain http address elsewhere is logged once per
// configuration and counts as no service. Makes no network contact.
bool isAvailable();
// Whether `address` is one requests may go to, by the rule of isAvailable().
bool isUsableAddress(const QUrl& address);

// The name under which the service knows an invite token: the SHA-256 of the
// token's base64url-decoded bytes, in unpadded base64url (43 characters);
// absent when the token is not base64url.
std::optional<QString> tokenHash(QStringView token);

// Brings the service in line with the maker's invites: withdraws the tokens
// of revoked invites, registers the inbox and the tokens of new invites,
// one request after another, recording each result in the invite store.
// Never fails as a future; what failed is in the outcome.
QFuture<SyncOutcome> syncInvites();

// What an operation gives: its value, or why it failed. Every operation
// below that needs this computer's identity fails with Error::Kind::noKeys
// before any request when there is none.
template <typename T>
using Result = std::expected<T, Error>;

// A reply waiting for the reviewer in the maker's inbox.
struct WaitingReply {
    QString id;
    QByteArray body;

    bool operator==(const WaitingReply&) const = default;
};

// Uploads a sealed package into the maker's inbox the invite names,
// unsigned, with the invite's token and this computer's key as sender.
QFuture<Result<void>> post(QByteArray sealed, const Invite& invite);
// Leaves a sealed reply in this computer's own inbox for the holder of
// `token`. A token that is not base64url names nobody: nothing is sent and
// the call succeeds.
QFuture<Result<void>> postReply(QByteArray sealed, const QString& token);
// The replies waiting for this invite's holder, in the service's order; a
// reply whose body is not base64 is left out.
QFuture<Result<QList<WaitingReply>>> fetchReplies(const Invite& invite);
// Removes a handled reply; any failure is swallowed, and without an
// identity nothing is sent.
QFuture<void> deleteReply(const QString& id, const Invite& invite);
// Stores a sealed blob for a short link to the invite whose token is
// `token`; the service's id for it. A token that is not base64url:
// Failure{0, "bad_request"}, nothing sent.
QFuture<Result<QString>> postLink(QByteArray blob, const QString& token);
// The blob stored under a short link's id; needs no identity. A blob that
// is not base64url: Failure{0, "bad_request"}.
QFuture<Result<QByteArray>> getLink(const QString& id);
// Sends a sealed message to the developer's feedback inbox.
QFuture<Result<void>> postFeedback(QByteArray sealed);

// Where fetch() hands the packages; none (the start): fetch() fetches
// nothing, since nobody would keep it. The caller keeps it alive until it
// sets another or none.
void setReceiver(PackageReceiver* receiver);
// Downloads the packages waiting in this computer's inbox (and, on the
// developer's computer, in the feedback inbox first), hands each to the
// receiver and deletes what it received or refused. The number of new
// items; never fails. A package whose download fails (refused, cut short,
// encoded, too big, past its deadline) stops the run and waits, with those
// after it, for the next; the log says which and why. Runs never overlap (the poll
// and the board's "Check now" each start one), so a package is downloaded
// and handed over once: a call while a run goes on is answered by one more
// run after it, and counts what both received.
QFuture<qint64> fetch();

} // namespace tolvan::Mailbox
