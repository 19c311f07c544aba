// The menu's rebuild after the session store announces a change, with a
// 50-entry session as the current one whose last three shots are 1568×882
// WebP files: the content reads the session from disk and updates its rows
// in place. Then how long after a fresh card's rebuild its three thumbnails
// show their pictures. Beside them, for scale, what the menu cannot avoid:
// decoding that session.json and the agent's .read mark, and three bare
// WebPDecodeRGBA calls of the same files.
#include "GradientPicture.h"
#include "IdleMenuActions.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "menu/MenuBarContent.h"
#include "menu/Thumbnail.h"
#include "platform/Trash.h"
#include "session/ReadMark.h"
#include "session/Session.h"
#include "session/SessionStore.h"

#include <benchmark/benchmark.h>
#include <webp/decode.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

struct Fixture {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    const Trash trash{};
    SessionStore store{prefs, Clock::system(), trash};
    QString folder;
    QStringList webpFiles;

    Fixture()
    {
        const QString project = dir.filePath(QStringLiteral("shop"));
        QDir().mkpath(project);
        prefs.selectProject(project);
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // A screen-like picture: gradients and text compress as shots do.
        QImage shot = bench::gradientPicture({1568, 882}, QColor(240, 242, 246), QColor(60, 90, 160));
        QPainter painter(&shot);
        painter.setPen(Qt::black);
        for (int y = 20; y < 882; y += 24)
            painter.drawText(20, y, QStringLiteral("Order total: 1 234,00 € · Checkout · Shipping options · %1").arg(y));
        painter.end();
        QByteArray webp;
        QBuffer webpBuffer(&webp);
        webpBuffer.open(QIODevice::WriteOnly);
        shot.save(&webpBuffer, "WEBP", 80);
        for (int i = 0; i < 50; ++i) {
            (void)store.nextIndex();
            SessionEntry entry;
            entry.note = QStringLiteral("Make the button bigger and move it next to the total.");
            const bool large = i >= 47;
            const auto saved = store.addImage(large ? webp : png, large ? QStringLiteral("webp") : QStringLiteral("png"), entry);
            if (saved) {
                folder = saved->directory;
                if (large)
                    webpFiles.append(saved->url);
            }
        }
        QFile read(folder + QStringLiteral("/.read"));
        if (read.open(QIODevice::WriteOnly))
            read.write("image 40\nnote 3\n");
    }
};

void MenuRebuild(benchmark::State& state)
{
    Fixture f;
    bench::IdleMenuActions actions;
    MenuSources sources;
    sources.preferences = &f.prefs;
    sources.sessions = &f.store;
    MenuBarContent content(sources, actions);
    content.show();
    QCoreApplication::processEvents();
    if (!content.content().find(MenuRow::sessionCard)) {
        state.SkipWithError("the session did not show");
        return;
    }
    for (auto _ : state) {
        const int before = content.rebuildCount();
        emit f.store.changed();
        while (content.rebuildCount() == before)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(MenuRebuild)->Unit(benchmark::kMillisecond);

void SessionJsonDecode(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Session::load(f.folder));
        benchmark::DoNotOptimize(ReadMark::load(f.folder));
    }
}
BENCHMARK(SessionJsonDecode)->Unit(benchmark::kMillisecond);

// From a new card's first rebuild until its three thumbnails hold their
// pictures (decoded off the main thread, then shown).
void ThumbnailsShown(benchmark::State& state)
{
    Fixture f;
    bench::IdleMenuActions actions;
    MenuSources sources;
    sources.preferences = &f.prefs;
    sources.sessions = &f.store;
    for (auto _ : state) {
        MenuBarContent content(sources, actions);
        content.show();
        const QList<Thumbnail*> thumbs = content.findChildren<Thumbnail*>();
        if (thumbs.size() != 3) {
            state.SkipWithError("the card did not show three thumbnails");
            return;
        }
        const auto shown = [&] {
            for (const Thumbnail* t : thumbs)
                if (t->image().isNull())
                    return false;
            return true;
        };
        while (!shown())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}
BENCHMARK(ThumbnailsShown)->Unit(benchmark::kMillisecond);

// The three files through libwebp alone, one after the other.
void BareWebPDecode(benchmark::State& state)
{
    Fixture f;
    QList<QByteArray> files;
    for (const QString& path : f.webpFiles) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.append(file.readAll());
    }
    for (auto _ : state)
        for (const QByteArray& bytes : files) {
            int w = 0, h = 0;
            uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &w, &h);
            benchmark::DoNotOptimize(rgba);
            WebPFree(rgba);
        }
}
BENCHMARK(BareWebPDecode)->Unit(benchmark::kMillisecond);

} // namespace
