// Edits packages. Goals: building and sealing 20 MB (twenty incompressible
// 1 MB images) at most 150 ms; opening and verifying it, the writes of its
// members included, at most 150 ms; refusing either bomb (a member declaring
// 1 GiB, or declaring 1 MiB and expanding to 1 GiB) at most 10 ms with a peak
// of heap memory at most twice the member's declared size. Reported without
// a goal: a member declaring just under 100 MiB that expands further.
//
// The heap peak is counted by wrapping malloc and friends in this program.
#include "NoiseShots.h"
#include "../tests/exchange/RawZip.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/Invite.h"
#include "exchange/ZipReader.h"
#include "foundation/Encodings.h"
#include "platform/FileKeyring.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void counted(long long delta)
{
    const long long now = heapNow.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    if (p)
        counted((long long)malloc_usable_size(p));
    return p;
}
void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    if (p)
        counted((long long)malloc_usable_size(p));
    return p;
}
void* realloc(void* old, size_t size)
{
    const long long before = old ? (long long)malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, size);
    if (p)
        counted((long long)malloc_usable_size(p) - before);
    else if (size == 0)
        counted(-before);
    return p;
}
void free(void* p)
{
    if (p)
        counted(-(long long)malloc_usable_size(p));
    __libc_free(p);
}
}

using namespace tolvan;

namespace {

// Starts a peak measurement; the result is the growth above the start.
long long resetPeak()
{
    const long long now = heapNow.load();
    heapPeak.store(now);
    return now;
}

struct World {
    QTemporaryDir dir;
    FileKeyring makerKeys{dir.path() + "/maker"};
    FileKeyring reviewerKeys{dir.path() + "/reviewer"};
    Identity maker;
    Identity reviewer;
    Invite invite;
    QString session = dir.path() + "/session";
    QList<SessionEntry> entries;

    World()
        : maker(identityOf(makerKeys))
        , reviewer(identityOf(reviewerKeys))
    {
        invite.name = "Maker";
        invite.label = "Shop";
        invite.token = base64url(QByteArray(32, 't'));
        invite.sealKey = base64url(maker.seal.publicKey());
        entries = bench::writeNoiseShots(session, 20, 1'000'000);
    }

    static Identity identityOf(Keyring& keyring)
    {
        DeviceKeys::shared().restart(keyring);
        return *Identity::current();
    }

    QByteArray sealToMaker(const QByteArray& archive) const
    {
        const auto sealed = *Hpke::seal(maker.seal.publicKey(), FeedbackPackage::info(), {}, archive);
        QByteArray container = FeedbackPackage::magic().toByteArray();
        container.append(char(0));
        container.append(char(sealed.enc.size()));
        return container + sealed.enc + sealed.ciphertext;
    }
};

World& world()
{
    static World made;
    return made;
}

void BM_BuildAndSeal20MB(benchmark::State& state)
{
    World& w = world();
    DeviceKeys::shared().restart(w.reviewerKeys);
    qint64 size = 0;
    for (auto _ : state) {
        auto sealed = FeedbackPackage::seal(w.entries, {}, w.session, "Rita", std::nullopt, w.invite, std::nullopt, {});
        if (!sealed) {
            state.SkipWithError("seal failed");
            return;
        }
        size = sealed->bytes.size();
        benchmark::DoNotOptimize(sealed);
    }
    state.counters["sealed_MB"] = double(size) / 1e6;
}
BENCHMARK(BM_BuildAndSeal20MB)->Unit(benchmark::kMillisecond);

void BM_OpenAndVerify20MB(benchmark::State& state)
{
    World& w = world();
    DeviceKeys::shared().restart(w.reviewerKeys);
    const QByteArray package =
        FeedbackPackage::seal(w.entries, {}, w.session, "Rita", std::nullopt, w.invite, std::nullopt, {})->bytes;
    DeviceKeys::shared().restart(w.makerKeys);
    for (auto _ : state) {
        auto opened = FeedbackPackage::open(package);
        if (!opened) {
            state.SkipWithError("open failed");
            return;
        }
        state.PauseTiming();
        QDir(QFileInfo(opened->folder).absolutePath()).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndVerify20MB)->Unit(benchmark::kMillisecond);

// A sealed package whose one member is a DEFLATE stream of 1 GiB of zeros.
QByteArray bomb(quint32 declared, int mebibytes)
{
    return world().sealToMaker(test::rawZip({test::RawMember{"bomb.bin", test::zeroBomb(mebibytes), 8, declared}}));
}

// Times the whole open. The goal's peak is the reader's, over the archive
// already decrypted: the opener must also hold the plaintext, which for a
// 1 GiB stream of zeros is itself about 1 MiB, so the open's peak is given
// as well.
void refuse(benchmark::State& state, const QByteArray& package, quint32 declared)
{
    DeviceKeys::shared().restart(world().makerKeys);
    const QByteArray archive = *Hpke::open(world().maker.seal, package.sliced(12, 32), FeedbackPackage::info(), {},
                                           package.sliced(44));
    const long long readerStart = resetPeak();
    const bool readerRefused = !ZipReader::read(archive, FeedbackPackage::maxFiles + 1, FeedbackPackage::maxUnpackedBytes);
    const long long readerPeak = heapPeak.load() - readerStart;
    if (!readerRefused) {
        state.SkipWithError("the reader took a bomb");
        return;
    }
    long long peak = 0;
    for (auto _ : state) {
        const long long start = resetPeak();
        auto opened = FeedbackPackage::open(package);
        peak = std::max(peak, heapPeak.load() - start);
        if (opened) {
            state.SkipWithError("a bomb was opened");
            return;
        }
    }
    state.counters["reader_peak_per_declared"] = double(readerPeak) / double(declared);
    state.counters["open_peak_MiB"] = double(peak) / (1 << 20);
}

void BM_RefuseBombDeclaring1GiB(benchmark::State& state)
{
    static const QByteArray package = bomb(quint32(1) << 30, 1024);
    refuse(state, package, quint32(1) << 30);
}
BENCHMARK(BM_RefuseBombDeclaring1GiB)->Unit(benchmark::kMillisecond);

void BM_RefuseBombDeclaring1MiBExpanding1GiB(benchmark::State& state)
{
    static const QByteArray package = bomb(quint32(1) << 20, 1024);
    refuse(state, package, quint32(1) << 20);
}
BENCHMARK(BM_RefuseBombDeclaring1MiBExpanding1GiB)->Unit(benchmark::kMillisecond);

// No goal: the largest member the opener allows, inflated in full before
// the extra byte shows that it runs on.
void BM_RefuseMemberJustUnder100MiB(benchmark::State& state)
{
    static const quint32 declared = (quint32(100) << 20) - 1;
    static const QByteArray package = bomb(declared, 200);
    refuse(state, package, declared);
}
BENCHMARK(BM_RefuseMemberJustUnder100MiB)->Unit(benchmark::kMillisecond);

} // namespace
