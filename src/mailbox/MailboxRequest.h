#pragma once

// The client's request layer, for the mailbox operations and their tests:
// not for callers outside the mailbox client.

#include "exchange/SigningKey.h"
#include "mailbox/MailboxFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace tolvan {
class Clock;
class InviteStore;
} // namespace tolvan

namespace tolvan::Mailbox {

using Answer = std::expected<QByteArray, Error>;

// The most an answer may hold: a sealed package of 25 MiB with room to
// spare (25 MiB + 64 KiB). Counted as the bytes arrive.
inline constexpr qint64 maxAnswerBytes = 26'279'936;
// A service's error code longer than this is not taken as one.
inline constexpr qsizetype maxCodeLength = 64;

// One request to the service.
struct Outgoing {
    QByteArray method; // "GET", "POST" or "DELETE"
    QString path;      // below the base address, beginning with "/"
    std::optional<QByteArray> body;
    // Signs the request when given.
    std::optional<SigningKey> sign;
    // Set in order after the content type; the signing headers come last
    // and replace any of the same name.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent only with a body.
    QByteArray contentType = "application/json";
    // A whole package travels in the request or in its answer (an upload, a
    // download): the exchange may take the package deadline, not the short
    // one of the service's small JSON answers.
    bool carriesPackage = false;
};

// Sends one request and hands `done` the whole body of a 2xx answer, or the
// error, on the main thread. An error found before sending (no usable
// address, no signature) is handed over before send() returns.
//
// The answer is asked for without content encoding, and one that comes
// encoded all the same, arrives short of its announced length, or is not
// whole within the request's deadline (Config::deadline or packageDeadline)
// is "offline": nothing of it is handed on, and the reason is logged.
void send(const Outgoing& request, std::function<void(Answer)> done);
// The same as a future, finished on the main thread.
QFuture<Answer> request(const Outgoing& request);

// The text a signature covers: "tolvan-inbox-v1", the method, the path
// (with "?" and the query when there is one), the time in decimal and the
// lower-case hex SHA-256 of the body, joined by line feeds, none at the end.
QByteArray signingText(QByteArrayView method, QByteArrayView pathAndQuery, qint64 time, QByteArrayView body);

// The signing time for a request made when the clock reads `now`: the later
// of now and one more than the last time handed out, so times never repeat
// or go back within a run. send() also goes on above the time the last run
// kept in the support folder ("Mailbox/last-signing-time"), unless that
// lies more than five minutes ahead of the clock, and keeps each time it
// signs with there.
qint64 nextSigningTime(qint64 now);
// The last signing time handed out; 0 before the first.
qint64 lastSigningTime();
// Forgets the last signing time, as a new process starts: the next signed
// request reads the kept one again.
void restartSigningTimes();

// The configuration's clock and invite store, the program's own where the
// configuration names none.
Clock& clock();
InviteStore& invites();

// The service's error code in a refusal's body: the "error" member of a JSON
// object whose values are all strings, when it is a code at all (at most 64
// characters, no control or line-break characters); absent otherwise.
std::optional<QString> errorCode(QByteArrayView body);

// Whether an id the service handed out stays one path segment when put into
// a path as it is: letters and digits of ASCII, "-", "_", ".", "~", and not
// "." or "..".
bool isPathSegment(const QString& id);

} // namespace tolvan::Mailbox
