#pragma once

// How the program's own threads and heap behave beside the user's work.
namespace tolvan::ProcessTuning {

// The heap's limits, set once at start before any thread runs. glibc raises
// its limits by itself after large blocks are freed: pictures of a few
// megabytes are then carved out of the arenas of the threads that made them,
// and an arena other than the main one gives back the free room at its end
// only when a block of its own is freed past the trim limit, which by then
// is tens of megabytes, and never in malloc_trim(). Each reading and saving
// thread kept such room after a burst of shots. With the limits fixed, a
// block of a megabyte or more gets a mapping of its own that goes back to
// the system when freed, and each arena gives back what lies free at its end.
void fixHeapLimits();

// Lowers the calling thread below the program's other threads: background
// work in short bursts (encoding a shot's pictures) then leaves the cores to
// the main thread whenever it has something to do, so events are answered
// while it runs. Long work that a user waits for stays at the usual level:
// a lowered thread also gives way to every other program. A thread already
// this low or lower stays as it is; nothing raises it again, so only threads
// that do nothing else (a pool of their own) call it.
void lowerThisThread();

} // namespace tolvan::ProcessTuning
