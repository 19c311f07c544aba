#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvan {

class DictationController;
class SpeechCapture;

// Speaking into the developer-feedback form: a microphone of its own (never
// the dictation's), the speech heard collected and turned into text in the
// order it was heard, each text handed to the form. The dictation
// controller gives only the model's state and the transcription itself.
//
// Segments the capture cuts for length wait until more than 8 s of audio
// have collected; a pause sends everything waiting. Main thread only.
class FeedbackVoice : public QObject {
    Q_OBJECT

public:
    enum class State { idle, listening, transcribing };
    Q_ENUM(State)

    using Deliver = std::function<void(const QString& text)>;

    struct Services {
        // A new capture over a new microphone, for each listening period.
        std::function<std::unique_ptr<SpeechCapture>()> makeCapture;
        // Whether the microphone may be used (X11 never asks: it may or not).
        std::function<bool()> microphoneAllowed;
    };

    // Audio above this many seconds goes to transcription even without a pause.
    static constexpr double longestWait = 8.0;

    explicit FeedbackVoice(Services services, QObject* parent = nullptr);
    ~FeedbackVoice() override;

    State state() const { return m_state; }
    // Why voice input could not start; cleared by the next toggle that does
    // not end listening.
    std::optional<QString> problem() const { return m_problem; }

    // The voice button: starts listening, or ends it keeping the last words.
    // Each non-empty transcript goes to `deliver`, which replaces an earlier one.
    void toggle(DictationController& dictation, Deliver deliver);
    // Ends listening and drops what is being said; transcriptions already
    // queued still deliver, in order.
    void stop();

    // The texts of the problems.
    static QString modelMissingText();
    static QString noMicrophoneText();

signals:
    void stateChanged(tolvan::FeedbackVoice::State state);
    void problemChanged();

private:
    void start(DictationController& dictation);
    void finish(DictationController& dictation);
    void transcribePending(DictationController& dictation);
    void setState(State state);
    void setProblem(std::optional<QString> problem);

    Services m_services;
    State m_state = State::idle;
    std::optional<QString> m_problem;
    std::unique_ptr<SpeechCapture> m_capture;
    std::vector<float> m_pending;
    // The latest transcription; each one waits for the one before it.
    QFuture<void> m_queue;
    Deliver m_deliver;
    quint64 m_finishing = 0; // the finish whose end may still turn to idle
};

} // namespace tolvan
