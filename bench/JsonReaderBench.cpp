// The program's JSON reader beside Qt's, on the same bytes in the same run:
// the records of a long session (200 images with notes, marks and read
// text), and a list of 300,000 zeros, the shape that costs a reader the most
// per byte. Reported as bytes per second and as seconds per MB, so the
// two readers' time per MB stand side by side.
#include "LongSession.h"
#include "foundation/JsonNode.h"
#include "session/Session.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

using namespace tolvan;

namespace {

const QByteArray& sessionRecord()
{
    static const QByteArray bytes = bench::longSession().encoded().value();
    return bytes;
}

const QByteArray& zeros()
{
    static const QByteArray bytes = "[" + QByteArray("0,").repeated(300'000 - 1) + "0]";
    return bytes;
}

// Bytes per second, and seconds per MB (printed as "1.2m" for 1.2 ms).
void report(benchmark::State& state, const QByteArray& bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["s_per_MB"] = benchmark::Counter(double(state.iterations()) * double(bytes.size()) / 1e6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void readWithJsonNode(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        std::optional<JsonNode> node = JsonNode::parse(bytes, JsonNode::Limits{qsizetype(1) << 22});
        if (!node) {
            state.SkipWithError("the reader refused the document");
            return;
        }
        benchmark::DoNotOptimize(node);
    }
    report(state, bytes);
}

void readWithQJsonDocument(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError) {
            state.SkipWithError("Qt refused the document");
            return;
        }
        benchmark::DoNotOptimize(document);
    }
    report(state, bytes);
}

void BM_JsonNodeSessionRecord(benchmark::State& state) { readWithJsonNode(state, sessionRecord()); }
void BM_QJsonDocumentSessionRecord(benchmark::State& state) { readWithQJsonDocument(state, sessionRecord()); }
void BM_JsonNodeZeros(benchmark::State& state) { readWithJsonNode(state, zeros()); }
void BM_QJsonDocumentZeros(benchmark::State& state) { readWithQJsonDocument(state, zeros()); }

BENCHMARK(BM_JsonNodeSessionRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocumentSessionRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonNodeZeros)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocumentZeros)->Unit(benchmark::kMillisecond);

} // namespace
