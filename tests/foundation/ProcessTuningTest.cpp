#include "foundation/ProcessTuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace tolvan;

namespace {

#ifdef __linux__
int niceness()
{
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}
#endif

} // namespace

TEST(ProcessTuningTest, LowersOnlyTheThreadThatAsks)
{
#ifndef __linux__
    GTEST_SKIP() << "per-thread niceness is Linux's";
#else
    const int before = niceness();
    int first = 0;
    int again = 0;
    std::thread worker([&] {
        ProcessTuning::lowerThisThread();
        first = niceness();
        ProcessTuning::lowerThisThread(); // already low: stays
        again = niceness();
    });
    worker.join();
    EXPECT_GT(first, before);
    EXPECT_EQ(again, first);
    EXPECT_EQ(niceness(), before);
#endif
}

// A large block freed first would have raised glibc's own limits, so that a
// thread's arena kept what its blocks had used.
TEST(ProcessTuningTest, AThreadsArenaGivesBackWhatItFreed)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the limits are glibc's";
#else
    ProcessTuning::fixHeapLimits();
    {
        // volatile: the compiler would drop an unused block altogether.
        void* volatile large = std::malloc(16 << 20);
        std::memset(large, 1, 16 << 20);
        std::free(large);
    }
    size_t peak = 0;
    size_t after = 0;
    std::thread worker([&] {
        std::vector<void*> blocks;
        blocks.reserve(256); // nothing of its own between the blocks
        for (int i = 0; i < 256; ++i) {
            void* block = std::malloc(96 << 10);
            std::memset(block, 1, 96 << 10);
            blocks.push_back(block);
        }
        peak = mallinfo2().arena;
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            std::free(*it);
        after = mallinfo2().arena;
    });
    worker.join();
    // 24 MB were in use (under the 32 MB glibc's limits would have risen
    // to); no more than a megabyte of it stays.
    EXPECT_LT(after + (23u << 20), peak) << "peak " << peak << " after " << after;
#endif
}
