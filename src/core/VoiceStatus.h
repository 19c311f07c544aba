#pragma once

namespace tolvan {

// What a voice view shows: the state of voice input as the dictation
// controller reports it to the overlay, the note bar and the menu. Only
// `downloading` carries a value, the download's percentage 0–100; two
// statuses are equal when their kinds are and, for `downloading`, their
// percentages too.
struct VoiceStatus {
    enum class Kind {
        downloading,  // the speech model is being downloaded
        idle,         // voice can be used; nothing listens yet
        muted,        // a dictation runs with the microphone closed
        off,          // voice notes are switched off in the settings
        noPermission, // no audio input may be used
        noModel,      // the model is neither on disk nor downloading
        loading,      // the model is being loaded
        listening,    // the microphone is open, waiting for speech
        hearing,      // an utterance is in progress
        transcribing, // a chunk of audio is being recognised
        finishing,    // the dictation ends and waits for its last phrase
        failed,       // the microphone did not start or the model did not load
    };

    Kind kind = Kind::idle;
    int percent = 0; // only meaningful for `downloading`

    constexpr VoiceStatus() = default;
    constexpr VoiceStatus(Kind k) : kind(k) {} // NOLINT: a kind is a status
    static constexpr VoiceStatus downloading(int percent)
    {
        VoiceStatus status(Kind::downloading);
        status.percent = percent;
        return status;
    }

    constexpr bool operator==(const VoiceStatus& other) const
    {
        return kind == other.kind && (kind != Kind::downloading || percent == other.percent);
    }
    constexpr bool operator==(Kind other) const { return kind == other; }
};

} // namespace tolvan
