#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tolvan {

// One area's dictated audio (16 kHz mono) in chunks. A chunk grows over
// consecutive phrases and is transcribed whole each time it grows; it is
// closed at the first pause after 18 s, or earlier when the next piece would
// carry it past 27 s. A piece is never split, so a single longer piece fills
// a chunk of its own. Plain data with its rules; the dictation controller
// runs the transcriptions.
struct AreaAudio {
    static constexpr std::size_t chunkAtPause = 288'000; // 18 s
    static constexpr std::size_t longestChunk = 432'000; // 27 s

    quint64 dictation = 0; // the dictation the area belongs to
    int generation = 0;    // raised by restart(): older passes are dropped
    std::vector<std::vector<float>> chunks{1};
    bool running = false;  // one of its chunks is in transcription
    std::set<int> dirty;   // chunks whose audio changed since they were last sent
    bool atPause = true;   // the last piece ended at a pause
    std::map<int, QString> shown;       // per chunk, the text last delivered
    std::map<int, qsizetype> covered;   // per chunk, the samples that text was made from

    // Adds a piece to the last chunk, or to a new one when the rules above
    // close the last; marks that chunk dirty.
    void add(const std::vector<float>& samples, bool endedAtPause);
    // The lowest dirty chunk, taken out of `dirty`; none when nothing waits.
    std::optional<int> takeNext();
    bool busy() const { return running || !dirty.empty(); }

    // What a finished pass of `chunk` (made from `samples` samples) comes to.
    struct Verdict {
        bool accepted = false;    // deliver the text
        qsizetype newChars = 0;   // characters beyond what was shown, for the statistics
        QString logLine;          // for a pass kept back
    };
    // A pass that reads less than 0.8 of the characters shown keeps the
    // shown text; the audio beyond what that text was made from becomes a
    // chunk of its own, at the end, to be transcribed afresh.
    Verdict accept(const QString& text, int chunk, qsizetype samples);

    // The user rewrote the area's note: its dictation starts from chunk 0.
    void restart();
};

} // namespace tolvan
