// The one WAV reader of the inbox: the recordings a browser package carries.
#include "inbox/FeedbackInbox.h"

#include "foundation/LocalFile.h"

#include <QtEndian>

namespace tolvan {

namespace {
// A 12-byte RIFF header, a 24-byte fmt chunk and an 8-byte data chunk header make 44 bytes, so 45
// leaves room for at least one byte after them.
constexpr qint64 minWavBytes = 45;
constexpr qint64 maxWavBytes = 31'457'279; // 30 MiB less one byte

// The caller must make sure bytes [at, at + 2) lie inside the array; u32 likewise needs at + 4.
quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
} // namespace

std::optional<QList<float>> FeedbackInbox::wavSamples(const QString& path)
{
    // The read stops at maxWavBytes, so a longer file can never reach the parser; a failed read
    // gives none.
    const auto bytes = LocalFile::read(path, maxWavBytes);
    if (!bytes)
        return std::nullopt;
    return wavSamples(*bytes);
}

std::optional<QList<float>> FeedbackInbox::wavSamples(const QByteArray& bytes)
{
    const qint64 size = bytes.size();
    if (size < minWavBytes || size > maxWavBytes)
        return std::nullopt;
    // The RIFF length in bytes 4 to 7 is not checked; the chunk walk below relies only on the real
    // size.
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    bool formatOk = false;
    qint64 at = 12;
    for (;;) {
        // Fewer than 8 bytes left means no room for another chunk header, so a file without a data
        // chunk gives none.
        if (size - at < 8)
            return std::nullopt;
        const QByteArray id = bytes.mid(at, 4);
        const qint64 chunk = u32(bytes, at + 4);
        if (id == "fmt " && size >= at + 24) {
            // The file must be PCM (1), mono (1), 16000 Hz and 16 bits. A later fmt chunk
            // overrides an earlier one. A fmt chunk cut short by the end of the file leaves the
            // flag as it was.
            formatOk = u16(bytes, at + 8) == 1 && u16(bytes, at + 10) == 1 && u32(bytes, at + 12) == 16000
                && u16(bytes, at + 22) == 16;
        } else if (id == "data") {
            break;
        }
        // Chunks are padded to an even size.
        at += 8 + chunk + (chunk % 2);
    }
    // The fmt chunk must come before the data chunk, since the walk stops at data.
    if (!formatOk)
        return std::nullopt;
    const qint64 begin = at + 8;
    // The data length is clipped to the file's end, so an overstated length yields only the
    // samples that are present.
    const qint64 end = std::min(begin + u32(bytes, at + 4), size);
    QList<float> samples;
    samples.reserve(qsizetype((end - begin) / 2));
    // A trailing odd byte is dropped. Each signed sample is scaled by 1/32768, so 0x8000 gives
    // -1.0 and 0x4000 gives 0.5.
    for (qint64 i = begin; i + 1 < end; i += 2)
        samples.append(float(qint16(u16(bytes, qsizetype(i)))) / 32768.0f);
    return samples;
}

} // namespace tolvan
