#pragma once

// A ZIP writer for tests that writes exactly the fields it is told, so that
// a test can build archives no sound writer would: wrong sizes, unsafe
// names, folder and link modes, the encrypted flag, unknown methods, bombs.

#include <QByteArray>
#include <QList>

#include <zlib.h>

#include <optional>

namespace tolvan::test {

struct RawMember {
    QByteArray name;
    QByteArray data;  // as it lies in the archive: already deflated for method 8
    quint16 method = 0;
    quint32 size = 0; // the declared uncompressed size
    std::optional<quint32> compressedSize{}; // the data's length unless given
    quint16 flags = 0;
    quint32 mode = 0100644;
    quint16 madeBy = 0x031e; // Unix
};

inline void putLe(QByteArray& out, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char(value >> (8 * i) & 0xFF));
}

inline QByteArray rawDeflate(const QByteArray& bytes, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A raw DEFLATE stream of `mebibytes` MiB of zeros, made in a moment: one
// MiB compressed with a full flush is byte-aligned and starts afresh, so the
// same bytes repeat for every further MiB.
inline QByteArray zeroBomb(int mebibytes)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    auto run = [&](const QByteArray& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = uInt(input.size());
        QByteArray produced;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, flush);
            produced.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
        return produced;
    };
    run(zeros, Z_FULL_FLUSH); // the first round may differ in its header bits
    const QByteArray block = run(zeros, Z_FULL_FLUSH);
    const QByteArray end = run(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    QByteArray bomb;
    bomb.reserve(block.size() * mebibytes + end.size());
    for (int i = 0; i < mebibytes; ++i)
        bomb.append(block);
    bomb.append(end);
    return bomb;
}

inline RawMember storedMember(const QByteArray& name, const QByteArray& bytes)
{
    return RawMember{name, bytes, 0, quint32(bytes.size())};
}

inline RawMember deflatedMember(const QByteArray& name, const QByteArray& bytes)
{
    return RawMember{name, rawDeflate(bytes), 8, quint32(bytes.size())};
}

// Local headers with their data, the central directory, then the end record
// with an optional comment. `countOverride` replaces the entry count.
inline QByteArray rawZip(const QList<RawMember>& members, const QByteArray& comment = {},
                         std::optional<quint16> countOverride = std::nullopt)
{
    QByteArray out;
    QList<quint32> offsets;
    for (const RawMember& m : members) {
        offsets.append(quint32(out.size()));
        putLe(out, 0x04034b50, 4);
        putLe(out, 20, 2);
        putLe(out, m.flags, 2);
        putLe(out, m.method, 2);
        putLe(out, 0, 4); // time and date
        putLe(out, crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), uInt(m.data.size())), 4);
        putLe(out, m.compressedSize.value_or(quint32(m.data.size())), 4);
        putLe(out, m.size, 4);
        putLe(out, quint64(m.name.size()), 2);
        putLe(out, 0, 2);
        out.append(m.name);
        out.append(m.data);
    }
    const quint32 directoryOffset = quint32(out.size());
    for (qsizetype i = 0; i < members.size(); ++i) {
        const RawMember& m = members[i];
        putLe(out, 0x02014b50, 4);
        putLe(out, m.madeBy, 2);
        putLe(out, 20, 2);
        putLe(out, m.flags, 2);
        putLe(out, m.method, 2);
        putLe(out, 0, 4);
        putLe(out, 0, 4); // CRC-32: nobody checks it
        putLe(out, m.compressedSize.value_or(quint32(m.data.size())), 4);
        putLe(out, m.size, 4);
        putLe(out, quint64(m.name.size()), 2);
        putLe(out, 0, 2); // extra
        putLe(out, 0, 2); // comment
        putLe(out, 0, 2); // disk
        putLe(out, 0, 2); // internal attributes
        putLe(out, quint64(m.mode) << 16, 4);
        putLe(out, offsets[i], 4);
        out.append(m.name);
    }
    const quint32 directorySize = quint32(out.size()) - directoryOffset;
    const quint16 count = countOverride.value_or(quint16(members.size()));
    putLe(out, 0x06054b50, 4);
    putLe(out, 0, 2);
    putLe(out, 0, 2);
    putLe(out, count, 2);
    putLe(out, count, 2);
    putLe(out, directorySize, 4);
    putLe(out, directoryOffset, 4);
    putLe(out, quint64(comment.size()), 2);
    out.append(comment);
    return out;
}

} // namespace tolvan::test
