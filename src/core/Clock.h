#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace tolvan {

// Time as the services see it: the current moment and timers on the main
// thread. The program uses Clock::system(); tests hand in a clock they move
// by hand, so a rule such as "60 s after launch, then every 6 h" is checked
// without waiting.
class Clock {
public:
    // A scheduled action; destroying the handle cancels it.
    class Timer {
    public:
        virtual ~Timer();
    };

    virtual ~Clock();

    virtual QDateTime now() const = 0;

    // Runs `action` on the main thread once after `delay`, or every `delay`
    // when `repeating`, until the returned handle is destroyed.
    virtual std::unique_ptr<Timer> schedule(std::chrono::milliseconds delay, bool repeating,
                                            std::function<void()> action) = 0;

    // The wall clock with Qt timers (coarse, on the main thread's event loop).
    static Clock& system();
};

} // namespace tolvan
