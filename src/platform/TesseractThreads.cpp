#include "platform/TesseractThreads.h"

#include <dlfcn.h>

#include <utility>

namespace tolvan {

namespace {

thread_local bool alone = false;

// The engine's OpenMP runtime would start a team of threads for every line
// on every core, each spinning while it waits; with several engines reading
// at once that costs many times the work itself. The limit lives in the
// runtime's settings, which every reading thread sets again.
// OMP_THREAD_LIMIT cannot do this from inside the process: the runtime
// reads it at load.
void holdRuntimeToOneThread()
{
    using SetLevels = void (*)(int);
    static const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setLevels)
        setLevels(0);
}

} // namespace

EngineOnThisThread::EngineOnThisThread()
    : m_was(alone)
{
    holdRuntimeToOneThread();
    alone = true;
}

EngineOnThisThread::~EngineOnThisThread()
{
    alone = m_was;
}

bool EngineOnThisThread::active()
{
    return alone;
}

} // namespace tolvan

// GCC's OpenMP runtime entries for the regions the engine opens on its
// reading path: `#pragma omp parallel` and `#pragma omp parallel sections`,
// whose sections are handed out by GOMP_sections_next(). Defined by the
// program with the runtime's versions (OpenMpEntry.map), they come before
// the runtime's own for every library that calls them. Regions on marked
// threads run here directly, their sections handed out one after another
// on this thread; all other calls go on to the runtime. Work-sharing of
// other kinds inside such a region finds no team and is shared among one
// thread, as OpenMP defines for work outside any region.
namespace {

template <typename Entry>
Entry runtimeEntry(const char* name, const char* version)
{
    return reinterpret_cast<Entry>(dlvsym(RTLD_NEXT, name, version));
}

// The sections of the region running directly on this thread: the next
// to hand out and the last; none outside such a region.
struct Sections {
    bool open = false;
    unsigned next = 0;
    unsigned last = 0;
};
thread_local Sections sections;

} // namespace

extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned threads, unsigned flags)
{
    if (tolvan::EngineOnThisThread::active()) {
        // Sections opened inside belong to the inner region alone.
        const Sections outer = std::exchange(sections, Sections{});
        fn(data);
        sections = outer;
        return;
    }
    using Parallel = void (*)(void (*)(void*), void*, unsigned, unsigned);
    static const auto runtime = runtimeEntry<Parallel>("GOMP_parallel", "GOMP_4.0");
    if (runtime)
        runtime(fn, data, threads, flags);
    else
        fn(data); // no runtime in this process: nothing could run it elsewhere
}

extern "C" void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned threads, unsigned count,
                                       unsigned flags)
{
    if (tolvan::EngineOnThisThread::active()) {
        const Sections outer = std::exchange(sections, Sections{true, 1, count});
        fn(data);
        sections = outer;
        return;
    }
    using ParallelSections = void (*)(void (*)(void*), void*, unsigned, unsigned, unsigned);
    static const auto runtime = runtimeEntry<ParallelSections>("GOMP_parallel_sections", "GOMP_4.0");
    if (runtime) {
        runtime(fn, data, threads, count, flags);
        return;
    }
    const Sections outer = std::exchange(sections, Sections{true, 1, count});
    fn(data);
    sections = outer;
}

extern "C" unsigned GOMP_sections_next()
{
    if (sections.open)
        return sections.next <= sections.last ? sections.next++ : 0;
    using Next = unsigned (*)();
    static const auto runtime = runtimeEntry<Next>("GOMP_sections_next", "GOMP_1.0");
    return runtime ? runtime() : 0;
}

extern "C" void GOMP_sections_end_nowait()
{
    if (sections.open)
        return; // closed when the region returns
    using End = void (*)();
    static const auto runtime = runtimeEntry<End>("GOMP_sections_end_nowait", "GOMP_1.0");
    if (runtime)
        runtime();
}
