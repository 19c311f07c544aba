#pragma once

#include "core/Clock.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tolvan::test {

// A clock that moves only when the test says so. advance() runs every timer
// that falls due on the way, in order, each at its own moment.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC))
        : m_now(std::move(start))
    {
    }

    QDateTime now() const override { return m_now; }

    std::unique_ptr<Timer> schedule(std::chrono::milliseconds delay, bool repeating,
                                    std::function<void()> action) override
    {
        auto entry = std::make_shared<Entry>(Entry{m_now.addMSecs(delay.count()), delay, repeating, std::move(action)});
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(std::chrono::milliseconds step)
    {
        const QDateTime end = m_now.addMSecs(step.count());
        while (true) {
            std::shared_ptr<Entry> next;
            for (const auto& weak : m_entries) {
                const auto entry = weak.lock();
                if (entry && entry->live && entry->due <= end && (!next || entry->due < next->due))
                    next = entry;
            }
            if (!next)
                break;
            m_now = next->due;
            if (next->repeating)
                next->due = next->due.addMSecs(next->interval.count());
            else
                next->live = false;
            const auto action = next->action; // the action may cancel its own timer
            action();
        }
        m_now = end;
    }

    // Timers still scheduled, with their delays, for checking what was set up.
    std::vector<std::chrono::milliseconds> pendingIntervals() const
    {
        std::vector<std::chrono::milliseconds> result;
        for (const auto& weak : m_entries) {
            if (const auto entry = weak.lock(); entry && entry->live)
                result.push_back(entry->interval);
        }
        return result;
    }

private:
    struct Entry {
        QDateTime due;
        std::chrono::milliseconds interval;
        bool repeating;
        std::function<void()> action;
        bool live = true;
    };
    class Handle final : public Timer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~Handle() override { m_entry->live = false; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    QDateTime m_now;
    std::vector<std::weak_ptr<Entry>> m_entries;
};

} // namespace tolvan::test
