// The identity and the at-rest key over a real file keyring in a temporary
// folder, with a wrapper that refuses on demand.
#include "exchange/Aead.h"
#include "exchange/AtRest.h"
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "exchange/VerifyingKey.h"
#include "foundation/Encodings.h"
#include "platform/FileKeyring.h"
#include "support/LogCapture.h"
#include "support/RefusingKeyring.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tolvan;
using Status = Keyring::Status;

namespace {

const QString identityService = QStringLiteral("app.tolvan.linux.identity");
const QString atRestService = QStringLiteral("app.tolvan.linux.atrest");
const QString token = QStringLiteral("ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8");

class DeviceKeysTest : public ::testing::Test {
protected:
    void SetUp() override { restart(); }
    // A new process over the same keyring.
    void restart() { DeviceKeys::shared().restart(m_keyring); }

    QTemporaryDir m_dir;
    FileKeyring m_files{m_dir.path() + "/Keyring"};
    test::RefusingKeyring m_keyring{m_files};
};

TEST_F(DeviceKeysTest, FirstUseMakesBothKeysAndKeepsThem)
{
    test::LogCapture log;
    const auto identity = Identity::current();
    ASSERT_TRUE(identity);
    EXPECT_EQ(log.entries(), (QStringList{"INFO output: identity: sign key made", "INFO output: identity: seal key made"}));
    // Each item holds the private key's 32 raw bytes.
    EXPECT_EQ(m_files.read(identityService, "sign").value(), identity->sign.raw());
    EXPECT_EQ(m_files.read(identityService, "seal").value(), identity->seal.raw());

    // The second call is answered from memory, even by a keyring that now refuses everything.
    m_keyring.refuseReads();
    m_keyring.refuseAdds();
    const auto again = Identity::current();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->sign.publicKey(), identity->sign.publicKey());

    // After a restart the stored keys are read, not made anew.
    m_keyring.allow();
    restart();
    test::LogCapture second;
    const auto restarted = Identity::current();
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->sign.publicKey(), identity->sign.publicKey());
    EXPECT_EQ(restarted->seal.publicKey(), identity->seal.publicKey());
    EXPECT_TRUE(second.entries().isEmpty());
}

TEST_F(DeviceKeysTest, ARefusedSigningKeyLeavesNoIdentityButTheSealKeyIsKept)
{
    m_keyring.refuseAdds({"sign"});
    test::LogCapture log;
    EXPECT_FALSE(Identity::current());
    EXPECT_EQ(log.entries(), (QStringList{"ERROR output: identity: keyring refused the sign key (4)",
                                          "INFO output: identity: seal key made",
                                          "ERROR output: identity: none (keyring: open)"}));
    const QByteArray storedSeal = m_files.read(identityService, "seal").value();

    // Nothing was kept in memory: the next call tries again and reads the stored seal key.
    m_keyring.allow();
    const auto identity = Identity::current();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->seal.raw(), storedSeal);
    EXPECT_TRUE(log.contains("identity: sign key made"));
}

TEST_F(DeviceKeysTest, AnItemOfTheWrongLengthIsNeitherUsedNorReplaced)
{
    ASSERT_EQ(m_files.add(identityService, "sign", QByteArray(16, 'x')), Status::success);
    test::LogCapture log;
    EXPECT_FALSE(Identity::current());
    EXPECT_TRUE(log.contains("identity: keyring refused the sign key (2)"));
    EXPECT_EQ(m_files.read(identityService, "sign").value(), QByteArray(16, 'x'));
}

TEST_F(DeviceKeysTest, FingerprintIsTheFirstTenDigestBytesInGroupsOfFour)
{
    // SHA-256 of the RFC 8032 test-1 public key begins 21fe31dfa154a261626b.
    EXPECT_EQ(Identity::fingerprint(QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")),
              "21FE 31DF A154 A261 626B");
    EXPECT_EQ(Identity::fingerprint(QByteArray()), "E3B0 C442 98FC 1C14 9AFB");
    const QRegularExpression form("^[0-9A-F]{4}( [0-9A-F]{4}){4}$");
    for (const QByteArray& bytes : {QByteArray("a"), QByteArray(32, '\xff'), QByteArray(1000, 'k')}) {
        const QString fingerprint = Identity::fingerprint(bytes);
        EXPECT_EQ(fingerprint.size(), 24);
        EXPECT_TRUE(form.match(fingerprint).hasMatch()) << fingerprint.toStdString();
    }
}

TEST_F(DeviceKeysTest, SealedTokensAreAesGcmUnderTheStoredKey)
{
    const QString first = AtRest::sealForDisk(token).value();
    const QString second = AtRest::sealForDisk(token).value();
    ASSERT_TRUE(first.startsWith("sealed:v1:"));
    EXPECT_EQ(first.size(), 105);
    EXPECT_NE(first, second); // a fresh nonce each time
    EXPECT_EQ(AtRest::open(first), token);
    EXPECT_EQ(AtRest::open(second), token);

    // nonce ‖ ciphertext ‖ tag, no associated data, under the 32-byte item.
    const QByteArray key = m_files.read(atRestService, "key").value();
    ASSERT_EQ(key.size(), 32);
    const QByteArray box = fromBase64url(QStringView(first).sliced(10)).value();
    ASSERT_EQ(box.size(), 12 + 43 + 16);
    const auto plain = Aead::open(Aead::Cipher::aes256gcm, key, box.first(12), {}, box.sliced(12));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, token.toUtf8());

    // Still opens after a restart: the key is read back, not made anew.
    restart();
    EXPECT_EQ(AtRest::open(first), token);
}

TEST_F(DeviceKeysTest, SealLeavesEmptyAndSealedTokensAlone)
{
    EXPECT_EQ(AtRest::sealForDisk(QString()).value(), QString());
    const QString sealed = AtRest::sealForDisk(token).value();
    EXPECT_EQ(AtRest::sealForDisk(sealed).value(), sealed);
    // A text without the prefix was stored plain.
    EXPECT_EQ(AtRest::open(token), token);
    EXPECT_EQ(AtRest::open(QString()), QString());
    const QString unicode = QStringLiteral("tökén ✓");
    EXPECT_EQ(AtRest::open(AtRest::sealForDisk(unicode).value()), unicode);
}

TEST_F(DeviceKeysTest, DamagedSealedTokensDoNotOpen)
{
    const QString sealed = AtRest::sealForDisk(token).value();
    QString changed = sealed;
    changed[60] = changed[60] == u'A' ? u'B' : u'A';
    const QStringList damaged{
        changed,
        sealed.left(sealed.size() - 1),
        QStringLiteral("sealed:v1:"),
        QStringLiteral("sealed:v1:AAAA"),
        sealed + QStringLiteral("=="),
        QStringLiteral("sealed:v1:!!!notbase64!!!"),
    };
    for (const QString& text : damaged)
        EXPECT_FALSE(AtRest::open(text)) << text.toStdString();

    // A box that authenticates but holds no UTF-8.
    const QByteArray key = m_files.read(atRestService, "key").value();
    const QByteArray nonce(12, '\1');
    const QByteArray box = nonce + Aead::seal(Aead::Cipher::aes256gcm, key, nonce, {}, QByteArray("\xff\xfe")).value();
    EXPECT_FALSE(AtRest::open("sealed:v1:" + base64url(box)));
}

// A locked keyring refuses every poll the same way: the absence is logged
// once, again when the keyring says something else, and again by a new
// process.
TEST_F(DeviceKeysTest, AnIdentityRefusedTheSameWayIsLoggedOnce)
{
    const QStringList locked{"ERROR output: identity: the keyring did not hand over the sign key (4)",
                             "ERROR output: identity: the keyring did not hand over the seal key (4)",
                             "ERROR output: identity: none (keyring: locked)"};
    m_keyring.refuseReads(Status::denied);
    m_keyring.setPlace(Keyring::Place::locked);
    {
        test::LogCapture log;
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_FALSE(Identity::current());
        EXPECT_EQ(log.entries(), locked);
    }
    {
        test::LogCapture log;
        m_keyring.refuseReads(Status::unavailable);
        EXPECT_FALSE(Identity::current());
        EXPECT_EQ(log.entries().size(), 3) << "a new answer is logged";
    }
    restart();
    m_keyring.refuseReads(Status::denied);
    test::LogCapture log;
    EXPECT_FALSE(Identity::current());
    EXPECT_EQ(log.entries(), locked);
}

TEST_F(DeviceKeysTest, WithoutAKeyTokensStayPlain)
{
    m_keyring.refuseAdds();
    test::LogCapture log;
    EXPECT_EQ(AtRest::sealForDisk(token), token);
    EXPECT_EQ(AtRest::sealForDisk(token).value(), token);
    EXPECT_TRUE(log.contains("at rest: the keyring refused the key — tokens stay as they are"));
    EXPECT_FALSE(AtRest::open("sealed:v1:" + base64url(QByteArray(40, 'x'))));
    EXPECT_EQ(log.entries().count("ERROR output: at rest: the keyring refused the key — tokens stay as they are"), 3);
}

// A keyring that may hold the key but cannot hand it over now (locked, a read
// refused, no answer in time, or an add of a new key without an answer) is no
// reason to write a token plain: there is nothing to write until it answers,
// and then the token is sealed under the key it held all along.
TEST_F(DeviceKeysTest, NoTokenIsWrittenPlainWhileTheKeyringCannotSayWhetherItHoldsTheKey)
{
    const QByteArray key = AtRest::key().value();
    for (const Status status : {Status::unavailable, Status::denied, Status::failed}) {
        SCOPED_TRACE(int(status));
        restart(); // a new process: nothing cached
        m_keyring.refuseReads(status);
        test::LogCapture log;
        EXPECT_EQ(AtRest::sealForDisk(token), std::nullopt);
        EXPECT_EQ(log.entries(),
                  QStringList{QString("ERROR output: at rest: the keyring could not say whether it holds the key (%1)")
                                  .arg(int(status))});
        m_keyring.allow();
    }
    restart();
    const auto sealed = AtRest::sealForDisk(token);
    ASSERT_TRUE(sealed && sealed->startsWith("sealed:v1:"));
    EXPECT_EQ(m_files.read(atRestService, "key").value(), key);
    EXPECT_EQ(AtRest::open(*sealed), token);

    // An empty keyring whose add of the new key got no answer: the write
    // may still land, so the key may exist a moment later.
    QTemporaryDir empty;
    FileKeyring emptyFiles(empty.path());
    test::RefusingKeyring unanswered(emptyFiles);
    unanswered.refuseAdds({}, Status::unavailable);
    DeviceKeys::shared().restart(unanswered);
    EXPECT_EQ(AtRest::sealForDisk(token), std::nullopt);
    restart();
}

// Those who read without the keys hear once when a key is had again after
// the keyring could not say whether it holds it (locked): later, on their
// own thread, never inside the call that had it. A keyring that refused
// outright, or keys at hand all along, tell nobody anything.
TEST_F(DeviceKeysTest, KeysHadAgainAfterALockAreToldOnceLater)
{
    ASSERT_TRUE(AtRest::key());
    QObject listener;
    int told = 0;
    DeviceKeys::shared().onKeysBack(&listener, [&] { ++told; });
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };

    restart();
    ASSERT_TRUE(Identity::current());
    settle();
    EXPECT_EQ(told, 0) << "nothing was out of reach";

    restart();
    m_keyring.refuseReads();
    m_keyring.refuseAdds();
    EXPECT_FALSE(AtRest::key());
    EXPECT_FALSE(Identity::current());
    EXPECT_TRUE(DeviceKeys::shared().outOfReach());
    m_keyring.allow();
    test::LogCapture log;
    ASSERT_TRUE(Identity::current());
    EXPECT_EQ(told, 0) << "not inside the call";
    settle();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(DeviceKeys::shared().outOfReach());
    ASSERT_TRUE(AtRest::key());
    settle();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(log.contains("keyring: the keys are in reach again — what was read without them is read again"));

    // A refusal is an answer: nothing may open later.
    QTemporaryDir empty;
    FileKeyring emptyFiles(empty.path());
    test::RefusingKeyring refusing(emptyFiles);
    refusing.refuseAdds();
    DeviceKeys::shared().restart(refusing);
    EXPECT_FALSE(AtRest::key());
    EXPECT_FALSE(DeviceKeys::shared().outOfReach());
    restart();
}

TEST_F(DeviceKeysTest, AnAtRestItemOfTheWrongLengthIsNotUsed)
{
    ASSERT_EQ(m_files.add(atRestService, "key", QByteArray(16, 'k')), Status::success);
    test::LogCapture log;
    EXPECT_FALSE(AtRest::key());
    EXPECT_EQ(AtRest::sealForDisk(token).value(), token);
    EXPECT_TRUE(log.contains("at rest: the keyring refused the key — tokens stay as they are"));
    EXPECT_EQ(m_files.read(atRestService, "key").value(), QByteArray(16, 'k'));
}

TEST_F(DeviceKeysTest, TokensSealedUnderAnotherKeyDoNotOpen)
{
    const QString sealed = AtRest::sealForDisk(token).value();
    QTemporaryDir other;
    FileKeyring otherFiles(other.path());
    DeviceKeys::shared().restart(otherFiles);
    EXPECT_FALSE(AtRest::open(sealed));
}

} // namespace
