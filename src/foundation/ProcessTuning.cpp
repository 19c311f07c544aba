#include "foundation/ProcessTuning.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef __linux__
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tolvan::ProcessTuning {

namespace {

// A block this large or larger is mapped on its own.
constexpr int mapOwnBytes = 1024 * 1024;
// Free room at an arena's end past this much goes back to the system.
constexpr int keepAtEndBytes = 512 * 1024;
// The niceness of background work: its threads weigh about a tenth of a
// thread at the usual niceness of 0.
constexpr int backgroundNiceness = 10;

} // namespace

void fixHeapLimits()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, mapOwnBytes);
    mallopt(M_TRIM_THRESHOLD, keepAtEndBytes);
#endif
}

void lowerThisThread()
{
#ifdef __linux__
    // On Linux a niceness belongs to a thread, named by its own id.
    const id_t self = id_t(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now >= backgroundNiceness)
        return;
    (void)setpriority(PRIO_PROCESS, self, backgroundNiceness);
#endif
}

} // namespace tolvan::ProcessTuning
