#pragma once

class QThreadPool;

namespace tolvan {

// The threads that read text off pictures (a shot's screen, its areas, a
// page) and ask other programs slow questions: each such task holds its
// thread for seconds, tens of seconds on a busy machine.
//
// Never Qt's global pool: Qt's painting shares large fills and blends, and
// its image conversions and smooth scaling, out over that pool in slices and
// waits for them on the calling thread, the main thread included; the shot's
// scaling shares its rows there too. With every global thread held by a
// reading, the overlay's darkening and a save's encoding waited for the
// readings to end: on a busy machine for tens of seconds.
// Main thread; the pool lives as long as the application.
QThreadPool& readingThreads();

} // namespace tolvan
