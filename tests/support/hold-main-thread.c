/* Holds a program's main thread between the turns of its event loop, as a
 * slow step or a loaded machine would: loaded with LD_PRELOAD, it makes
 * every poll of the main thread wait while the file named by
 * TOLVAN_HOLD_MAIN_THREAD exists (at most a minute). The other threads run
 * on untouched.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static const char* holdFile;

__attribute__((constructor)) static void load(void)
{
    holdFile = getenv("TOLVAN_HOLD_MAIN_THREAD");
}

static void holdIfAsked(void)
{
    if (!holdFile || gettid() != getpid())
        return;
    const struct timespec step = {0, 20 * 1000 * 1000};
    for (int waited = 0; waited < 3000 && access(holdFile, F_OK) == 0; ++waited)
        nanosleep(&step, NULL);
}

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    static int (*real)(struct pollfd*, nfds_t, int);
    if (!real)
        real = (int (*)(struct pollfd*, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    holdIfAsked();
    return real(fds, count, timeout);
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask)
{
    static int (*real)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
    if (!real)
        real = (int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*))dlsym(RTLD_NEXT, "ppoll");
    holdIfAsked();
    return real(fds, count, timeout, mask);
}
