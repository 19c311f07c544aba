// The engine's OpenMP regions run on a marked reading thread itself, outside
// any team, while other threads keep the runtime's teams; and the program's
// entry for such regions is the one the engine's library is bound to.
#include "platform/TesseractThreads.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>
#include <vector>

extern "C" {
void GOMP_parallel(void (*fn)(void*), void* data, unsigned threads, unsigned flags);
void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
unsigned GOMP_sections_next();
void GOMP_sections_end_nowait();
}

namespace tolvan {
namespace {

struct Region {
    int runs = 0;
    int level = -1;
    std::thread::id thread;
    std::vector<unsigned> sections;
};

int ompLevel()
{
    using Level = int (*)();
    static const auto level = reinterpret_cast<Level>(dlsym(RTLD_DEFAULT, "omp_get_level"));
    return level ? level() : -1;
}

void body(void* data)
{
    auto* region = static_cast<Region*>(data);
    ++region->runs;
    region->level = ompLevel();
    region->thread = std::this_thread::get_id();
}

// As the compiler makes the body of a region of sections: it takes
// sections until none is left.
void sectionsBody(void* data)
{
    body(data);
    auto* region = static_cast<Region*>(data);
    for (unsigned s = GOMP_sections_next(); s != 0; s = GOMP_sections_next())
        region->sections.push_back(s);
    GOMP_sections_end_nowait();
}

TEST(EngineThread, RegionsOnAMarkedThreadRunThereOutsideAnyTeam)
{
    // The engine's library is loaded with this program and asks for the
    // runtime's versioned entries: it finds the program's.
    ASSERT_NE(dlsym(RTLD_DEFAULT, "omp_get_level"), nullptr) << "no OpenMP runtime in the process";
    EXPECT_EQ(dlvsym(RTLD_DEFAULT, "GOMP_parallel", "GOMP_4.0"), reinterpret_cast<void*>(&GOMP_parallel));
    EXPECT_EQ(dlvsym(RTLD_DEFAULT, "GOMP_parallel_sections", "GOMP_4.0"),
              reinterpret_cast<void*>(&GOMP_parallel_sections));
    EXPECT_EQ(dlvsym(RTLD_DEFAULT, "GOMP_sections_next", "GOMP_1.0"), reinterpret_cast<void*>(&GOMP_sections_next));

    const auto open = [](bool sections, Region& region) {
        if (sections)
            GOMP_parallel_sections(sectionsBody, &region, 1, 3, 0);
        else
            GOMP_parallel(body, &region, 1, 0);
    };
    for (const bool sections : {false, true})
        std::thread([&] {
            SCOPED_TRACE(sections ? "sections" : "parallel");
            const std::vector<unsigned> all = sections ? std::vector<unsigned>{1, 2, 3} : std::vector<unsigned>{};
            Region marked;
            {
                const EngineOnThisThread alone;
                EXPECT_TRUE(EngineOnThisThread::active());
                open(sections, marked);
            }
            EXPECT_EQ(marked.runs, 1);
            EXPECT_EQ(marked.level, 0);
            EXPECT_EQ(marked.thread, std::this_thread::get_id());
            EXPECT_EQ(marked.sections, all);

            // Unmarked again: the runtime opens the region (one level deep).
            EXPECT_FALSE(EngineOnThisThread::active());
            Region unmarked;
            open(sections, unmarked);
            EXPECT_EQ(unmarked.runs, 1);
            EXPECT_EQ(unmarked.level, 1);
            EXPECT_EQ(unmarked.sections, all);
        }).join();
}

} // namespace
} // namespace tolvan
