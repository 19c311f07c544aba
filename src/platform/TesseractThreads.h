#pragma once

namespace tolvan {

// Keeps the Tesseract engine on the thread that calls it, for as long as
// this lives: the engine's OpenMP regions run on this thread alone, without
// a team of threads around them.
//
// The engine opens a parallel region at every step of its network over a
// line. With the runtime held to one thread per region, the runtime still
// builds a team for each and ends it at a barrier that wakes its (absent)
// waiters through a system call: hundreds of thousands of calls for one
// screen, about a fifth of the reading's time. On a thread marked here such
// a region is run directly, as OpenMP runs work outside a parallel region;
// every other thread keeps the runtime's own behaviour.
class EngineOnThisThread {
public:
    EngineOnThisThread();
    ~EngineOnThisThread();
    EngineOnThisThread(const EngineOnThisThread&) = delete;
    EngineOnThisThread& operator=(const EngineOnThisThread&) = delete;

    // Whether the calling thread is marked.
    static bool active();

private:
    bool m_was;
};

} // namespace tolvan
