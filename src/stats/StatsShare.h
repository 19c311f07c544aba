#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace tolvan {

class Clock;
class StatsStore;

// Sends the counters of finished days, anonymously, to the mailbox service:
// per day only its key and five numbers (shots, areas, characters, tokens and
// seconds saved), in an unsigned request that names neither the user nor the
// computer. Which days wait and how far sending has gone live in the store
// (unsent(), markSent()), so the progress survives restarts.
//
// Runs on the main thread; only the wait for the answer is asynchronous.
namespace StatsShare {

// What one attempt works with.
struct Context {
    StatsStore* store = nullptr;
    // The service's base address; empty or unusable: no server.
    QUrl baseUrl;
    // Whether the user allows sharing; asked at the start of every attempt.
    std::function<bool()> sharing;
    std::function<QDateTime()> now;
    // How long the request may stay without progress.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};

    // The program's own: the shared store, the mailbox base of the build,
    // the user's preference, the system clock and 30 s.
    static Context shared();
};

// When the attempts come: `first` after start(), then every `every` counted
// from start(), on `clock` (the system clock when none is given). Each
// attempt asks `context` for its context (the shared one when empty).
struct Schedule {
    std::chrono::milliseconds first{std::chrono::seconds(60)};
    std::chrono::milliseconds every{std::chrono::hours(6)};
    Clock* clock = nullptr;
    std::function<Context()> context{};
};

// Schedules the attempts; called once during launch. Calling it again
// replaces the earlier schedule.
void start(const Schedule& schedule = {});

// One attempt. The future finishes on the main thread, after the days are
// marked and the outcome logged, with the outcome: "off", "no server",
// "nothing to send", "no request", "sent <days> · <status>",
// "status <status>" or "unreachable".
QFuture<QString> send(const Context& context = Context::shared());

// The key of the day before `now`'s local date: the last day that may be sent.
QString yesterday(const QDateTime& now = QDateTime::currentDateTime());

} // namespace StatsShare
} // namespace tolvan
