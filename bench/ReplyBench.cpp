// A reply to the reviewer, sealed by the maker and opened by the reviewer,
// beside its floor in the same run: the bare HPKE seal and open of the same
// plaintext plus one Ed25519 signature and its check. Goal: sealed() plus
// open() of a reply with a 500-character note within 0.4 ms; the floor was
// about 0.25 ms.
#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/VerifyingKey.h"
#include "foundation/CanonicalJson.h"
#include "foundation/Encodings.h"
#include "inbox/Reply.h"

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

struct Parties {
    Identity maker{*SigningKey::generate(), *AgreementKey::generate()};
    Identity reviewer{*SigningKey::generate(), *AgreementKey::generate()};
    QString makerKey = base64url(maker.sign.publicKey());
};

const Parties& parties()
{
    static const Parties made;
    return made;
}

// The agent's note as a maker writes it: 500 characters, most of them
// outside ASCII.
Reply reply()
{
    const QString sentence = QStringLiteral("Кнопка «Купить» теперь синяя, отступы выровнены по сетке. ");
    QString note;
    while (note.size() < 500)
        note += sentence;
    note.truncate(500);
    return Reply{.v = 1, .package = base64url(QByteArray(16, 'p')), .state = "done", .note = note,
                 .at = 1'741'942'800, .sig = std::nullopt};
}

void ReplySealOpen(benchmark::State& state)
{
    const Parties& p = parties();
    const Reply unsent = reply();
    for (auto _ : state) {
        const auto sealed = unsent.sealed(p.reviewer.seal.publicKey(), p.maker);
        auto opened = Reply::open(*sealed, p.makerKey, p.reviewer);
        if (!opened)
            state.SkipWithError("the reply did not open");
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(ReplySealOpen)->Unit(benchmark::kMicrosecond);

void FloorHpkeAndSignature(benchmark::State& state)
{
    const Parties& p = parties();
    const Reply unsent = reply();
    const QByteArray signedBytes = *unsent.signedBytes();
    Reply signed_ = unsent;
    signed_.sig = base64url(*p.maker.sign.sign(signedBytes));
    const QByteArray plaintext = *canonicalJSON(signed_.toJson());
    const VerifyingKey verifier = *VerifyingKey::fromRaw(p.maker.sign.publicKey());
    for (auto _ : state) {
        const auto signature = p.maker.sign.sign(signedBytes);
        const auto sealed = Hpke::seal(p.reviewer.seal.publicKey(), Reply::info(), {}, plaintext);
        auto opened = Hpke::open(p.reviewer.seal, sealed->enc, Reply::info(), {}, sealed->ciphertext);
        bool valid = verifier.verify(signedBytes, *signature);
        benchmark::DoNotOptimize(opened);
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(FloorHpkeAndSignature)->Unit(benchmark::kMicrosecond);

} // namespace
