#include "core/Clock.h"

#include <QTimer>

namespace tolvan {
namespace {

class QtTimer final : public Clock::Timer {
public:
    QtTimer(std::chrono::milliseconds delay, bool repeating, std::function<void()> action)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setInterval(delay);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(action));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    std::unique_ptr<Timer> schedule(std::chrono::milliseconds delay, bool repeating,
                                    std::function<void()> action) override
    {
        return std::make_unique<QtTimer>(delay, repeating, std::move(action));
    }
};

} // namespace

Clock::Timer::~Timer() = default;
Clock::~Clock() = default;

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace tolvan
