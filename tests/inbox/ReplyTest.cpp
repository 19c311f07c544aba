// Replies sealed and opened with real HPKE and Ed25519 between identities
// made in memory: the maker signs, the reviewer opens.
#include "inbox/Reply.h"

#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/VerifyingKey.h"
#include "foundation/CanonicalJson.h"
#include "foundation/Encodings.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace tolvan {
namespace {

using Failure = FeedbackPackage::Failure;

Identity makeIdentity()
{
    return Identity{*SigningKey::generate(), *AgreementKey::generate()};
}

// The wire form around any plaintext, for replies the program would never
// write itself.
QByteArray wire(const QByteArray& plaintext, const QByteArray& to)
{
    const auto sealed = Hpke::seal(to, Reply::info(), {}, plaintext);
    EXPECT_TRUE(sealed);
    return Reply::magic().toByteArray() + QByteArray("\x00\x20", 2) + sealed->enc + sealed->ciphertext;
}

// A reply object signed over its canonical form without "sig".
QByteArray signedJson(QJsonObject json, const SigningKey& key)
{
    json.remove("sig");
    json.insert("sig", base64url(*key.sign(*canonicalJSON(json))));
    return *canonicalJSON(json);
}

class ReplyTest : public ::testing::Test {
protected:
    Identity m_maker = makeIdentity();
    Identity m_reviewer = makeIdentity();
    QString m_makerKey = base64url(m_maker.sign.publicKey());
    Reply m_reply{.v = 1, .package = "pkg-1", .state = "done", .note = "Made it blue / ok", .at = 1'741'942'800,
                  .sig = std::nullopt};

    QByteArray sealed(const Reply& reply) { return *reply.sealed(m_reviewer.seal.publicKey(), m_maker); }
    std::optional<Reply> open(QByteArrayView data) { return Reply::open(data, m_makerKey, m_reviewer); }
};

TEST_F(ReplyTest, SealedReplyHasItsWireFormAndOpensSigned)
{
    EXPECT_EQ(*m_reply.signedBytes(),
              R"({"at":1741942800,"note":"Made it blue / ok","package":"pkg-1","state":"done","v":1})");

    Reply withOldSig = m_reply;
    withOldSig.sig = "not a signature";
    const QByteArray data = sealed(withOldSig);
    EXPECT_EQ(data.first(10), "TOLVANRPL1");
    EXPECT_EQ(data.mid(10, 2), QByteArray("\x00\x20", 2));
    // the encapsulated key, then the signed JSON (sig: 86 characters and
    // its member) under a 16-byte tag
    const qsizetype signedSize = m_reply.signedBytes()->size() + QByteArray(R"(,"sig":"")").size() + 86;
    EXPECT_EQ(data.size(), 12 + 32 + signedSize + 16);

    const auto opened = open(data);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->sig);
    EXPECT_EQ(opened->sig->size(), 86);
    Reply expected = m_reply;
    expected.sig = opened->sig;
    EXPECT_EQ(*opened, expected);
    EXPECT_TRUE(VerifyingKey::fromRaw(m_maker.sign.publicKey())
                    ->verify(*m_reply.signedBytes(), *fromBase64url(*opened->sig)));

    // Without a note the member is left out; state and package are not
    // judged here.
    Reply bare{.v = 1, .package = "p", .state = "bogus", .note = std::nullopt, .at = -3, .sig = std::nullopt};
    EXPECT_EQ(*bare.signedBytes(), R"({"at":-3,"package":"p","state":"bogus","v":1})");
    const auto openedBare = open(sealed(bare));
    ASSERT_TRUE(openedBare);
    EXPECT_EQ(openedBare->state, "bogus");
    EXPECT_EQ(openedBare->note, std::nullopt);
    EXPECT_EQ(openedBare->at, -3);
}

TEST_F(ReplyTest, EightKilobytesPassBothWaysOneMoreDoesNot)
{
    Reply reply = m_reply;
    reply.note = QString();
    const qsizetype base = sealed(reply).size();
    reply.note = QString(Reply::maxSealedBytes - base, u'x');
    const auto atLimit = reply.sealed(m_reviewer.seal.publicKey(), m_maker);
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->size(), 8192);
    EXPECT_TRUE(open(*atLimit));

    reply.note->append(u'x');
    EXPECT_EQ(reply.sealed(m_reviewer.seal.publicKey(), m_maker).error(), Failure::of(Failure::Kind::tooBig, 0));
    // Opened with its last byte doubled: too long before any cryptography.
    EXPECT_FALSE(open(*atLimit + atLimit->back()));
}

TEST_F(ReplyTest, SealingRefusesKeysThatCannotBeSealedTo)
{
    EXPECT_EQ(m_reply.sealed(QByteArray(31, 'k'), m_maker).error(), Failure::of(Failure::Kind::damaged));
    // The all-zero point: X25519 with it gives the public all-zero secret.
    EXPECT_EQ(m_reply.sealed(QByteArray(32, '\0'), m_maker).error(), Failure::of(Failure::Kind::damaged));
}

TEST_F(ReplyTest, DefectsOpenToNothing)
{
    const QByteArray good = sealed(m_reply);
    const QJsonObject json = m_reply.toJson();
    const QByteArray to = m_reviewer.seal.publicKey();
    const Identity other = makeIdentity();
    QByteArray reachingTheEnd = good;
    reachingTheEnd[10] = char((good.size() - 12) >> 8);
    reachingTheEnd[11] = char((good.size() - 12) & 0xFF);
    QByteArray otherMagic = good;
    otherMagic[9] = '2';
    QJsonObject v2 = json;
    v2["v"] = 2;
    QJsonObject noAt = json;
    noAt.remove("at");
    QJsonObject fractionAt = json;
    fractionAt["at"] = 5.5;
    QJsonObject numberState = json;
    numberState["state"] = 3;
    QJsonObject noteNumber = json;
    noteNumber["note"] = 1;
    QJsonObject badSig = json;
    badSig["sig"] = "!!";

    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"8193 bytes", good + QByteArray(Reply::maxSealedBytes + 1 - good.size(), '\0')},
        {"12 bytes", good.first(12)},
        {"empty", {}},
        {"another magic", otherMagic},
        {"a key length reaching the end", reachingTheEnd},
        {"an encapsulated key of 31 bytes", good.first(10) + QByteArray("\x00\x1f", 2) + good.mid(12)},
        {"sealed to another reviewer", *m_reply.sealed(other.seal.publicKey(), m_maker)},
        {"signed by another key", *m_reply.sealed(to, Identity{other.sign, m_maker.seal})},
        {"garbage inside", wire("not json at all", to)},
        {"a JSON array inside", wire("[1,2]", to)},
        {"v 2", wire(signedJson(v2, m_maker.sign), to)},
        {"no sig", wire(*canonicalJSON(json), to)},
        {"sig not base64url", wire(*canonicalJSON(badSig), to)},
        {"no at", wire(signedJson(noAt, m_maker.sign), to)},
        {"a fraction for at", wire(signedJson(fractionAt, m_maker.sign), to)},
        {"a number for state", wire(signedJson(numberState, m_maker.sign), to)},
        {"a number for note", wire(signedJson(noteNumber, m_maker.sign), to)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(open(c.data)) << c.name;

    // Any changed byte after the magic: the length, the key, the ciphertext.
    for (qsizetype i = 10; i < good.size(); ++i) {
        QByteArray changed = good;
        changed[i] = char(changed[i] ^ 0x01);
        EXPECT_FALSE(open(changed)) << "byte " << i;
    }
    // The maker's key must be one.
    EXPECT_FALSE(Reply::open(good, "not base64url!", m_reviewer));
    EXPECT_FALSE(Reply::open(good, base64url(QByteArray(31, 'k')), m_reviewer));
    EXPECT_TRUE(open(good));
}

TEST_F(ReplyTest, AKeyOfSmallOrderVerifiesNothing)
{
    // The neutral point as the "maker's key" with R the neutral point and
    // S = 0: the verification equation holds for every message, so such a
    // signature needs no secret at all.
    const QByteArray neutral = QByteArray(1, '\x01') + QByteArray(31, '\0');
    QJsonObject json = m_reply.toJson();
    json.insert("sig", base64url(neutral + QByteArray(32, '\0')));
    const QByteArray forged = wire(*canonicalJSON(json), m_reviewer.seal.publicKey());
    EXPECT_FALSE(Reply::open(forged, base64url(neutral), m_reviewer));
}

} // namespace
} // namespace tolvan
