#include "exchange/Hpke.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

QByteArray unhex(const char* text)
{
    return QByteArray::fromHex(text);
}

// RFC 9180, appendix A.2.1: DHKEM(X25519, HKDF-SHA256), HKDF-SHA256,
// ChaCha20Poly1305, base mode, and its encryption of sequence number 0.
struct {
    QByteArray info = unhex("4f6465206f6e2061204772656369616e2055726e");
    QByteArray skEm = unhex("f4ec9b33b792c372c1d2c2063507b684ef925b8c75a42dbcbf57d63ccd381600");
    QByteArray pkEm = unhex("1afa08d3dec047a643885163f1180476fa7ddb54c6a8029ea33f95796bf2ac4a");
    QByteArray skRm = unhex("8057991eef8f1f1af18f4a9491d16a1ce333f695d4db8e38da75975c4478e0fb");
    QByteArray pkRm = unhex("4310ee97d88cc1f088a5576c77ab0cf5c3ac797f3d95139c6c84b5429c59662a");
    QByteArray sharedSecret = unhex("0bbe78490412b4bbea4812666f7916932b828bba79942424abb65244930d69a7");
    QByteArray key = unhex("ad2744de8e17f4ebba575b3f5f5a8fa1f69c2a07f6e7500bc60ca6e3e3ec1c91");
    QByteArray baseNonce = unhex("5c4d98150661b848853b547f");
    QByteArray pt = unhex("4265617574792069732074727574682c20747275746820626561757479");
    QByteArray aad = unhex("436f756e742d30");
    QByteArray ct = unhex("1c5250d8034ec2b784ba2cfd69dbdb8af406cfe3ff938e131f0def8c8b60b4db21993c62ce81883d2dd1b51a28");
} const rfc;

TEST(Hpke, SenderMatchesRfc9180A21)
{
    const auto ephemeral = AgreementKey::fromRaw(rfc.skEm);
    ASSERT_TRUE(ephemeral);
    const auto sender = Hpke::setupSender(rfc.pkRm, rfc.info, ephemeral);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->enc.toHex(), rfc.pkEm.toHex());
    EXPECT_EQ(sender->context.sharedSecret.toHex(), rfc.sharedSecret.toHex());
    EXPECT_EQ(sender->context.key.toHex(), rfc.key.toHex());
    EXPECT_EQ(sender->context.baseNonce.toHex(), rfc.baseNonce.toHex());

    const auto sealed = Hpke::seal(rfc.pkRm, rfc.info, rfc.aad, rfc.pt, ephemeral);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->enc.toHex(), rfc.pkEm.toHex());
    EXPECT_EQ(sealed->ciphertext.toHex(), rfc.ct.toHex());
}

TEST(Hpke, RecipientMatchesRfc9180A21)
{
    const auto recipient = AgreementKey::fromRaw(rfc.skRm);
    ASSERT_TRUE(recipient);
    EXPECT_EQ(recipient->publicKey().toHex(), rfc.pkRm.toHex());
    const auto context = Hpke::setupRecipient(*recipient, rfc.pkEm, rfc.info);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->sharedSecret.toHex(), rfc.sharedSecret.toHex());
    EXPECT_EQ(context->key.toHex(), rfc.key.toHex());
    EXPECT_EQ(context->baseNonce.toHex(), rfc.baseNonce.toHex());

    const auto opened = Hpke::open(*recipient, rfc.pkEm, rfc.info, rfc.aad, rfc.ct);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->toHex(), rfc.pt.toHex());
}

TEST(Hpke, SealsWithAFreshEphemeralKeyEachTime)
{
    const auto recipient = AgreementKey::generate();
    ASSERT_TRUE(recipient);
    const QByteArray info = "tolvan-package-v1";
    QByteArray plaintext(1024, Qt::Uninitialized);
    for (int i = 0; i < plaintext.size(); ++i)
        plaintext[i] = char(i * 7);

    const auto first = Hpke::seal(recipient->publicKey(), info, {}, plaintext);
    const auto second = Hpke::seal(recipient->publicKey(), info, {}, plaintext);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->enc.size(), Hpke::encLength);
    EXPECT_EQ(first->ciphertext.size(), plaintext.size() + 16);
    EXPECT_NE(first->enc, second->enc);
    EXPECT_NE(first->ciphertext, second->ciphertext);
    EXPECT_EQ(Hpke::open(*recipient, first->enc, info, {}, first->ciphertext).value(), plaintext);
    EXPECT_EQ(Hpke::open(*recipient, second->enc, info, {}, second->ciphertext).value(), plaintext);

    const auto empty = Hpke::seal(recipient->publicKey(), info, {}, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(Hpke::open(*recipient, empty->enc, info, {}, empty->ciphertext).value(), QByteArray());
}

TEST(Hpke, AnythingChangedFailsToOpen)
{
    const auto recipient = AgreementKey::fromRaw(rfc.skRm);
    const auto stranger = AgreementKey::generate();
    ASSERT_TRUE(recipient && stranger);
    QByteArray flipped = rfc.ct;
    flipped[3] = char(flipped[3] ^ 0x80);
    QByteArray otherEnc = rfc.pkEm;
    otherEnc[0] = char(otherEnc[0] ^ 0x01);

    EXPECT_EQ(Hpke::open(*recipient, rfc.pkEm, rfc.info, rfc.aad, flipped).error(), Hpke::Error::notAuthentic);
    EXPECT_EQ(Hpke::open(*recipient, rfc.pkEm, "other info", rfc.aad, rfc.ct).error(), Hpke::Error::notAuthentic);
    EXPECT_EQ(Hpke::open(*recipient, rfc.pkEm, rfc.info, "Count-1", rfc.ct).error(), Hpke::Error::notAuthentic);
    EXPECT_EQ(Hpke::open(*recipient, otherEnc, rfc.info, rfc.aad, rfc.ct).error(), Hpke::Error::notAuthentic);
    EXPECT_EQ(Hpke::open(*stranger, rfc.pkEm, rfc.info, rfc.aad, rfc.ct).error(), Hpke::Error::notAuthentic);
    EXPECT_EQ(Hpke::open(*recipient, rfc.pkEm, rfc.info, rfc.aad, rfc.ct.first(15)).error(),
              Hpke::Error::notAuthentic);
}

TEST(Hpke, MalformedKeysAreRefusedBeforeAnythingIsSealed)
{
    const auto recipient = AgreementKey::fromRaw(rfc.skRm);
    ASSERT_TRUE(recipient);
    EXPECT_EQ(Hpke::open(*recipient, rfc.pkEm.first(31), rfc.info, rfc.aad, rfc.ct).error(), Hpke::Error::badEnc);
    EXPECT_EQ(Hpke::open(*recipient, rfc.pkEm + 'x', rfc.info, rfc.aad, rfc.ct).error(), Hpke::Error::badEnc);
    // An all-zero enc is a point of small order: X25519 gives zeros.
    EXPECT_EQ(Hpke::open(*recipient, QByteArray(32, '\0'), rfc.info, rfc.aad, rfc.ct).error(),
              Hpke::Error::zeroSharedSecret);
    EXPECT_EQ(Hpke::seal(rfc.pkRm.first(31), rfc.info, {}, rfc.pt).error(), Hpke::Error::badRecipientKey);
    EXPECT_EQ(Hpke::seal(QByteArray(32, '\0'), rfc.info, {}, rfc.pt).error(), Hpke::Error::zeroSharedSecret);
}

} // namespace
