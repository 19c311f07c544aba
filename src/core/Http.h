#pragma once

class QNetworkAccessManager;

// The one HTTP session of the program, through which the mailbox client and
// the statistics upload talk to their service and the updater reads its feed.
//
// It keeps nothing: no disk cache, no cookies, credentials only in memory.
// It never follows a redirect: a 3xx answer reaches the caller as the final
// reply with its own status, headers and body, so a redirect is an ordinary
// non-success answer and the server sees exactly one request.
namespace tolvan::Http {

// Made on first use on the main thread, deleted as the application object
// starts to go, before its network thread could outlive it.
// Callers build their own requests, time-outs and headers.
QNetworkAccessManager& session();

} // namespace tolvan::Http
