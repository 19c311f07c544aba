#include "StoreTestSupport.h"
#include "support/ManualClock.h"
#include "core/Preferences.h"
#include "exchange/AtRest.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "foundation/CanonicalJson.h"
#include "foundation/Encodings.h"
#include "foundation/UtcDate.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QSettings>

#include <chrono>

using namespace tolvan;
using namespace std::chrono_literals;
using tolvan::test::LogCapture;

namespace {

const QString rfcKey = QStringLiteral("11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo"); // RFC 8032 test 1
const QString otherKey = base64url(QByteArray(32, 'k'));

class InviteStoreTest : public test::StoreTest {
protected:
    void SetUp() override
    {
        test::StoreTest::SetUp();
        m_preferences.setReviewerName("Anna");
    }
    QString file() const { return path("Invites.json"); }
    std::unique_ptr<InviteStore> open() { return std::make_unique<InviteStore>(file(), m_clock, &m_preferences); }
    // A link's payload read back by the reviewer's side.
    static std::optional<Invite> readBack(const Invite& invite)
    {
        return Invite::parse("https://tolvan.example/i#" + base64url(*canonicalJSON(invite.toJson())));
    }
    static QJsonObject made(const QString& token, const QDateTime& created, bool registered = false)
    {
        return QJsonObject{{"token", token},
                           {"label", "L"},
                           {"createdAt", UtcDate::format(created)},
                           {"expiresAt", UtcDate::format(created.addSecs(InviteStore::lifetimeSeconds))},
                           {"revoked", false},
                           {"registered", registered}};
    }
    static QJsonObject file(const QJsonArray& invites, const QString& inbox = QStringLiteral("AAECAwQFBgcICQoLDA0ODw"))
    {
        return QJsonObject{{"inbox", inbox}, {"inboxRegistered", true}, {"invites", invites}};
    }

    test::ManualClock m_clock;
    Preferences m_preferences{path("Tolvan.conf")};
};

TEST_F(InviteStoreTest, FirstLaunchMakesAnInboxIdAndWritesNothing)
{
    auto store = open();
    EXPECT_EQ(store->file().inbox.size(), 22);
    EXPECT_EQ(fromBase64url(store->file().inbox)->size(), 16);
    EXPECT_FALSE(store->file().inboxRegistered);
    EXPECT_TRUE(store->file().invites.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(InviteStoreTest, MakesASignedInviteThatReadsBack)
{
    auto store = open();
    int changed = 0;
    QObject::connect(store.get(), &InviteStore::changed, [&] { ++changed; });
    LogCapture log;
    const auto invite = store->make(std::nullopt, std::nullopt);
    ASSERT_TRUE(invite) << InviteStore::message(invite.error()).toStdString();
    EXPECT_EQ(readBack(*invite), *invite);

    const auto identity = Identity::current();
    EXPECT_EQ(invite->name, "Anna");
    EXPECT_EQ(invite->label, "No project");
    EXPECT_EQ(invite->inbox, store->file().inbox);
    EXPECT_EQ(invite->token.size(), 43);
    EXPECT_EQ(invite->signKey, base64url(identity->sign.publicKey()));
    EXPECT_EQ(invite->sealKey, base64url(identity->seal.publicKey()));
    EXPECT_EQ(invite->agent, "claudeCode");
    EXPECT_EQ(invite->preset, "claude-full");
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(log.contains("invite made for no project · 1 in all"));

    const InviteStore::Made& entry = store->file().invites.at(0);
    EXPECT_EQ(entry.token, invite->token);
    EXPECT_EQ(entry.createdAt, m_clock.now());
    EXPECT_EQ(entry.createdAt.secsTo(entry.expiresAt), 2'592'000);
    EXPECT_FALSE(entry.project || entry.revoked || entry.registered || entry.forKnown);

    const QJsonObject saved = json(file()).value("invites").toArray().at(0).toObject();
    EXPECT_TRUE(saved.value("token").toString().startsWith("sealed:v1:"));
    EXPECT_FALSE(saved.contains("project"));
    EXPECT_FALSE(saved.contains("forKnown"));
    EXPECT_EQ(saved.value("createdAt").toString(), "2025-03-14T09:00:00Z");
    EXPECT_EQ(saved.value("expiresAt").toString(), "2025-04-13T09:00:00Z");
    EXPECT_EQ(modeOf(file()), 0600u);

    // A restart has the same state, tokens plain in memory.
    EXPECT_EQ(open()->file(), store->file());
}

TEST_F(InviteStoreTest, InvitesInARowHaveTheirOwnTokens)
{
    auto store = open();
    LogCapture log;
    const auto first = store->make(path("shop"), std::nullopt);
    m_clock.advance(5s);
    const auto second = store->make(path("shop"), std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->token, second->token);
    ASSERT_EQ(store->file().invites.size(), 2);
    EXPECT_EQ(store->file().invites.at(1).token, second->token);
    EXPECT_EQ(store->file().invites.at(1).project, path("shop"));
    EXPECT_TRUE(log.contains("invite made for a project · 2 in all"));
}

TEST_F(InviteStoreTest, TypedLabelsAreCutAndRememberedPerProject)
{
    auto store = open();
    const QString project = path("projects/shop");
    EXPECT_EQ(store->label(std::nullopt), "No project");
    EXPECT_EQ(store->label(project), "shop");
    EXPECT_EQ(store->label(project + "/"), "shop");

    EXPECT_EQ(store->make(project, QStringLiteral("   "))->label, "shop");
    const QString typed = QString(70, u'x');
    EXPECT_EQ(store->make(project, "  " + typed + "\n")->label, QString(60, u'x'));
    EXPECT_EQ(store->label(project), QString(60, u'x'));
    // A blank label uses the remembered one and leaves it as it is.
    EXPECT_EQ(store->make(project, QString())->label, QString(60, u'x'));
    EXPECT_EQ(store->label(project), QString(60, u'x'));
    EXPECT_EQ(store->label(path("projects/other")), "other");
    // A label typed with no project is not remembered anywhere.
    EXPECT_EQ(store->make(std::nullopt, "Loose")->label, "Loose");
    EXPECT_EQ(store->label(std::nullopt), "No project");

    // One JSON object in one setting, beside the others.
    const QSettings settings(m_preferences.fileName(), QSettings::IniFormat);
    const QJsonObject labels = QJsonDocument::fromJson(settings.value("inviteLabels").toString().toUtf8()).object();
    EXPECT_EQ(labels, (QJsonObject{{project, QString(60, u'x')}}));
}

TEST_F(InviteStoreTest, InvitesStayReadableWhateverTheMakersTextsHold)
{
    auto store = open();
    // A folder name of 100 characters becomes a 60-character default label.
    const auto longFolder = store->make(path(QString(100, u'f')), std::nullopt);
    ASSERT_TRUE(longFolder);
    EXPECT_EQ(longFolder->label, QString(60, u'f'));
    EXPECT_TRUE(readBack(*longFolder));
    EXPECT_EQ(store->file().invites.last().label, QString(60, u'f'));

    // A zero-width space in the name is dropped, a long name is cut to 80.
    m_preferences.setReviewerName(QStringLiteral("An\u200Bna"));
    const auto hidden = store->make(std::nullopt, QStringLiteral("Shop\u202E"));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->name, "Anna");
    EXPECT_EQ(hidden->label, "Shop");
    EXPECT_TRUE(readBack(*hidden));
    m_preferences.setReviewerName(QString(90, u'n'));
    EXPECT_EQ(store->make(std::nullopt, std::nullopt)->name, QString(80, u'n'));

    // A preset id the reader would refuse is left out.
    m_preferences.setPresetID(QString(60, u'p'));
    const auto longPreset = store->make(std::nullopt, std::nullopt);
    ASSERT_TRUE(longPreset);
    EXPECT_FALSE(longPreset->preset);
    EXPECT_TRUE(readBack(*longPreset));
    EXPECT_EQ(longPreset->budget().preset.id, "claude-economy");

    // An unknown agent is sent as claudeCode.
    m_preferences.setAgentRaw("someday");
    EXPECT_EQ(store->make(std::nullopt, std::nullopt)->agent, "claudeCode");
}

TEST_F(InviteStoreTest, AnInviteForAKnownReviewerIsBoundFromTheStart)
{
    auto store = open();
    const auto known = store->make(path("shop"), std::nullopt, InviteStore::Reviewer{rfcKey, "Bob"});
    const auto someoneNew = store->make(path("shop"), std::nullopt);
    ASSERT_TRUE(known && someoneNew);
    const InviteStore::Made& bound = store->file().invites.at(0);
    EXPECT_TRUE(bound.forKnown);
    EXPECT_EQ(bound.reviewerName, "Bob");
    EXPECT_EQ(bound.senderKey, rfcKey);
    EXPECT_EQ(bound.senderFingerprint, "21FE 31DF A154 A261 626B");
    const QJsonArray saved = json(file()).value("invites").toArray();
    EXPECT_EQ(saved.at(0).toObject().value("forKnown"), QJsonValue(true));
    EXPECT_FALSE(saved.at(1).toObject().contains("forKnown"));

    m_clock.advance(std::chrono::seconds(InviteStore::lifetimeSeconds + 1));
    const QList<InviteStore::Made> live = store->live();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.first().token, known->token);
}

TEST_F(InviteStoreTest, WithoutKeysNothingIsMade)
{
    m_keyring.refuseAdds();
    auto store = open();
    const auto invite = store->make(path("shop"), "Typed");
    ASSERT_FALSE(invite);
    EXPECT_EQ(invite.error(), InviteStore::InviteError::noKeys);
    EXPECT_EQ(InviteStore::message(invite.error()), "Tolvan could not make its keys: the keyring refused.");
    EXPECT_TRUE(store->file().invites.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(InviteStoreTest, AnInviteThatCannotBeSavedIsNotMade)
{
    // The store's folder replaced by a plain file: the save fails for real,
    // even for root.
    const QString folder = path("support");
    auto store = std::make_unique<InviteStore>(folder + "/Invites.json", m_clock, &m_preferences);
    const auto first = store->make(std::nullopt, "First");
    ASSERT_TRUE(first);
    const InviteStore::File saved = store->file();
    ASSERT_TRUE(QDir().rename(folder, path("support-away")));
    write(folder, "not a folder");

    int changed = 0;
    QObject::connect(store.get(), &InviteStore::changed, [&] { ++changed; });
    LogCapture log;
    const auto lost = store->make(path("shop"), "Second");
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error(), InviteStore::InviteError::notSaved);
    EXPECT_EQ(InviteStore::message(lost.error()), "Tolvan could not save the invite, so it was not made.");
    EXPECT_EQ(store->file(), saved) << "memory holds what the file holds";
    EXPECT_EQ(changed, 0);
    const QStringList entries = log.entries();
    ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries[0].startsWith("ERROR output: Invites.json not saved: ")) << entries[0].toStdString();
    EXPECT_EQ(entries[1], "ERROR output: invites: the new invite was not saved — not made");

    // Once the file can be written again the next invite is made and kept.
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(path("support-away"), folder));
    const auto second = store->make(path("shop"), "Second");
    ASSERT_TRUE(second);
    EXPECT_EQ(changed, 1);
    const auto restarted = std::make_unique<InviteStore>(folder + "/Invites.json", m_clock, &m_preferences);
    ASSERT_EQ(restarted->file().invites.size(), 2);
    EXPECT_EQ(restarted->file().invites.at(0).token, first->token);
    EXPECT_EQ(restarted->file().invites.at(1).token, second->token);
}

TEST_F(InviteStoreTest, RemoveDeletesOnlyWhatTheServiceDoesNotHoldButAlwaysSaves)
{
    auto store = open();
    store->remove("no such token");
    EXPECT_TRUE(QFileInfo::exists(file()));

    const QString registered = store->make(std::nullopt, std::nullopt)->token;
    const QString waiting = store->make(std::nullopt, std::nullopt)->token;
    store->setRegistered(registered, true);
    store->remove(registered);
    store->remove(waiting);
    ASSERT_EQ(store->file().invites.size(), 1);
    EXPECT_EQ(store->file().invites.first().token, registered);
    EXPECT_EQ(open()->file(), store->file());
}

TEST_F(InviteStoreTest, BindKeepsTheFirstSendersKey)
{
    auto store = open();
    const QString token = store->make(std::nullopt, std::nullopt)->token;
    store->bind(token, "Bob", "AAAA BBBB CCCC DDDD EEEE", rfcKey);
    store->bind(token, "Robert", "FFFF FFFF FFFF FFFF FFFF", otherKey);
    const auto entry = store->invite(token);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->reviewerName, "Robert");
    EXPECT_EQ(entry->senderFingerprint, "AAAA BBBB CCCC DDDD EEEE");
    EXPECT_EQ(entry->senderKey, rfcKey);

    const QByteArray before = contents(file());
    store->bind("unknown", "X", "F", std::nullopt);
    EXPECT_EQ(contents(file()), before);
    EXPECT_FALSE(store->invite("unknown"));
}

TEST_F(InviteStoreTest, LiveLeavesOutWhatNoLongerWorks)
{
    auto store = open();
    const auto token = [&] { return store->make(std::nullopt, std::nullopt)->token; };
    const QString revoked = token(), expired = token(), refused = token(), refusedButHeld = token(),
                  boundOld = token(), fresh = token();
    store->revoke(revoked);
    store->setRefused(refused, "inviteLimit");
    store->setRefused(refusedButHeld, "inviteLimit");
    store->setRegistered(refusedButHeld, true);
    store->bind(boundOld, "Bob", "F", rfcKey);

    // Everything is 30 days old now; `fresh` is remade a second later.
    m_clock.advance(std::chrono::seconds(InviteStore::lifetimeSeconds));
    const QString later = token();
    QStringList live;
    for (const auto& made : store->live())
        live << made.token;
    // An invite whose expiry is exactly now is no longer live.
    EXPECT_EQ(live, (QStringList{boundOld, later}));

    m_clock.advance(-1s);
    live.clear();
    for (const auto& made : store->live())
        live << made.token;
    EXPECT_EQ(live, (QStringList{expired, refusedButHeld, boundOld, fresh, later}));
}

TEST_F(InviteStoreTest, ReviewersAreNamedAfterTheirNewestLiveInvite)
{
    const QDateTime t = m_clock.now();
    QJsonObject annaOld = made("t1", t.addSecs(-20));
    annaOld.insert("senderKey", otherKey);
    annaOld.insert("senderFingerprint", "F1");
    annaOld.insert("reviewerName", "Old name");
    QJsonObject anna = made("t2", t.addSecs(-10));
    anna.insert("senderKey", otherKey);
    anna.insert("senderFingerprint", "F1");
    anna.insert("reviewerName", "anna");
    QJsonObject bob = made("t3", t.addSecs(-30));
    bob.insert("senderKey", rfcKey);
    bob.insert("senderFingerprint", "F2");
    bob.insert("reviewerName", "Bob");
    QJsonObject nameless = made("t4", t.addSecs(-5));
    nameless.insert("senderKey", base64url(QByteArray(32, 'n')));
    nameless.insert("senderFingerprint", "F3");
    QJsonObject revoked = made("t5", t.addSecs(-1));
    revoked.insert("senderKey", base64url(QByteArray(32, 'r')));
    revoked.insert("senderFingerprint", "F4");
    revoked.insert("revoked", true);
    QJsonObject boundWithoutKey = made("t6", t);
    boundWithoutKey.insert("senderFingerprint", "F5");
    // Stored in another order than made: reviewers go by the dates.
    write(file(), QJsonDocument(file({anna, annaOld, bob, nameless, revoked, boundWithoutKey})).toJson());

    auto store = open();
    const QList<InviteStore::Reviewer> people = store->reviewers();
    ASSERT_EQ(people.size(), 3);
    QStringList names;
    for (const auto& person : people)
        names << person.name;
    EXPECT_TRUE(names.contains("?"));
    EXPECT_LT(names.indexOf("anna"), names.indexOf("Bob"));
    EXPECT_EQ(people.at(names.indexOf("anna")).key, otherKey);
    EXPECT_EQ(people.at(names.indexOf("Bob")).key, rfcKey);
}

TEST_F(InviteStoreTest, SetPersonNamesEveryInviteOfTheSamePerson)
{
    auto store = open();
    const QString first = store->make(std::nullopt, std::nullopt)->token;
    const QString second = store->make(std::nullopt, std::nullopt)->token;
    const QString unbound = store->make(std::nullopt, std::nullopt)->token;
    store->bind(first, "Bob", "F", rfcKey);
    store->bind(second, "Bob", "F", rfcKey);

    LogCapture log;
    store->setPerson(first, "  Robert the reviewer " + QString(60, u'!'), ReviewerRole::designer);
    const QString alias = ("Robert the reviewer " + QString(60, u'!')).left(60);
    EXPECT_EQ(store->invite(first)->alias, alias);
    EXPECT_EQ(store->invite(second)->alias, alias);
    EXPECT_EQ(store->invite(second)->role, "designer");
    EXPECT_FALSE(store->invite(unbound)->alias);

    store->setPerson(second, QStringLiteral("  "), std::nullopt);
    EXPECT_FALSE(store->invite(first)->alias);
    EXPECT_FALSE(store->invite(first)->role);
    EXPECT_FALSE(store->invite(second)->role);
    EXPECT_EQ(log.entries(), (QStringList{"INFO output: reviewer named by the maker · role designer",
                                          "INFO output: reviewer named by the maker · role none"}));

    // An unbound invite takes them alone.
    store->setPerson(unbound, "Zed", ReviewerRole::client);
    EXPECT_EQ(store->invite(unbound)->alias, "Zed");
    EXPECT_FALSE(store->invite(first)->alias);
}

TEST_F(InviteStoreTest, ChangesThatChangeNothingWriteNothing)
{
    auto store = open();
    const QString token = store->make(std::nullopt, std::nullopt)->token;
    store->setRefused(token, "inviteLimit");
    // Every save seals the tokens anew, so an unchanged file was not written.
    QByteArray before = contents(file());
    LogCapture log;
    store->setRefused(token, "inviteLimit");
    store->revoke("unknown");
    store->setPerson("unknown", "A", std::nullopt);
    store->setRegistered("unknown", true);
    EXPECT_EQ(contents(file()), before);
    EXPECT_TRUE(log.entries().isEmpty());

    store->setRefused(token, std::nullopt);
    EXPECT_FALSE(store->invite(token)->refused);
    EXPECT_NE(contents(file()), before);
    before = contents(file());
    store->setRegistered(token, false); // saved even when already so
    EXPECT_NE(contents(file()), before);

    store->markInboxKnown();
    EXPECT_TRUE(store->file().inboxRegistered);
    before = contents(file());
    store->markInboxKnown();
    EXPECT_EQ(contents(file()), before);

    store->setRegistered(token, true);
    store->forgetRegistrations();
    EXPECT_FALSE(store->file().inboxRegistered);
    EXPECT_FALSE(store->invite(token)->registered);
    EXPECT_EQ(open()->file(), store->file());
}

TEST_F(InviteStoreTest, ServerFingerprintIsFourteenCharactersOfTheBoundKey)
{
    InviteStore::Made made;
    EXPECT_FALSE(made.serverFingerprint());
    made.senderKey = "not base64url!";
    EXPECT_FALSE(made.serverFingerprint());
    made.senderKey = rfcKey;
    EXPECT_EQ(made.serverFingerprint(), "If4x36FUomFiaw");
}

TEST_F(InviteStoreTest, PlainTokensAreSealedAtLoad)
{
    const QDateTime t = m_clock.now();
    write(file(), QJsonDocument(file({made("plain-one", t), made("plain-two", t)})).toJson());
    auto store = open();
    EXPECT_EQ(store->file().invites.at(1).token, "plain-two");
    EXPECT_EQ(store->file().inbox, "AAECAwQFBgcICQoLDA0ODw");
    const QJsonArray saved = json(file()).value("invites").toArray();
    for (const QJsonValue& entry : saved)
        EXPECT_TRUE(entry.toObject().value("token").toString().startsWith("sealed:v1:"));
    const QByteArray sealed = contents(file());
    EXPECT_EQ(open()->file(), store->file());
    EXPECT_EQ(contents(file()), sealed);
}

TEST_F(InviteStoreTest, InvitesThatCannotBeReadOrOpenedAreKeptAside)
{
    const QDateTime t = m_clock.now();
    QJsonObject damaged = made(AtRest::sealForDisk("sealed-one").value(), t);
    QString token = damaged.value("token").toString();
    token[40] = token[40] == u'A' ? u'B' : u'A';
    damaged.insert("token", token);
    QJsonObject noRevoked = made(AtRest::sealForDisk("no-revoked").value(), t);
    noRevoked.remove("revoked");
    const QJsonObject good = made(AtRest::sealForDisk("good").value(), t);
    write(file(), QJsonDocument(file({damaged, good, noRevoked})).toJson());

    LogCapture log;
    auto store = open();
    ASSERT_EQ(store->file().invites.size(), 1);
    EXPECT_EQ(store->file().invites.first().token, "good");
    // The inbox id stays: a new one would orphan every invite.
    EXPECT_EQ(store->file().inbox, "AAECAwQFBgcICQoLDA0ODw");
    EXPECT_TRUE(store->file().inboxRegistered);
    EXPECT_EQ(log.entries(), (QStringList{"ERROR output: invites: a token could not be opened — kept aside",
                                          "ERROR output: invites: an invite could not be read — kept aside"}));

    store->make(std::nullopt, std::nullopt);
    const QJsonArray saved = json(file()).value("invites").toArray();
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved.at(2).toObject(), damaged);
    EXPECT_EQ(saved.at(3).toObject(), noRevoked);
    // Held aside from every list, also after a restart.
    auto again = open();
    EXPECT_EQ(again->file().invites.size(), 2);
    EXPECT_EQ(again->live().size(), 2);
}

TEST_F(InviteStoreTest, AnUnusableFileIsMovedAsideAndAValidInboxKept)
{
    const QString aside = file() + ".unreadable-" + m_clock.now().toLocalTime().toString("yyyyMMdd-HHmmss");

    const QByteArray wrongType = QJsonDocument(QJsonObject{{"inbox", "AAECAwQFBgcICQoLDA0ODw"}, {"invites", "x"}}).toJson();
    write(file(), wrongType);
    auto kept = open();
    EXPECT_EQ(kept->file().inbox, "AAECAwQFBgcICQoLDA0ODw");
    EXPECT_EQ(contents(aside), wrongType);
    EXPECT_FALSE(QFileInfo::exists(file()));
    QFile::remove(aside);

    const QByteArray truncated = wrongType.left(20);
    write(file(), truncated);
    LogCapture log;
    auto fresh = open();
    EXPECT_NE(fresh->file().inbox, "AAECAwQFBgcICQoLDA0ODw");
    EXPECT_EQ(fresh->file().inbox.size(), 22);
    EXPECT_EQ(contents(aside), truncated);
    EXPECT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries().first().startsWith("ERROR output: Invites.json unreadable (not JSON"));

    // An inbox id that is not one is replaced; the invites still load.
    write(file(), QJsonDocument(file({made("t", m_clock.now())}, "short")).toJson());
    auto replaced = open();
    EXPECT_EQ(replaced->file().inbox.size(), 22);
    EXPECT_FALSE(replaced->file().inboxRegistered);
    EXPECT_EQ(replaced->file().invites.size(), 1);
}

TEST(ReviewerRole, RawValuesTitlesAndOrder)
{
    QStringList raw;
    for (const ReviewerRole role : allReviewerRoles)
        raw << toString(role);
    EXPECT_EQ(raw, (QStringList{"client", "tester", "designer", "productManager", "user", "developer", "other"}));
    EXPECT_EQ(title(ReviewerRole::productManager), "Product manager");
    EXPECT_EQ(title(ReviewerRole::client), "Client");
    EXPECT_EQ(fromString<ReviewerRole>(u"developer"), ReviewerRole::developer);
    EXPECT_FALSE(fromString<ReviewerRole>(u"Developer"));
    EXPECT_FALSE(fromString<ReviewerRole>(u""));
}

} // namespace

namespace {

// The keyring of a fresh login: locked, every read and add denied, until
// the user unlocks it and a later read gets through. What the store kept
// aside for want of the at-rest key joins the invites in the order of
// making, and a package's token is found again.
TEST_F(InviteStoreTest, InvitesBehindALockedKeyringComeBackOnceItOpens)
{
    std::optional<Invite> first, second;
    {
        const auto store = open();
        const auto shop = store->make("/work/shop", QStringLiteral("shop"));
        m_clock.advance(60s);
        const auto blog = store->make(std::nullopt, QStringLiteral("blog"));
        ASSERT_TRUE(shop && blog);
        first = *shop;
        second = *blog;
    }
    const QByteArray onDisk = contents(file());
    DeviceKeys::shared().restart(m_keyring); // a new process
    m_keyring.refuseReads();
    m_keyring.refuseAdds();
    const auto store = open();
    EXPECT_TRUE(store->live().isEmpty());
    EXPECT_FALSE(store->invite(first->token));
    int changes = 0;
    QObject::connect(store.get(), &InviteStore::changed, [&] { ++changes; });

    m_keyring.allow();
    LogCapture log;
    ASSERT_TRUE(AtRest::key()); // any call that gets through
    ASSERT_TRUE(test::waitUntil([&] { return store->live().size() == 2; }, 2000)) << log.entries().join('\n').toStdString();
    EXPECT_EQ(store->live().at(0).token, first->token);
    EXPECT_EQ(store->live().at(1).token, second->token);
    EXPECT_EQ(store->live().at(0).project, QStringLiteral("/work/shop"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(log.entries().contains("INFO output: invites: 2 kept aside opened now that the keyring hands over its key"));
    // The file holds the same two invites, sealed, once; nothing is lost.
    const QJsonArray invites = json(file()).value("invites").toArray();
    ASSERT_EQ(invites.size(), 2) << contents(file()).toStdString() << onDisk.toStdString();
    for (const QJsonValue& each : invites)
        EXPECT_TRUE(each.toObject().value("token").toString().startsWith("sealed:v1:"));
}

} // namespace
