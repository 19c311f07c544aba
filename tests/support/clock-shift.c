/* Moves the wall clock of a program the tests start, as a clock set wrong
 * (or a program left running for weeks) would: loaded with LD_PRELOAD, it
 * adds the seconds of $TOLVAN_CLOCK_SHIFT (read once, at load; may be
 * negative) to every reading of the real-time clock. The monotonic clocks,
 * which time deadlines and rates, are left as they are.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);
typedef int (*gettimeofday_fn)(struct timeval* restrict, void* restrict);

static long long shift;
static clock_gettime_fn real_clock_gettime;
static gettimeofday_fn real_gettimeofday;

static void resolve(void)
{
    if (!real_clock_gettime)
        real_clock_gettime = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
    if (!real_gettimeofday)
        real_gettimeofday = (gettimeofday_fn)dlsym(RTLD_NEXT, "gettimeofday");
}

/* Before the program's own code runs, so its threads only read. */
__attribute__((constructor)) static void load(void)
{
    const char* text = getenv("TOLVAN_CLOCK_SHIFT");
    shift = text ? strtoll(text, NULL, 10) : 0;
    resolve();
}

int clock_gettime(clockid_t clock, struct timespec* now)
{
    resolve();
    const int result = real_clock_gettime(clock, now);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        now->tv_sec += (time_t)shift;
    return result;
}

int gettimeofday(struct timeval* restrict now, void* restrict zone)
{
    resolve();
    const int result = real_gettimeofday(now, zone);
    if (result == 0)
        now->tv_sec += (time_t)shift;
    return result;
}

time_t time(time_t* out)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (out)
        *out = now.tv_sec;
    return now.tv_sec;
}
