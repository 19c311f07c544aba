#include "speech/WhisperModelFile.h"

#include <ggml.h>

#include <QFile>
#include <QHash>

#include <array>
#include <limits>

namespace tolvan {
namespace {

using Shape = std::array<std::int64_t, 4>;

struct Expected {
    Shape shape;
    ggml_type type;
};

// Every tensor the engine allocates for these parameters, by name.
QHash<QString, Expected> expectedTensors(const WhisperModelFile::Header& h, ggml_type wtype)
{
    QHash<QString, Expected> tensors;
    const std::int64_t s = h.nAudioState;
    const auto vector = [](std::int64_t n) { return Shape{n, 1, 1, 1}; };
    const auto matrix = [](std::int64_t a, std::int64_t b) { return Shape{a, b, 1, 1}; };
    const auto add = [&](const QString& name, Shape shape, ggml_type type) { tensors.insert(name, {shape, type}); };

    add(QStringLiteral("encoder.positional_embedding"), matrix(s, h.nAudioCtx), GGML_TYPE_F32);
    // The convolutions run on 16-bit weights; 32-bit ones make the engine abort.
    add(QStringLiteral("encoder.conv1.weight"), Shape{3, h.nMels, s, 1}, GGML_TYPE_F16);
    add(QStringLiteral("encoder.conv1.bias"), matrix(1, s), GGML_TYPE_F32);
    add(QStringLiteral("encoder.conv2.weight"), Shape{3, s, s, 1}, GGML_TYPE_F16);
    add(QStringLiteral("encoder.conv2.bias"), matrix(1, s), GGML_TYPE_F32);
    add(QStringLiteral("encoder.ln_post.weight"), vector(s), GGML_TYPE_F32);
    add(QStringLiteral("encoder.ln_post.bias"), vector(s), GGML_TYPE_F32);

    const auto block = [&](const QString& prefix) {
        add(prefix + QStringLiteral("mlp_ln.weight"), vector(s), GGML_TYPE_F32);
        add(prefix + QStringLiteral("mlp_ln.bias"), vector(s), GGML_TYPE_F32);
        add(prefix + QStringLiteral("mlp.0.weight"), matrix(s, 4 * s), wtype);
        add(prefix + QStringLiteral("mlp.0.bias"), vector(4 * s), GGML_TYPE_F32);
        add(prefix + QStringLiteral("mlp.2.weight"), matrix(4 * s, s), wtype);
        add(prefix + QStringLiteral("mlp.2.bias"), vector(s), GGML_TYPE_F32);
    };
    const auto attention = [&](const QString& prefix) {
        add(prefix + QStringLiteral("_ln.weight"), vector(s), GGML_TYPE_F32);
        add(prefix + QStringLiteral("_ln.bias"), vector(s), GGML_TYPE_F32);
        add(prefix + QStringLiteral(".query.weight"), matrix(s, s), wtype);
        add(prefix + QStringLiteral(".query.bias"), vector(s), GGML_TYPE_F32);
        add(prefix + QStringLiteral(".key.weight"), matrix(s, s), wtype);
        add(prefix + QStringLiteral(".value.weight"), matrix(s, s), wtype);
        add(prefix + QStringLiteral(".value.bias"), vector(s), GGML_TYPE_F32);
        add(prefix + QStringLiteral(".out.weight"), matrix(s, s), wtype);
        add(prefix + QStringLiteral(".out.bias"), vector(s), GGML_TYPE_F32);
    };
    for (int i = 0; i < h.nAudioLayer; ++i) {
        const QString prefix = QStringLiteral("encoder.blocks.%1.").arg(i);
        block(prefix);
        attention(prefix + QStringLiteral("attn"));
    }

    add(QStringLiteral("decoder.positional_embedding"), matrix(s, h.nTextCtx), GGML_TYPE_F32);
    add(QStringLiteral("decoder.token_embedding.weight"), matrix(s, h.nVocab), wtype);
    add(QStringLiteral("decoder.ln.weight"), vector(s), GGML_TYPE_F32);
    add(QStringLiteral("decoder.ln.bias"), vector(s), GGML_TYPE_F32);
    for (int i = 0; i < h.nTextLayer; ++i) {
        const QString prefix = QStringLiteral("decoder.blocks.%1.").arg(i);
        block(prefix);
        attention(prefix + QStringLiteral("attn"));
        attention(prefix + QStringLiteral("cross_attn"));
    }
    return tensors;
}

// Reads little-endian values and skips, never past the end of the file.
class Reader {
public:
    explicit Reader(QFile& file) : m_file(file), m_size(file.size()) {}

    template <typename T>
    bool read(T& value)
    {
        return m_file.read(reinterpret_cast<char*>(&value), sizeof value) == qint64(sizeof value);
    }
    bool skip(qint64 bytes)
    {
        if (bytes < 0 || bytes > m_size - m_file.pos())
            return false;
        return m_file.seek(m_file.pos() + bytes);
    }
    bool atEnd() const { return m_file.pos() == m_size; }
    qint64 remaining() const { return m_size - m_file.pos(); }

private:
    QFile& m_file;
    qint64 m_size;
};

std::expected<WhisperModelFile::Header, QString> fail(const QString& why)
{
    return std::unexpected(why);
}

} // namespace

std::expected<WhisperModelFile::Header, QString> WhisperModelFile::check(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open: ") + file.errorString());
    Reader in(file);

    std::uint32_t fileMagic = 0;
    if (!in.read(fileMagic) || fileMagic != magic)
        return fail(QStringLiteral("not a ggml model (bad magic)"));

    Header h;
    for (std::int32_t* field : {&h.nVocab, &h.nAudioCtx, &h.nAudioState, &h.nAudioHead, &h.nAudioLayer, &h.nTextCtx,
                                &h.nTextState, &h.nTextHead, &h.nTextLayer, &h.nMels, &h.ftype})
        if (!in.read(*field))
            return fail(QStringLiteral("the header is cut short"));
    const bool shaped = h.nVocab >= 51864 && h.nVocab <= 51866 && h.nAudioCtx == 1500 && h.nTextCtx == 448
        && (h.nMels == 80 || h.nMels == 128) && h.nAudioState > 0 && h.nAudioState <= 4096
        && h.nTextState == h.nAudioState && h.nAudioHead > 0 && h.nAudioHead <= 64 && h.nTextHead > 0
        && h.nTextHead <= 64 && h.nAudioState % h.nAudioHead == 0 && h.nTextState % h.nTextHead == 0
        && h.nAudioLayer > 0 && h.nAudioLayer <= 64 && h.nTextLayer > 0 && h.nTextLayer <= 64 && h.ftype >= 0;
    if (!shaped)
        return fail(QStringLiteral("not the parameters of a Whisper model"));
    const ggml_type wtype = ggml_ftype_to_ggml_type(ggml_ftype(h.ftype % GGML_QNT_VERSION_FACTOR));
    if (wtype == GGML_TYPE_COUNT || wtype == GGML_TYPE_F32)
        return fail(QStringLiteral("unsupported weight type %1").arg(h.ftype));

    std::int32_t nMel = 0, nFft = 0;
    if (!in.read(nMel) || !in.read(nFft) || nMel != h.nMels || nFft != 201
        || !in.skip(qint64(nMel) * nFft * qint64(sizeof(float))))
        return fail(QStringLiteral("bad mel filters"));

    std::int32_t nWords = 0;
    if (!in.read(nWords) || nWords < 0 || nWords > h.nVocab)
        return fail(QStringLiteral("bad vocabulary"));
    for (std::int32_t i = 0; i < nWords; ++i) {
        std::uint32_t length = 0;
        if (!in.read(length) || length > 1024 || !in.skip(length))
            return fail(QStringLiteral("the vocabulary is cut short"));
    }

    QHash<QString, Expected> expected = expectedTensors(h, wtype);
    const qsizetype count = expected.size();
    while (!in.atEnd()) {
        std::int32_t nDims = 0, nameLength = 0, type = 0;
        if (!in.read(nDims) || !in.read(nameLength) || !in.read(type))
            return fail(QStringLiteral("a tensor header is cut short"));
        if (nDims < 1 || nDims > 4 || nameLength < 1 || nameLength > 256 || type < 0 || type >= GGML_TYPE_COUNT)
            return fail(QStringLiteral("a bad tensor header"));
        Shape shape{1, 1, 1, 1};
        for (int d = 0; d < nDims; ++d) {
            std::int32_t extent = 0;
            if (!in.read(extent) || extent < 1)
                return fail(QStringLiteral("a bad tensor shape"));
            shape[std::size_t(d)] = extent;
        }
        QByteArray name(nameLength, Qt::Uninitialized);
        if (file.read(name.data(), nameLength) != nameLength)
            return fail(QStringLiteral("a tensor name is cut short"));
        const auto found = expected.constFind(QString::fromLatin1(name));
        if (found == expected.constEnd())
            return fail(QStringLiteral("unexpected or repeated tensor ") + QString::fromLatin1(name));
        if (found->shape != shape || found->type != ggml_type(type))
            return fail(QStringLiteral("tensor %1 has the wrong shape or type").arg(QString::fromLatin1(name)));
        const std::int64_t elements = shape[0] * shape[1] * shape[2] * shape[3];
        const std::int64_t block = ggml_blck_size(ggml_type(type));
        if (elements > std::numeric_limits<std::int32_t>::max() || block <= 0 || elements % block != 0)
            return fail(QStringLiteral("tensor %1 has a bad size").arg(QString::fromLatin1(name)));
        if (!in.skip(elements / block * qint64(ggml_type_size(ggml_type(type)))))
            return fail(QStringLiteral("tensor %1 is cut short").arg(QString::fromLatin1(name)));
        expected.erase(found);
    }
    if (expected.size() == count)
        return fail(QStringLiteral("the model holds no tensors"));
    if (!expected.isEmpty())
        return fail(QStringLiteral("%1 tensors are missing").arg(expected.size()));
    return h;
}

} // namespace tolvan
