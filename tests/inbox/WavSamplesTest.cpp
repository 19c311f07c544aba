/*
 * Checks FeedbackInbox::wavSamples, which turns WAVE bytes or a file path into float samples and
 * accepts only 16 kHz mono 16-bit PCM; the little-endian helpers build chunks so each case changes
 * one thing.
 */
#include "inbox/FeedbackInbox.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace tolvan::test {
namespace {

QByteArray u16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The size defaults to the body's length and an odd body gets a zero pad byte, as RIFF wants; an
// explicit size skips the pad, so a chunk can claim more or fewer bytes than follow.
QByteArray chunk(const QByteArray& id, const QByteArray& body, std::optional<quint32> size = std::nullopt)
{
    QByteArray bytes = id + u32(size.value_or(quint32(body.size()))) + body;
    if (body.size() % 2 && !size)
        bytes += '\0';
    return bytes;
}

QByteArray format(quint16 tag = 1, quint16 channels = 1, quint32 rate = 16000, quint16 bits = 16)
{
    // Byte rate and block align follow from the arguments: the defaults give 16000 × 1 × 16 / 8 =
    // 32000 and 2.
    return chunk("fmt ", u16(tag) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8)
                             + u16(channels * bits / 8) + u16(bits));
}

QByteArray wav(const QByteArray& chunks)
{
    // The RIFF size counts the four bytes of "WAVE" plus the chunks.
    return "RIFF" + u32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

TEST(WavSamplesTest, OnlySixteenKilohertzMonoPcm)
{
    const QByteArray samples = QByteArray::fromHex("0080ff7f0000");
    struct Case {
        const char* label;
        QByteArray bytes;
        std::optional<QList<float>> samples;
    };
    const QList<float> three{-1.0f, 32767.0f / 32768.0f, 0.0f};
    // A data chunk claiming 1000 bytes yields only the whole samples present, a three-byte chunk
    // yields one sample, and an empty data chunk is refused.
    const QList<Case> cases{
        {"plain", wav(format() + chunk("data", samples)), three},
        {"an odd chunk between", wav(format() + chunk("LIST", "abc") + chunk("data", samples)), three},
        {"data before fmt", wav(chunk("data", samples) + format()), std::nullopt},
        {"no fmt", wav(chunk("LIST", QByteArray(20, 'x')) + chunk("data", samples)), std::nullopt},
        {"stereo", wav(format(1, 2) + chunk("data", samples)), std::nullopt},
        {"44.1 kHz", wav(format(1, 1, 44100) + chunk("data", samples)), std::nullopt},
        {"8-bit", wav(format(1, 1, 16000, 8) + chunk("data", samples)), std::nullopt},
        {"float", wav(format(3, 1, 16000, 32) + chunk("data", samples)), std::nullopt},
        {"data running past the end", wav(format() + chunk("data", samples + "\x01", 1000)),
         QList<float>{-1.0f, 32767.0f / 32768.0f, 0.0f}},
        {"three bytes of data", wav(format() + chunk("data", QByteArray::fromHex("008001"), 3) + QByteArray(9, '\0')),
         QList<float>{-1.0f}},
        {"no data chunk", wav(format() + chunk("LIST", QByteArray(40, 'x'))), std::nullopt},
        {"not RIFF", "RIFX" + wav(format() + chunk("data", samples)).mid(4), std::nullopt},
        {"44 bytes", wav(format() + chunk("data", {})), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackInbox::wavSamples(c.bytes), c.samples) << c.label;

    // The size limit: 30 MiB less one byte passes, one more does not.
    QByteArray largest = wav(format() + chunk("data", {}, 31'457'279 - 44));
    largest.resize(31'457'279);
    EXPECT_EQ(FeedbackInbox::wavSamples(largest)->size(), (31'457'279 - 44) / 2);
    largest.append('\0');
    EXPECT_FALSE(FeedbackInbox::wavSamples(largest));
}

TEST(WavSamplesTest, TheSpeechEnginesSample)
{
    const auto samples = FeedbackInbox::wavSamples(QStringLiteral(TOLVAN_JFK_WAV));
    ASSERT_TRUE(samples);
    // 11 s at 16 kHz.
    EXPECT_NEAR(double(samples->size()) / 16000.0, 11.0, 0.1);
    EXPECT_TRUE(std::ranges::any_of(*samples, [](float s) { return std::abs(s) > 0.1f; }));
    // A path that does not exist gives no samples.
    EXPECT_FALSE(FeedbackInbox::wavSamples(QStringLiteral(TOLVAN_JFK_WAV ".missing")));
}

} // namespace
} // namespace tolvan::test
