#pragma once

#include <QByteArray>
#include <QFloat16>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace tolvan::test {

// A tiny Whisper model in whisper.cpp's ggml format, written by the tests
// themselves: the hyper-parameters of large-v3 (vocabulary, audio and text
// positions, 128 mel bands) with 64-wide states, 2 heads and 2 layers, and
// every tensor filled with seeded random numbers. Recognition with it is
// nonsense but real: the engine runs every step on it.
struct TinyModel {
    std::int32_t nVocab = 51866;
    std::int32_t nAudioCtx = 1500;
    std::int32_t nState = 64;
    std::int32_t nHead = 2;
    std::int32_t nLayer = 2;
    std::int32_t nTextCtx = 448;
    std::int32_t nMels = 128;
    std::int32_t ftype = 1; // 16-bit weights
    bool convF32 = false;   // store the convolutions as 32-bit floats
    std::uint32_t seed = 7;

    // The short vocabulary: token 220 is " " as in the real one, the others
    // words with a leading space.
    static QStringList words()
    {
        static const char* base[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                                     "india", "juliett", "kilo", "lima", "mike", "november", "oscar", "papa"};
        QStringList list;
        for (int i = 0; i < 256; ++i)
            list << (i == 220 ? QStringLiteral(" ")
                              : QStringLiteral(" %1%2").arg(QLatin1String(base[i % 16])).arg(i / 16));
        return list;
    }

    struct Tensor {
        QString name;
        std::vector<std::int32_t> shape;
        bool f16 = false;
    };

    std::vector<Tensor> tensors() const
    {
        std::vector<Tensor> list;
        const std::int32_t s = nState;
        const auto add = [&](const QString& name, std::vector<std::int32_t> shape) {
            const bool weight = name.endsWith(QLatin1String(".weight")) && shape.size() >= 2;
            const bool conv = name.contains(QLatin1String(".conv"));
            list.push_back({name, std::move(shape), weight && !(conv && convF32)});
        };
        add("encoder.positional_embedding", {s, nAudioCtx});
        add("encoder.conv1.weight", {3, nMels, s});
        add("encoder.conv1.bias", {1, s});
        add("encoder.conv2.weight", {3, s, s});
        add("encoder.conv2.bias", {1, s});
        add("encoder.ln_post.weight", {s});
        add("encoder.ln_post.bias", {s});
        const auto layer = [&](const QString& p, bool cross) {
            add(p + "mlp_ln.weight", {s});
            add(p + "mlp_ln.bias", {s});
            add(p + "mlp.0.weight", {s, 4 * s});
            add(p + "mlp.0.bias", {4 * s});
            add(p + "mlp.2.weight", {4 * s, s});
            add(p + "mlp.2.bias", {s});
            for (const QString& a : cross ? QStringList{"attn", "cross_attn"} : QStringList{"attn"}) {
                add(p + a + "_ln.weight", {s});
                add(p + a + "_ln.bias", {s});
                add(p + a + ".query.weight", {s, s});
                add(p + a + ".query.bias", {s});
                add(p + a + ".key.weight", {s, s});
                add(p + a + ".value.weight", {s, s});
                add(p + a + ".value.bias", {s});
                add(p + a + ".out.weight", {s, s});
                add(p + a + ".out.bias", {s});
            }
        };
        for (int i = 0; i < nLayer; ++i)
            layer(QStringLiteral("encoder.blocks.%1.").arg(i), false);
        add("decoder.positional_embedding", {s, nTextCtx});
        add("decoder.token_embedding.weight", {s, nVocab});
        add("decoder.ln.weight", {s});
        add("decoder.ln.bias", {s});
        for (int i = 0; i < nLayer; ++i)
            layer(QStringLiteral("decoder.blocks.%1.").arg(i), true);
        return list;
    }

    // The whole file; `tensorCount` < 0 writes every tensor.
    QByteArray bytes(int tensorCount = -1) const
    {
        QByteArray out;
        const auto i32 = [&](std::int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        const auto f32 = [&](float v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> noise(-1.f, 1.f);

        i32(0x67676d6c);
        for (std::int32_t v : {nVocab, nAudioCtx, nState, nHead, nLayer, nTextCtx, nState, nHead, nLayer, nMels, ftype})
            i32(v);
        i32(nMels);
        i32(201);
        for (int i = 0; i < nMels * 201; ++i)
            f32(0.01f * (noise(random) + 1.f));
        const QStringList vocabulary = words();
        i32(std::int32_t(vocabulary.size()));
        for (const QString& word : vocabulary) {
            const QByteArray utf8 = word.toUtf8();
            i32(std::int32_t(utf8.size()));
            out.append(utf8);
        }
        int written = 0;
        for (const Tensor& tensor : tensors()) {
            if (tensorCount >= 0 && written++ >= tensorCount)
                break;
            const QByteArray name = tensor.name.toLatin1();
            i32(std::int32_t(tensor.shape.size()));
            i32(std::int32_t(name.size()));
            i32(tensor.f16 ? 1 : 0);
            std::int64_t elements = 1;
            for (std::int32_t extent : tensor.shape) {
                i32(extent);
                elements *= extent;
            }
            out.append(name);
            const bool norm = tensor.name.endsWith(QLatin1String("ln.weight")) || tensor.name.endsWith(QLatin1String("ln_post.weight"));
            // Text tokens without a word in the short vocabulary get an
            // embedding of zeros, so they never win against the words.
            const bool embedding = tensor.name == QLatin1String("decoder.token_embedding.weight");
            const std::int64_t unusedFrom = std::int64_t(vocabulary.size()) * nState;
            const std::int64_t unusedTo = std::int64_t(50256) * nState;
            for (std::int64_t e = 0; e < elements; ++e) {
                float value = norm ? 1.f + 0.1f * noise(random) : 0.2f * noise(random);
                if (embedding && e >= unusedFrom && e < unusedTo)
                    value = 0.f;
                if (tensor.f16) {
                    const qfloat16 half(value);
                    out.append(reinterpret_cast<const char*>(&half), 2);
                } else {
                    f32(value);
                }
            }
        }
        return out;
    }
};

} // namespace tolvan::test
