/*
 * Turns speech from a microphone of its own into text for the feedback form. toggle() checks the
 * model and the microphone permission. start() then makes a capture whose utterances collect in
 * m_pending until a pause, or until more than longestWait seconds of audio have built up.
 * transcribePending() hands each batch to the dictation controller and chains it through m_queue,
 * so each text is delivered after the one before it. finish() stops the capture, sends the last
 * audio and waits for the end of that chain before going back to idle, while stop() drops the
 * waiting audio.
 */
#include "review/FeedbackVoice.h"

#include "core/Log.h"
#include "foundation/Graphemes.h"
#include "speech/DictationController.h"
#include "speech/SpeechCapture.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QPointer>

namespace tolvan {

namespace {

// The capture's samples per second, used to turn sample counts into seconds: 16000 samples make
// one second.
constexpr double sampleRate = 16000.0;

} // namespace

FeedbackVoice::FeedbackVoice(Services services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services))
{
}

FeedbackVoice::~FeedbackVoice()
{
    if (m_capture)
        m_capture->stop(false);
}

QString FeedbackVoice::modelMissingText()
{
    return tr("The speech model is not downloaded: Settings → Voice.");
}

QString FeedbackVoice::noMicrophoneText()
{
    return tr("Tolvan has no access to the microphone.");
}

void FeedbackVoice::toggle(DictationController& dictation, Deliver deliver)
{
    if (m_state == State::listening) {
        finish(dictation);
        return;
    }
    // The previous problem is cleared only here, after the listening check, so ending a listening
    // period keeps the problem shown.
    setProblem(std::nullopt);
    if (dictation.modelState().kind != DictationController::ModelState::Kind::ready) {
        setProblem(modelMissingText());
        return;
    }
    // The new deliver replaces the earlier one, even when the microphone check below fails.
    m_deliver = std::move(deliver);
    // X11 asks nobody: the microphone may be used or it may not.
    if (!m_services.microphoneAllowed || !m_services.microphoneAllowed()) {
        setProblem(noMicrophoneText());
        return;
    }
    start(dictation);
}

void FeedbackVoice::start(DictationController& dictation)
{
    std::unique_ptr<SpeechCapture> capture = m_services.makeCapture ? m_services.makeCapture() : nullptr;
    if (!capture) {
        setProblem(noMicrophoneText());
        return;
    }
    m_pending.clear();
    QPointer<FeedbackVoice> weak(this);
    QPointer<DictationController> controller(&dictation);
    // If this object is gone, a late utterance is dropped. If only the controller is gone, the
    // samples still collect but are not sent.
    capture->onUtterance = [weak, controller](const std::vector<float>& samples, bool endedAtPause) {
        if (!weak)
            return;
        weak->m_pending.insert(weak->m_pending.end(), samples.begin(), samples.end());
        // More than 8 s, not 8 s exactly, goes without a pause.
        const bool long_ = double(weak->m_pending.size()) / sampleRate > longestWait;
        if ((endedAtPause || long_) && controller)
            weak->transcribePending(*controller);
    };
    const auto started = capture->start();
    // When the capture fails to start, it is dropped here and the state stays as it was.
    if (!started) {
        Log::write(Log::Level::error, Log::Category::voice,
                   QStringLiteral("feedback microphone did not start: ") + started.error().message());
        setProblem(noMicrophoneText());
        return;
    }
    m_capture = std::move(capture);
    setState(State::listening);
}

void FeedbackVoice::finish(DictationController& dictation)
{
    if (m_capture) {
        if (std::optional<std::vector<float>> last = m_capture->stop(true))
            m_pending.insert(m_pending.end(), last->begin(), last->end());
    }
    m_capture.reset();
    // The leftover audio is queued before the watcher below takes m_queue, so the wait covers the
    // last words too.
    transcribePending(dictation);
    setState(State::transcribing);
    // Each finish takes a new number. When an older watcher ends after a newer finish, it no
    // longer turns the state to idle. A new listening period blocks it too, because the state is
    // then listening, not transcribing.
    const quint64 finishing = ++m_finishing;
    // Every transcription waits for the one before it: once the latest has
    // ended, every transcript has been delivered.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, finishing] {
        watcher->deleteLater();
        if (finishing == m_finishing && m_state == State::transcribing)
            setState(State::idle);
    });
    // When nothing was ever queued, a ready future ends the wait on the next pass of the event
    // loop.
    watcher->setFuture(m_queue.isValid() ? m_queue : QtFuture::makeReadyFuture());
}

void FeedbackVoice::transcribePending(DictationController& dictation)
{
    if (m_pending.empty())
        return;
    // The exchange empties m_pending, so later utterances start a fresh batch.
    std::vector<float> samples = std::exchange(m_pending, {});
    const double seconds = double(samples.size()) / sampleRate;
    // Each batch gets a promise, and its future becomes the new tail of the queue that the next
    // batch waits on.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const QFuture<void> previous = m_queue;
    m_queue = done->future();
    QPointer<DictationController> controller(&dictation);

    // Runs once the transcription before it has ended, however it ended.
    auto run = [this, controller, samples = std::move(samples), seconds, done]() mutable {
        // The promise is finished even when the controller is gone, so later batches still run and
        // finish() still reaches idle.
        if (!controller) {
            done->finish();
            return;
        }
        auto* heard = new QFutureWatcher<QString>(this);
        connect(heard, &QFutureWatcher<QString>::finished, this, [this, heard, seconds, done] {
            heard->deleteLater();
            // A transcription that ends without a result counts as empty text. It is logged but
            // not delivered.
            const QString text = heard->future().resultCount() > 0 ? heard->result().trimmed() : QString();
            Log::write(Log::Level::info, Log::Category::voice,
                       QString::asprintf("feedback audio %.1f s → %lld chars", seconds,
                                         static_cast<long long>(Graphemes::count(text))));
            if (!text.isEmpty() && m_deliver)
                m_deliver(text);
            done->finish();
        });
        heard->setFuture(controller->transcribe(std::move(samples)));
    };
    // When nothing before this batch is still running, it starts at once. Otherwise a watcher
    // starts it when the previous batch ends, whatever the outcome.
    if (!previous.isValid() || previous.isFinished()) {
        run();
        return;
    }
    auto* before = new QFutureWatcher<void>(this);
    connect(before, &QFutureWatcher<void>::finished, this, [before, run = std::move(run)]() mutable {
        before->deleteLater();
        run();
    });
    before->setFuture(previous);
}

void FeedbackVoice::stop()
{
    if (m_capture)
        m_capture->stop(false);
    m_capture.reset();
    m_pending.clear();
    // Only listening turns to idle here. A finish that is already transcribing keeps that state
    // until its queue ends.
    if (m_state == State::listening)
        setState(State::idle);
}

void FeedbackVoice::setState(State state)
{
    // The signal is emitted only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void FeedbackVoice::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}

} // namespace tolvan
