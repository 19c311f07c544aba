// The reader starts an engine only for a part of a page it has to read: on
// a machine busier than it has processors for, where a read of new parts
// reads on more engines than usual and ends those after it, the next shot
// of a burst reads its changed line on the engines there are and starts
// none for the parts it kept.
#include "platform/TesseractTextReader.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace tolvan {
namespace {

// A machine of two processors running more than it has processors for, as
// the reader sees it while a build runs beside it: this thread and the
// threads it starts keep to two processors, and threads that never rest
// run there and beside them, for as long as this lives.
class BusyTwoProcessors {
public:
    BusyTwoProcessors()
    {
        cpu_set_t all;
        CPU_ZERO(&all);
        sched_getaffinity(0, sizeof all, &all);
        m_before = all;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        sched_setaffinity(0, sizeof two, &two);
        // More than the machine's processors want one at once: busy by the
        // reader's own measure, whatever the machine's size.
        const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < processors + 2; ++i)
            m_threads.emplace_back([this] {
                unsigned spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin * 1664525u + 1013904223u;
                m_sink += spin;
            });
        QThread::msleep(100);
    }
    ~BusyTwoProcessors()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
        sched_setaffinity(0, sizeof m_before, &m_before);
    }

private:
    cpu_set_t m_before;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_sink{0};
    std::vector<std::thread> m_threads;
};

// Sixty lines of code: many more parts than there are engines. `edit`
// (0 and up) rewrites one line, the widest, each number differently.
QImage codePage(int edit)
{
    QImage image(900, 60 * 18 + 16, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    for (int i = 0; i < 60; ++i)
        p.drawText(QPointF(12, 20 + 18 * i),
                   edit >= 0 && i == 30
                       ? QStringLiteral("const edited%1 = await saveUserProfile(userId, profile, options, %1);").arg(edit)
                       : QStringLiteral("const value%1 = compute(input, %2, 'mode');").arg(i).arg(i * 7));
    return image;
}

TEST(TesseractTextReaderTest, PartsKeptStartNoEngine)
{
    const BusyTwoProcessors busy;
    TesseractTextReader reader;
    const QImage page = codePage(-1);
    const auto first = reader.read(page, QStringLiteral("eng"));
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->isEmpty());
    EXPECT_GT(reader.engineStarts(), 0);

    // The next shot of a burst: one line typed over, the rest kept. The
    // engines of the usual number are there to read it.
    for (int edit = 0; edit < 8; ++edit) {
        SCOPED_TRACE(edit);
        const qint64 starts = reader.engineStarts();
        const qint64 reads = reader.engineReads();
        const auto again = reader.read(codePage(edit), QStringLiteral("eng"));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->size(), first->size());
        EXPECT_EQ(reader.engineStarts(), starts);
        EXPECT_LE(reader.engineReads() - reads, 2);
    }
}

} // namespace
} // namespace tolvan
