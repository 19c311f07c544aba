#include "speech/AreaAudio.h"

#include "foundation/Graphemes.h"

namespace tolvan {

void AreaAudio::add(const std::vector<float>& samples, bool endedAtPause)
{
    const std::vector<float>& last = chunks.back();
    if (!last.empty() && ((last.size() >= chunkAtPause && atPause) || last.size() + samples.size() > longestChunk))
        chunks.emplace_back();
    atPause = endedAtPause;
    std::vector<float>& chunk = chunks.back();
    chunk.insert(chunk.end(), samples.begin(), samples.end());
    dirty.insert(int(chunks.size()) - 1);
}

std::optional<int> AreaAudio::takeNext()
{
    if (dirty.empty())
        return std::nullopt;
    const int next = *dirty.begin();
    dirty.erase(dirty.begin());
    return next;
}

AreaAudio::Verdict AreaAudio::accept(const QString& text, int chunk, qsizetype samples)
{
    const auto was = shown.find(chunk);
    const QString before = was == shown.end() ? QString() : was->second;
    const qsizetype now = Graphemes::count(text);
    const qsizetype then = Graphemes::count(before);
    // Below 0.8, in whole numbers, so that 80 of 100 passes.
    if (!before.isEmpty() && now * 5 < then * 4) {
        std::vector<float>& audio = chunks[std::size_t(chunk)];
        const auto made = covered.find(chunk);
        const std::size_t head = std::min(std::size_t(made == covered.end() ? 0 : made->second), audio.size());
        std::vector<float> tail(audio.begin() + qsizetype(head), audio.end());
        audio.resize(head);
        dirty.erase(chunk);
        if (!tail.empty()) {
            chunks.push_back(std::move(tail));
            dirty.insert(int(chunks.size()) - 1);
        }
        return {false, 0,
                QStringLiteral("re-pass read less (%1 < %2 chars) — kept the shown text, new speech goes to its own chunk")
                    .arg(now)
                    .arg(then)};
    }
    shown[chunk] = text;
    covered[chunk] = samples;
    return {true, std::max<qsizetype>(now - then, 0), {}};
}

void AreaAudio::restart()
{
    ++generation;
    chunks.assign(1, {});
    dirty.clear();
    shown.clear();
    covered.clear();
}

} // namespace tolvan
