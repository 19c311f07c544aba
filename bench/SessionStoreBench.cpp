// Saving one more image into a session that already holds 49, as the capture
// service does it: the image written under a temporary name, flushed to the
// disk and renamed, its folder flushed, then session.json and session.md
// rewritten whole the same way (both flushed, renamed, the folder flushed).
// Goal: at most 15 ms.
//
// The flushes are most of the cost and cost nothing on a file system held in
// memory: the session goes to a disk-backed folder, and the label names the
// file system measured.
#include "core/Clock.h"
#include "core/Preferences.h"
#include "platform/Trash.h"
#include "session/SessionStore.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>

namespace {

using namespace tolvan;

// An entry as a real shot leaves it: window context, a note, the text read
// from the image and a few marks.
SessionEntry realisticEntry(int n)
{
    SessionEntry entry;
    entry.app = QStringLiteral("Google Chrome");
    entry.windowTitle = QStringLiteral("Checkout – Shop Admin (%1)").arg(n);
    entry.pixelWidth = 1568;
    entry.pixelHeight = 980;
    entry.sourceScale = 2;
    entry.tokens = 2048;
    entry.note = QStringLiteral("The total jumps when the coupon field loses focus; keep it steady (%1).").arg(n);
    QString text;
    for (int line = 0; line < 24; ++line)
        text += QStringLiteral("Order line %1 · Blue mug · 2 × 12.90 € · in stock\n").arg(line);
    entry.text = text;
    QList<MarkShape> shapes;
    for (int mark = 1; mark <= 3; ++mark)
        shapes.append(MarkShape{.number = mark, .kind = "box", .x = 40 * mark, .y = 30, .width = 220, .height = 48});
    entry.markShapes = shapes;
    return entry;
}

bool inMemory(const QString& folder)
{
    const QByteArray type = QStorageInfo(folder).fileSystemType();
    return type == "tmpfs" || type == "ramfs";
}

void SessionStoreAddFiftiethImage(benchmark::State& state)
{
    // The private home lies in the temporary folder, which may be a tmpfs.
    const QString place = inMemory(QDir::homePath()) ? QDir::currentPath() : QDir::homePath();
    QTemporaryDir temp(place + "/bench-XXXXXX");
    if (!temp.isValid()) {
        state.SkipWithError("no folder for the session");
        return;
    }
    state.SetLabel(QStorageInfo(temp.path()).fileSystemType().toStdString());
    Preferences prefs(temp.path() + "/settings.ini");
    prefs.selectProject(temp.path() + "/shop");
    QByteArray image(300 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(image.data()), image.size() / 4);

    const Trash trash{};
    SessionStore seed(prefs, Clock::system(), trash);
    for (int n = 1; n <= 49; ++n) {
        if (!seed.addImage(image.left(1024), QStringLiteral("webp"), realisticEntry(n))) {
            state.SkipWithError("the session could not be prepared");
            return;
        }
    }
    const Session session = *seed.current();
    const QString folder = seed.currentDirectory();

    for (auto _ : state) {
        state.PauseTiming();
        // Back to 49 entries, and a store that has just chosen the session
        // for the shot, as the capture service's store has.
        (void)seed.write(session, folder);
        QFile::remove(folder + QStringLiteral("/50.webp"));
        SessionStore store(prefs, Clock::system(), trash);
        (void)store.nextIndex();
        state.ResumeTiming();

        const auto saved = store.addImage(image, QStringLiteral("webp"), realisticEntry(50));
        if (!saved || saved->entry.index != 50) {
            state.SkipWithError("the 50th image was not saved as number 50");
            return;
        }
    }
}
BENCHMARK(SessionStoreAddFiftiethImage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
