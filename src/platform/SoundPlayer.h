#pragma once

#include <QString>

#include <functional>

namespace tolvan {

// Plays short sound files on the desktop's sound output.
class SoundPlayer {
public:
    virtual ~SoundPlayer();

    // Starts playing the file and returns at once; false when it could not
    // start (no sound output, a file it cannot read). `finished`, when given,
    // is called once from another thread with whether the sound played to
    // its end. Any thread.
    virtual bool play(const QString& file, std::function<void(bool played)> finished = {}) = 0;
};

} // namespace tolvan
