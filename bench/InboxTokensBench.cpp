// The inbox's image-token estimate. Goal: tokens(of) over 40 screenshots
// takes at most 5 ms, since it reads the image headers only; decoding the
// same images fully is measured beside it.
#include "core/Preferences.h"
#include "inbox/FeedbackInbox.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

struct World {
    QTemporaryDir dir;
    // The members are built in declaration order, so the temporary folder exists before the
    // preferences file and the inbox folder are placed inside it.
    Preferences preferences{dir.path() + "/Tolvan.conf"};
    FeedbackInbox inbox{dir.path() + "/Inbox", FeedbackInbox::Services{nullptr, nullptr, &preferences, nullptr}};
    FeedbackInbox::Item item;

    World()
    {
        // A fixed id makes the inbox give the same folder for the item on every run.
        item.manifest.id = QStringLiteral("0F4C2A1E-8B1D-4E55-9C3B-7A4F0D6E1B22");
        const QString folder = inbox.folder(item.manifest.id);
        QDir().mkpath(folder);
        QImage image(1600, 1000, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).drawText(QRect(0, 0, 1600, 1000), QStringLiteral("A screenshot of a page"));
        for (int i = 1; i <= 40; ++i) {
            // One 1600×1000 picture saved forty times, alternating by index: i = 7 gives "07.png",
            // i = 12 gives "12.webp".
            const QString name = QStringLiteral("%1.%2").arg(i, 2, 10, QChar('0')).arg(i % 2 ? "png" : "webp");
            image.save(folder + "/" + name);
            item.manifest.files.append({name, QString(), 0});
        }
    }
};

World& world()
{
    // Function-local static: the forty files are written once, on first use, and both benchmarks
    // read the same item.
    static World made;
    return made;
}

void BM_TokensFromHeaders(benchmark::State& state)
{
    World& w = world();
    qint64 sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum = w.inbox.tokens(w.item));
    state.counters["tokens"] = double(sum);
}
BENCHMARK(BM_TokensFromHeaders)->Unit(benchmark::kMillisecond);

void BM_DecodingTheSameImages(benchmark::State& state)
{
    World& w = world();
    const QString folder = w.inbox.folder(w.item.manifest.id);
    for (auto _ : state)
        for (const auto& file : w.item.manifest.files)
            benchmark::DoNotOptimize(QImage(folder + "/" + file.name).size());
}
BENCHMARK(BM_DecodingTheSameImages)->Unit(benchmark::kMillisecond);

} // namespace
