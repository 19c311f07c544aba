// AES-128-GCM against the published GCM test cases, and the combined box
// that short links store.
#include "exchange/Aead.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

struct Vector {
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
};

// Test cases 2 and 3 of "The Galois/Counter Mode of Operation (GCM)",
// McGrew and Viega: 128-bit keys, 96-bit IVs, no associated data.
const Vector gcmVectors[] = {
    {"00000000000000000000000000000000", "000000000000000000000000", "00000000000000000000000000000000",
     "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
    {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
     "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
};

TEST(Aes128Gcm, SealsAndOpensThePublishedVectors)
{
    for (const Vector& v : gcmVectors) {
        const QByteArray key = QByteArray::fromHex(v.key);
        const QByteArray nonce = QByteArray::fromHex(v.nonce);
        const QByteArray plaintext = QByteArray::fromHex(v.plaintext);
        const QByteArray box = nonce + QByteArray::fromHex(v.ciphertext) + QByteArray::fromHex(v.tag);
        EXPECT_EQ(Aead::sealBox(Aead::Cipher::aes128gcm, key, nonce, plaintext), box) << v.key;
        EXPECT_EQ(Aead::openBox(Aead::Cipher::aes128gcm, key, box), plaintext) << v.key;
        // One flipped bit anywhere, or the other cipher's key length: nothing.
        for (qsizetype i : {qsizetype(0), qsizetype(12), box.size() - 1}) {
            QByteArray changed = box;
            changed[i] = char(changed[i] ^ 1);
            EXPECT_FALSE(Aead::openBox(Aead::Cipher::aes128gcm, key, changed)) << i;
        }
        EXPECT_FALSE(Aead::openBox(Aead::Cipher::aes128gcm, key + key, box));
        EXPECT_FALSE(Aead::openBox(Aead::Cipher::aes256gcm, key + key, box));
    }
}

TEST(Aes128Gcm, KeyLengthsAndShortBoxes)
{
    EXPECT_EQ(Aead::keyLength(Aead::Cipher::aes128gcm), 16);
    EXPECT_EQ(Aead::keyLength(Aead::Cipher::aes256gcm), 32);
    EXPECT_EQ(Aead::keyLength(Aead::Cipher::chacha20poly1305), 32);
    const QByteArray key(16, 'k');
    EXPECT_FALSE(Aead::sealBox(Aead::Cipher::aes128gcm, QByteArray(32, 'k'), QByteArray(12, 'n'), "x"));
    // An empty plaintext makes the smallest box: nonce and tag, 28 bytes.
    const auto empty = Aead::sealBox(Aead::Cipher::aes128gcm, key, QByteArray(12, 'n'), {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 28);
    EXPECT_EQ(Aead::openBox(Aead::Cipher::aes128gcm, key, *empty), QByteArray());
    EXPECT_FALSE(Aead::openBox(Aead::Cipher::aes128gcm, key, empty->first(27)));
}

} // namespace
} // namespace tolvan
