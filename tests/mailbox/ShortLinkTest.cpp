// Short links: reading their parts, and making and resolving them through
// the test server with a real invite.
#include "MailboxFixture.h"

#include "core/BuildInfo.h"
#include "exchange/Aead.h"
#include "foundation/CanonicalJson.h"
#include "foundation/Encodings.h"
#include "mailbox/ShortLink.h"
#include "support/ScopedEnv.h"

namespace tolvan {
namespace {

using Behaviour = test::MailboxServer::Behaviour;

const QByteArray sixteen = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QString key22 = base64url(sixteen);

TEST(ShortLinkParts, WhatIsAShortLink)
{
    ASSERT_EQ(key22.size(), 22);
    const QString link = "https://x.example/i/AbCd_-12#" + key22;
    const struct {
        QString text;
        bool isLink;
    } cases[] = {
        {link, true},
        {"  " + link + " \n", true},
        {"\n" + link, true},
        {"/i/AbCd_-12#" + key22, true},                // what comes before "/i/" is not checked
        {"see: " + link, true},
        {"https://x.example/i/AbCd_-1#" + key22, false}, // id of 7
        {"https://x.example/i/AbCd_-123#" + key22, false},
        {"https://x.example/i/AbCd_-12#" + key22.left(21), false},
        {"https://x.example/i/AbCd_-12#" + key22 + "A", false},
        {link + "?x", false},
        {link + QChar(0x200F), false}, // a direction mark after the key
        {link + QChar(0), false},
        {"https://x.example/i#" + QString(200, u'A'), false}, // the long link
        {"https://x.example/i/AbCd+-12#" + key22, false},
        {QString(100'000, u'/') + link.mid(17), true},
        {QString(100'000, u'A'), false},
    };
    for (const auto& c : cases) {
        const auto parts = ShortLink::parts(c.text);
        EXPECT_EQ(parts.has_value(), c.isLink) << c.text.left(80).toStdString();
        if (parts && c.isLink) {
            EXPECT_EQ(parts->id, "AbCd_-12");
            EXPECT_EQ(parts->key, sixteen);
        }
    }
}

TEST(InviteLinkBase, TheConfiguredWebAddressElseTheMailboxsHost)
{
    const struct {
        const char* configured;
        const char* mailbox;
        const char* base;
    } cases[] = {
        {"https://tolvan.example", "https://mailbox.example/v1", "https://tolvan.example"},
        {"https://tolvan.example//", "", "https://tolvan.example"},
        {"", "https://mailbox.example/v1", "https://mailbox.example"},
        {"", "http://127.0.0.1:8123/v1/", "http://127.0.0.1:8123"},
        {"", "https://user:secret@mailbox.example:8443/v1?x=1#y", "https://mailbox.example:8443"},
        {"", "http://[::1]:8080/v1", "http://[::1]:8080"},
        {"", "", ""},
        {"", "/v1", ""},
        {"", "mailbox.example/v1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mailbox::Config::webBase(QString::fromUtf8(c.configured), QUrl(QString::fromUtf8(c.mailbox))),
                  QString::fromUtf8(c.base))
            << c.configured << " | " << c.mailbox;
}

class ShortLinkTest : public test::MailboxTest {
protected:
    void SetUp() override
    {
        MailboxTest::SetUp();
        syncedInvite();
    }

    std::optional<Invite> resolve(const QString& text) { return await(ShortLink::resolve(text)); }
    // Stores `blob` under a test's own id, as the service would hold it.
    QString stored(const QString& id, const QByteArray& blob)
    {
        m_server.addLink(id, base64url(blob).toLatin1());
        return "https://x.example/i/" + id + "#" + key22;
    }

};

TEST_F(ShortLinkTest, MadeLinksResolveToTheInviteAndKeepTheKeyHere)
{
    const std::optional<QString> link = await(ShortLink::make(m_invite));
    ASSERT_TRUE(link);
    const auto parts = ShortLink::parts(*link);
    ASSERT_TRUE(parts);
    EXPECT_EQ(*link, "https://x.example/i/" + parts->id + "#" + base64url(parts->key));

    const QByteArray json = canonicalJSON(m_invite.toJson()).value();
    const std::optional<QByteArray> blob = fromBase64url(QString::fromLatin1(m_server.links().value(parts->id)));
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->size(), 12 + json.size() + 16);
    EXPECT_EQ(Aead::openBox(Aead::Cipher::aes128gcm, parts->key, *blob), json);
    const QString keyText = base64url(parts->key);
    for (const auto& logged : m_server.log()) {
        EXPECT_FALSE(logged.body.contains(keyText.toLatin1()));
        EXPECT_FALSE(logged.path.contains(keyText));
    }

    EXPECT_EQ(resolve(*link), m_invite);
    EXPECT_EQ(resolve("  " + *link + "\n"), m_invite);
    // A different key for the same id opens nothing.
    EXPECT_EQ(resolve("https://x.example/i/" + parts->id + "#" + key22), std::nullopt);

    // Revoked and synced: the service drops the link with the token.
    m_store->revoke(m_invite.token);
    ASSERT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
    EXPECT_EQ(resolve(*link), std::nullopt);
}

TEST_F(ShortLinkTest, UnderTheEnvironmentsMailboxAddressALinkNamesAHost)
{
    // As the built program runs under a test's server: the address from the
    // environment, the web address the build has (none in a plain build).
    Mailbox::Config config;
    {
        const test::ScopedEnv address("TOLVAN_MAILBOX_URL", m_server.baseUrl().toString().toUtf8());
        config = Mailbox::Config::standard();
    }
    config.clock = &m_clock;
    config.invites = [this]() -> InviteStore& { return *m_store; };
    config.supportFile = [this](const QString& path) { return m_dir.path() + "/Support/" + path; };
    Mailbox::configure(config);
    const QString base = BuildInfo::webAddress().isEmpty()
                             ? QStringLiteral("http://127.0.0.1:%1").arg(m_server.port())
                             : BuildInfo::webAddress();
    EXPECT_EQ(Mailbox::config().webAddress, base);

    const std::optional<QString> link = await(ShortLink::make(m_invite));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->startsWith(base + "/i/")) << link->toStdString();
    EXPECT_EQ(resolve(*link), m_invite);
}

TEST_F(ShortLinkTest, BlobsThatDoNotResolve)
{
    const QByteArray json = canonicalJSON(m_invite.toJson()).value();
    QByteArray renamed = json;
    const qsizetype name = renamed.indexOf("\"name\":\"") + 8;
    renamed[name] = char(renamed[name] ^ 1); // still valid text, no longer signed
    const QByteArray nonce(12, 'n');
    const auto seal = [&](const QByteArray& bytes) {
        return Aead::sealBox(Aead::Cipher::aes128gcm, sixteen, nonce, bytes).value();
    };
    ASSERT_TRUE(resolve(stored("goodgood", seal(json))));

    EXPECT_FALSE(resolve("https://x.example/i/unknown1#" + key22)); // 404
    EXPECT_FALSE(resolve(stored("renamed1", seal(renamed))));
    EXPECT_FALSE(resolve(stored("garbage1", seal("{not an invite"))));
    EXPECT_FALSE(resolve(stored("shortbox", seal(json).left(27))));
    EXPECT_FALSE(resolve(stored("emptybox", QByteArray())));
    m_server.addLink("notb64ur", "a+b/c");
    EXPECT_FALSE(resolve("https://x.example/i/notb64ur#" + key22));
    m_server.addLink("hugeblob", QByteArray(26 * 1024 * 1024, 'A'));
    EXPECT_FALSE(resolve("https://x.example/i/hugeblob#" + key22));
}

TEST_F(ShortLinkTest, AServiceIdThatMakesNoLinkGivesNone)
{
    for (const QByteArray id : {"short", "ninechars", "AbCd+-12", "AbCd_-12#x", "", "../links"}) {
        m_server.clearOverrides();
        m_server.on("POST", "/inboxes/.*/links", Behaviour::answer(201, R"({"id":")" + id + R"("})"));
        EXPECT_EQ(await(ShortLink::make(m_invite)), std::nullopt) << id.toStdString();
    }
    m_server.clearOverrides();
    m_server.on("POST", "/inboxes/.*/links", Behaviour::error(503, "busy"));
    EXPECT_EQ(await(ShortLink::make(m_invite)), std::nullopt);
}

} // namespace
} // namespace tolvan
