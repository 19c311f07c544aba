// The read-tip scan that runs on the main thread after each shot: whether
// any of a project's sessions holds the agent's read mark. Measured over a
// .screenshots folder of 2,000 sessions of which none is read (the whole
// folder is looked at), beside a bare listing of the same folder, which is
// the least any look at it costs. Proposed bound for the scan: 5 ms.
#include "session/ReadScan.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>

namespace {

constexpr int sessionCount = 2000;

// 2,000 session folders as the store names them, each with its record and
// an image, and no .read anywhere.
struct ManySessions {
    ManySessions()
    {
        for (int i = 0; i < sessionCount; ++i) {
            const QString folder =
                QStringLiteral("%1/2026-05-%2_10-%3-%4").arg(root()).arg(1 + i / 100, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            for (const char* name : {"/session.json", "/1.webp"}) {
                QFile file(folder + QLatin1String(name));
                if (file.open(QIODevice::WriteOnly))
                    file.write("{}");
            }
        }
    }
    QString root() const { return dir.path() + QStringLiteral("/.screenshots"); }

    QTemporaryDir dir;
};

ManySessions& sessions()
{
    static ManySessions made;
    return made;
}

void BM_ReadTipScan(benchmark::State& state)
{
    const QString root = sessions().root();
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvan::ReadScan::anyMarked(root));
    if (tolvan::ReadScan::anyMarked(root))
        state.SkipWithError("a session is marked read");
}
BENCHMARK(BM_ReadTipScan)->Unit(benchmark::kMicrosecond);

void BM_BareListing(benchmark::State& state)
{
    const QByteArray root = QFile::encodeName(sessions().root());
    for (auto _ : state) {
        int names = 0;
        if (DIR* dir = ::opendir(root.constData())) {
            while (::readdir(dir))
                ++names;
            ::closedir(dir);
        }
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_BareListing)->Unit(benchmark::kMicrosecond);

} // namespace
