// The per-area audio of a dictation: which area a phrase belongs to and the
// transcription of each area's chunks, one pass per area at a time.
#include "speech/DictationController.h"

#include "core/Log.h"
#include "foundation/Graphemes.h"
#include "speech/AudioConverter.h"

#include <QElapsedTimer>

namespace tolvan {
namespace {

constexpr double samplesPerSecond = AudioConverter::outputRate;

void info(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::voice, message);
}

} // namespace

bool DictationController::isBusy() const
{
    for (const auto& area : m_areas)
        if (area->busy())
            return true;
    return false;
}

void DictationController::handle(std::vector<float> samples, bool endedAtPause)
{
    if (samples.empty())
        return;
    if (!m_utteranceTarget) {
        m_pendingAudio.insert(m_pendingAudio.end(), samples.begin(), samples.end());
        return;
    }
    handle(std::move(samples), endedAtPause, *m_utteranceTarget);
}

void DictationController::adoptPending(const QUuid& area)
{
    if (!m_deliver)
        return;
    if (!m_utteranceTarget)
        m_utteranceTarget = area;
    if (m_pendingAudio.empty())
        return;
    std::vector<float> pending = std::exchange(m_pendingAudio, {});
    info(QStringLiteral("area took %1 s said while drawing it").arg(double(pending.size()) / samplesPerSecond, 0, 'f', 1));
    handle(std::move(pending), false, area);
}

void DictationController::handle(std::vector<float> samples, bool endedAtPause, const QUuid& id)
{
    std::shared_ptr<AreaAudio>& slot = m_areas[id];
    if (!slot) {
        slot = std::make_shared<AreaAudio>();
        slot->dictation = m_dictation;
    }
    slot->add(samples, endedAtPause);
    pump(id);
}

void DictationController::pump(const QUuid& id)
{
    const std::shared_ptr<AreaAudio> area = m_areas.value(id);
    const std::optional<int> chunk = area && !area->running ? area->takeNext() : std::nullopt;
    if (!chunk) {
        if (m_speaking || isBusy())
            return;
        report(m_capture ? VoiceStatus::Kind::listening : VoiceStatus::Kind::muted);
        return;
    }
    area->running = true;
    report(VoiceStatus::Kind::transcribing);

    // A snapshot: audio added meanwhile marks the chunk dirty for another pass.
    std::vector<float> samples = area->chunks[std::size_t(*chunk)];
    const auto count = qsizetype(samples.size());
    const int generation = area->generation;
    QElapsedTimer took;
    took.start();
    m_engine->transcribe(std::move(samples), language())
        .then(this, [this, area, id, chunk = *chunk, count, generation, took](const SpeechEngine::Result<QString>& text) {
            area->running = false;
            const QString heard = text ? *text : QString();
            info(QStringLiteral("area audio %1 s → %2 chars in %3 ms")
                     .arg(double(count) / samplesPerSecond, 0, 'f', 1)
                     .arg(Graphemes::count(heard))
                     .arg(took.elapsed()));
            const bool current = m_areas.value(id) == area && area->dictation == m_dictation;
            if (generation == area->generation && !heard.isEmpty()) {
                const AreaAudio::Verdict verdict = area->accept(heard, chunk, count);
                if (!verdict.logLine.isEmpty())
                    info(verdict.logLine);
                if (verdict.newChars > 0 && m_addChars)
                    m_addChars(verdict.newChars);
                if (verdict.accepted && current && m_deliver)
                    m_deliver(id, chunk, heard);
            }
            // A pass that outlived its dictation ends here; the area of the
            // running one goes on with what is left.
            if (current)
                pump(id);
        });
}

void DictationController::restart(const QUuid& id)
{
    if (const std::shared_ptr<AreaAudio> area = m_areas.value(id))
        area->restart();
}

} // namespace tolvan
