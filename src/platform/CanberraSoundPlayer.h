#pragma once

#include "platform/SoundPlayer.h"

#include <mutex>

namespace tolvan {

// Sounds through libcanberra, which picks the desktop's sound server
// (PulseAudio, else ALSA; CANBERRA_DRIVER overrides). The context is opened
// at the first sound and kept: canberra plays on its own thread.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;

    bool play(const QString& file, std::function<void(bool played)> finished = {}) override;

    // The context and the callers' wishes canberra's callbacks reach.
    struct Context;

private:
    std::mutex m_lock;
    Context* m_context = nullptr;
    bool m_failed = false;
    unsigned m_nextId = 1;
};

} // namespace tolvan
