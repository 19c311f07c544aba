#pragma once

#include <QString>

namespace tolvan {

// What went wrong in the speech engine: a download, a load or a
// transcription. `detail` carries the technical cause for the log.
struct SpeechEngineError {
    enum class Kind {
        badModel,        // the model's description cannot be used safely
        busy,            // a download of the model is already running
        unreachable,     // the server could not be reached: no network, no name, refused
        network,         // the connection failed, stalled or was cut
        httpStatus,      // the server answered with something other than success
        incomplete,      // the body was shorter or longer than announced
        hashMismatch,    // the bytes are not the model's
        disk,            // the model could not be written
        diskFull,        // no room left for the model on its disk
        modelMissing,    // no verified model on disk
        modelDamaged,    // the file on disk is not a usable model
        loadFailed,      // the engine refused the model
        transcribeFailed // the engine failed on the audio
    };
    Kind kind = Kind::loadFailed;
    QString detail;

    QString caseName() const;
    // The sentence a user sees.
    QString message() const;
    bool operator==(const SpeechEngineError&) const = default;
};

} // namespace tolvan
