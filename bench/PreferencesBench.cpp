// Typed reads of the settings store. Every subsystem reads settings on its
// hot paths (each shot, each key tap), so a read must stay within 1 µs.
#include "core/Preferences.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

using tolvan::Preferences;

namespace {

// A settings file as the program finds it at launch: values as text.
struct StoreFromFile {
    StoreFromFile()
    {
        QFile file(dir.path() + "/Tolvan.conf");
        file.open(QIODevice::WriteOnly);
        file.write("[General]\n"
                   "smartBox=false\n"
                   "presetID=claude-fast\n"
                   "cleanReadAfterDays=14\n"
                   "projectPath=/home/user/projects/shop\n"
                   "agent=claudeCode\n"
                   "mode=build\n");
        file.close();
        prefs = std::make_unique<Preferences>(dir.path() + "/Tolvan.conf");
    }
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
};

void BM_ReadBool(benchmark::State& state)
{
    StoreFromFile store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.prefs->smartBox());
}
BENCHMARK(BM_ReadBool);

void BM_ReadInt(benchmark::State& state)
{
    StoreFromFile store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.prefs->cleanReadAfterDays());
}
BENCHMARK(BM_ReadInt);

void BM_ReadString(benchmark::State& state)
{
    StoreFromFile store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.prefs->presetID());
}
BENCHMARK(BM_ReadString);

// A setting never written: the lookup misses and the default answers.
void BM_ReadDefault(benchmark::State& state)
{
    StoreFromFile store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.prefs->showLoupe());
}
BENCHMARK(BM_ReadDefault);

// A value written in this process (held typed until the file is read again).
void BM_ReadBoolAfterWrite(benchmark::State& state)
{
    StoreFromFile store;
    store.prefs->setPlaySound(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.prefs->playSound());
}
BENCHMARK(BM_ReadBoolAfterWrite);

// A derived value built from four reads, for scale.
void BM_ReadSessionsRoot(benchmark::State& state)
{
    StoreFromFile store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.prefs->sessionsRoot());
}
BENCHMARK(BM_ReadSessionsRoot);

} // namespace
