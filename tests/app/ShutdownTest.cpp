// Quitting through the application's Quit event, whatever the windows do
// as they go: one that refuses to close and one that shows itself again as
// it hides hold neither the event loop nor the shutdown steps.
#include "app/Shutdown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace tolvan;

namespace {

struct Refusing : QWidget {
    int closes = 0;
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->ignore();
    }
};

struct ComingBack : QWidget {
    int hides = 0;
    void hideEvent(QHideEvent*) override
    {
        if (++hides < 1000)
            show();
    }
};

// Ends the test process should the event loop never come back: a window
// that shows itself again while Qt closes all windows keeps Qt in its loop.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
            const auto until = std::chrono::steady_clock::now() + limit;
            while (!m_done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!m_done) {
                std::fputs("the event loop did not come back from quitting\n", stderr);
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

TEST(ShutdownTest, QuitEndsTheLoopOnceWhateverTheWindowsDo)
{
    int steps = 0;
    Shutdown shutdown([&steps] { ++steps; });
    Refusing refusing;
    refusing.show();
    ComingBack comingBack;
    comingBack.show();

    // A second quit while the first is handled, as a second signal would.
    QTimer::singleShot(0, qApp, [] {
        QCoreApplication::quit();
        QCoreApplication::quit();
    });
    // Had the quit been given up (a window refused), this would end the loop.
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    int status = -1;
    {
        Watchdog watchdog(std::chrono::seconds(10));
        status = QApplication::exec();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(shutdown.requested());
    EXPECT_EQ(refusing.closes, 0) << "no window is asked to close";
    EXPECT_FALSE(refusing.isVisible());
    EXPECT_EQ(comingBack.hides, 1);
}

// The turn of the event loop that brings the quit still runs what else it
// found due; the steps come after all of it, so that their last word (the
// log's "quit") is the last.
TEST(ShutdownTest, TheStepsRunAfterTheLoopsLastTurn)
{
    QStringList order;
    Shutdown shutdown([&order] { order.append(QStringLiteral("steps")); });
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QTimer::singleShot(0, qApp, [&order] { order.append(QStringLiteral("due in the same turn")); });
    int status = -1;
    {
        Watchdog watchdog(std::chrono::seconds(10));
        status = QApplication::exec();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(order, (QStringList{QStringLiteral("due in the same turn"), QStringLiteral("steps")}));
}
