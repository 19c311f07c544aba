#include "StoreTestSupport.h"
#include "support/ManualClock.h"
#include "exchange/AtRest.h"
#include "exchange/RecipientStore.h"
#include "exchange/SigningKey.h"
#include "foundation/Encodings.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QJsonArray>

using namespace tolvan;
using tolvan::test::LogCapture;

namespace {

const SigningKey& makerKey()
{
    static const SigningKey key = *SigningKey::generate();
    return key;
}

// A signed invite whose token (and so id) follows from `n`.
Invite invite(int n, const QString& name = QStringLiteral("Maker"))
{
    Invite invite;
    invite.name = name;
    invite.label = QStringLiteral("Project %1").arg(n);
    invite.inbox = base64url(QByteArray(16, char(n)));
    invite.token = base64url(QByteArray(32, char('a' + n)));
    invite.sealKey = base64url(QByteArray(32, 's'));
    invite.signKey = base64url(makerKey().publicKey());
    invite.agent = QStringLiteral("codex");
    return *invite.signedBy(makerKey());
}

QStringList ids(const QList<Invite>& invites)
{
    QStringList result;
    for (const Invite& i : invites)
        result << i.id();
    return result;
}

class RecipientStoreTest : public test::StoreTest {
protected:
    QString file() const { return path("Review/Recipients.json"); }
    // The file as a store writes it: tokens sealed unless told otherwise.
    void writeStore(const QList<Invite>& recipients, const std::optional<QString>& current, bool seal = true)
    {
        QJsonArray list;
        for (Invite i : recipients) {
            if (seal)
                i.token = AtRest::sealForDisk(i.token).value();
            list.append(i.toJson());
        }
        QJsonObject object{{"recipients", list}};
        if (current)
            object.insert("current", *current);
        write(file(), QJsonDocument(object).toJson());
    }

    test::ManualClock m_clock;
};

TEST_F(RecipientStoreTest, FirstLaunchIsEmptyAndWritesNothing)
{
    RecipientStore store(file(), m_clock);
    EXPECT_TRUE(store.recipients().isEmpty());
    EXPECT_FALSE(store.current());
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(RecipientStoreTest, AddingReplacesTheSameIdAndMakesItCurrent)
{
    RecipientStore store(file(), m_clock);
    int changed = 0;
    QObject::connect(&store, &RecipientStore::changed, [&] { ++changed; });
    LogCapture log;
    const Invite a = invite(1), b = invite(2);
    Invite newerA = invite(1, "Maker renamed");
    store.add(a);
    store.add(b);
    store.add(newerA);

    EXPECT_EQ(ids(store.recipients()), (QStringList{b.id(), a.id()}));
    EXPECT_EQ(store.recipients().last().name, "Maker renamed");
    EXPECT_EQ(store.current(), newerA);
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(log.entries(), (QStringList{"INFO output: recipient added · 1 in all",
                                          "INFO output: recipient added · 2 in all",
                                          "INFO output: recipient added · 2 in all"}));

    // On disk every token is sealed; the file is private.
    const QJsonObject saved = json(file());
    EXPECT_EQ(saved.value("current").toString(), a.id());
    for (const QJsonValue& entry : saved.value("recipients").toArray()) {
        const QString token = entry.toObject().value("token").toString();
        EXPECT_TRUE(token.startsWith("sealed:v1:"));
        EXPECT_EQ(token.size(), 105);
    }
    EXPECT_EQ(modeOf(file()), 0600u);

    // A restart reads the same list, tokens plain again.
    RecipientStore again(file(), m_clock);
    EXPECT_EQ(again.recipients(), store.recipients());
    EXPECT_EQ(again.current(), newerA);
}

TEST_F(RecipientStoreTest, RemovingTheCurrentRecipientMovesCurrentToTheFirst)
{
    const Invite a = invite(1), b = invite(2), c = invite(3);
    RecipientStore store(file(), m_clock);
    store.add(a);
    store.add(b);
    store.add(c);
    ASSERT_EQ(store.current(), c);

    store.remove(c);
    EXPECT_EQ(store.current(), a);
    EXPECT_EQ(json(file()).value("current").toString(), a.id());

    store.add(c);
    store.remove(b); // not current: current stays
    EXPECT_EQ(store.current(), c);

    store.remove(a);
    store.remove(c);
    EXPECT_FALSE(store.current());
    EXPECT_FALSE(json(file()).contains("current"));
    EXPECT_TRUE(json(file()).value("recipients").toArray().isEmpty());
}

TEST_F(RecipientStoreTest, SelectStoresAnyIdAndReadingCurrentWritesNothing)
{
    const Invite a = invite(1), b = invite(2);
    writeStore({a, b}, QStringLiteral("0000000000000000"));
    const QByteArray before = contents(file());

    RecipientStore store(file(), m_clock);
    EXPECT_EQ(store.current(), a); // an unknown id falls back to the first
    EXPECT_EQ(contents(file()), before);

    store.select(b);
    EXPECT_EQ(store.current(), b);
    store.select(invite(9)); // not in the list: still stored, current falls back
    EXPECT_EQ(json(file()).value("current").toString(), invite(9).id());
    EXPECT_EQ(store.current(), a);
}

TEST_F(RecipientStoreTest, PlainTokensAreSealedAtLoadAndASealedFileIsLeftAlone)
{
    writeStore({invite(1), invite(2)}, std::nullopt, /*seal=*/false);
    RecipientStore plain(file(), m_clock);
    EXPECT_EQ(plain.recipients().first().token, invite(1).token);
    const QByteArray sealed = contents(file());
    EXPECT_EQ(json(file()).value("recipients").toArray().at(1).toObject().value("token").toString().left(10),
              "sealed:v1:");

    RecipientStore again(file(), m_clock);
    EXPECT_EQ(again.recipients().size(), 2);
    EXPECT_EQ(contents(file()), sealed);
}

TEST_F(RecipientStoreTest, WithoutTheAtRestKeyTokensAreWrittenPlainAndSealedLater)
{
    m_keyring.refuseAdds();
    {
        RecipientStore store(file(), m_clock);
        store.add(invite(1));
    }
    EXPECT_EQ(json(file()).value("recipients").toArray().at(0).toObject().value("token").toString(),
              invite(1).token);

    m_keyring.allow();
    DeviceKeys::shared().restart(m_keyring);
    RecipientStore store(file(), m_clock);
    EXPECT_TRUE(json(file()).value("recipients").toArray().at(0).toObject().value("token").toString().startsWith(
        "sealed:v1:"));
    EXPECT_EQ(store.recipients().first().token, invite(1).token);
}

// A keyring that holds the at-rest key but cannot hand it over now: no token
// is written plain beside the sealed ones; the file stays as it was until
// the keyring answers again.
TEST_F(RecipientStoreTest, ABusyKeyringWritesNoTokenPlain)
{
    writeStore({invite(1)}, invite(1).id());
    const QByteArray before = contents(file());
    DeviceKeys::shared().restart(m_keyring); // a new process: nothing cached
    m_keyring.refuseReads(Keyring::Status::unavailable);
    {
        RecipientStore store(file(), m_clock);
        store.add(invite(2));
    }
    EXPECT_EQ(contents(file()), before);
    EXPECT_FALSE(contents(file()).contains(invite(2).token.toUtf8()));

    m_keyring.allow();
    RecipientStore store(file(), m_clock);
    store.add(invite(2));
    const QJsonArray onDisk = json(file()).value("recipients").toArray();
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_TRUE(onDisk.at(1).toObject().value("token").toString().startsWith("sealed:v1:"));
}

TEST_F(RecipientStoreTest, AnEntryWhoseTokenDoesNotOpenIsKeptAsideUnchanged)
{
    const Invite a = invite(1), b = invite(2), c = invite(3);
    writeStore({a, b}, b.id());
    QJsonObject onDisk = json(file());
    QJsonArray list = onDisk.value("recipients").toArray();
    QJsonObject damaged = list.at(1).toObject();
    QString token = damaged.value("token").toString();
    token[50] = token[50] == u'A' ? u'B' : u'A';
    damaged.insert("token", token);
    list.replace(1, damaged);
    onDisk.insert("recipients", list);
    write(file(), QJsonDocument(onDisk).toJson());

    LogCapture log;
    RecipientStore store(file(), m_clock);
    EXPECT_EQ(ids(store.recipients()), QStringList{a.id()});
    EXPECT_EQ(store.current(), a); // the current one is not in the list
    EXPECT_EQ(log.entries(), QStringList{"ERROR output: recipients: a token could not be opened — kept aside"});

    store.add(c);
    const QJsonArray saved = json(file()).value("recipients").toArray();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved.at(2).toObject(), damaged);
    // It stays out of the list after a restart too, and still in the file.
    RecipientStore again(file(), m_clock);
    EXPECT_EQ(ids(again.recipients()), (QStringList{a.id(), c.id()}));
    again.remove(a);
    EXPECT_EQ(json(file()).value("recipients").toArray().last().toObject(), damaged);
}

TEST_F(RecipientStoreTest, UnreadableEntriesAreKeptAndTheRestLoads)
{
    const Invite a = invite(1);
    QJsonObject noSignKey = invite(2).toJson();
    noSignKey.remove("signKey");
    const QJsonArray list{a.toJson(), noSignKey, 42, QJsonValue("text")};
    write(file(), QJsonDocument(QJsonObject{{"recipients", list}, {"current", 7}}).toJson());

    LogCapture log;
    RecipientStore store(file(), m_clock);
    EXPECT_EQ(ids(store.recipients()), QStringList{a.id()});
    EXPECT_EQ(log.entries().count("ERROR output: recipients: an entry could not be read — kept aside"), 3);

    store.add(invite(3));
    const QJsonArray saved = json(file()).value("recipients").toArray();
    ASSERT_EQ(saved.size(), 5);
    EXPECT_EQ(saved.at(2), QJsonValue(noSignKey));
    EXPECT_EQ(saved.at(3), QJsonValue(42));
    EXPECT_EQ(saved.at(4), QJsonValue("text"));
}

TEST_F(RecipientStoreTest, AFileThatIsNotTheStoresObjectIsMovedAsideFirst)
{
    QByteArray garbage(10 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) % 251);
    const QList<std::pair<const char*, QByteArray>> files{
        {"truncated", QJsonDocument(QJsonObject{{"recipients", QJsonArray{invite(1).toJson()}}}).toJson().chopped(9)},
        {"10 MB of garbage", garbage},
        {"a list", "[1, 2, 3]"},
        {"recipients of the wrong type", R"({"recipients": {"a": 1}})"},
    };
    const QString expectedAside =
        file() + ".unreadable-" + m_clock.now().toLocalTime().toString("yyyyMMdd-HHmmss");
    for (const auto& [what, bytes] : files) {
        QFile::remove(expectedAside);
        write(file(), bytes);
        LogCapture log;
        RecipientStore store(file(), m_clock);
        EXPECT_TRUE(store.recipients().isEmpty()) << what;
        EXPECT_FALSE(QFileInfo::exists(file())) << what;
        EXPECT_EQ(contents(expectedAside), bytes) << what;
        ASSERT_EQ(log.entries().size(), 1) << what;
        EXPECT_TRUE(log.entries().first().startsWith("ERROR output: Recipients.json unreadable (")) << what;
        EXPECT_TRUE(log.entries().first().endsWith("kept as " + QFileInfo(expectedAside).fileName() + ", starting anew"))
            << what;

        store.add(invite(1));
        EXPECT_EQ(json(file()).value("recipients").toArray().size(), 1) << what;
        EXPECT_EQ(contents(expectedAside), bytes) << what;
    }
}

TEST_F(RecipientStoreTest, AsideNamesNeverReplaceAnOlderOne)
{
    write(file(), "first");
    RecipientStore first(file(), m_clock);
    write(file(), "second");
    RecipientStore second(file(), m_clock);
    const QStringList aside = asideFiles(file());
    ASSERT_EQ(aside.size(), 2);
    const QString stamp = m_clock.now().toLocalTime().toString("yyyyMMdd-HHmmss");
    EXPECT_EQ(contents(path("Review/Recipients.json.unreadable-" + stamp)), "first");
    EXPECT_EQ(contents(path("Review/Recipients.json.unreadable-" + stamp + "-2")), "second");
}

} // namespace

namespace {

// A fresh login's keyring, locked: the makers added before are kept aside,
// the same link added again replaces its own copy rather than making a
// second recipient, and once the keyring opens the others come back.
TEST_F(RecipientStoreTest, BehindALockedKeyringTheSameLinkMakesNoSecondRecipient)
{
    const Invite a = invite(1), b = invite(2);
    writeStore({a, b}, b.id());
    DeviceKeys::shared().restart(m_keyring); // a new process
    m_keyring.refuseReads();
    m_keyring.refuseAdds();
    RecipientStore store(file(), m_clock);
    EXPECT_TRUE(store.recipients().isEmpty());
    EXPECT_TRUE(store.waitingForKey());

    // The link of `a` again; the keyring is unlocked at the add's prompt.
    m_keyring.allow();
    store.add(a);
    ASSERT_TRUE(test::waitUntil([&] { return store.recipients().size() == 2; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(store.recipients()), (QStringList{b.id(), a.id()}));
    EXPECT_EQ(store.current(), a);
    EXPECT_FALSE(store.waitingForKey());
    const QJsonArray onDisk = json(file()).value("recipients").toArray();
    ASSERT_EQ(onDisk.size(), 2) << contents(file()).toStdString();

    DeviceKeys::shared().restart(m_keyring);
    RecipientStore again(file(), m_clock);
    EXPECT_EQ(ids(again.recipients()), (QStringList{b.id(), a.id()}));
}

// Added while the keyring stays locked: kept in memory, written once the
// keyring opens, with the one kept aside back beside it.
TEST_F(RecipientStoreTest, AnAddTheLockedKeyringKeptFromTheFileIsWrittenOnceItOpens)
{
    const Invite a = invite(1), c = invite(3);
    writeStore({a}, a.id());
    const QByteArray before = contents(file());
    DeviceKeys::shared().restart(m_keyring);
    m_keyring.refuseReads();
    m_keyring.refuseAdds();
    RecipientStore store(file(), m_clock);
    store.add(c);
    EXPECT_EQ(contents(file()), before);

    m_keyring.allow();
    ASSERT_TRUE(AtRest::key());
    ASSERT_TRUE(test::waitUntil([&] { return store.recipients().size() == 2; }, 2000));
    EXPECT_EQ(ids(store.recipients()), (QStringList{a.id(), c.id()}));
    EXPECT_EQ(store.current(), c);
    const QJsonArray onDisk = json(file()).value("recipients").toArray();
    ASSERT_EQ(onDisk.size(), 2) << contents(file()).toStdString();
    EXPECT_TRUE(onDisk.at(1).toObject().value("token").toString().startsWith("sealed:v1:"));
}

// A file that holds one invite twice (written by a copy that lost track
// of one behind a locked keyring) is made whole when read: the last copy
// stays, where an add would have put it.
TEST_F(RecipientStoreTest, AFileWithAnInviteTwiceIsMadeWholeWhenRead)
{
    const Invite a = invite(1), b = invite(2);
    writeStore({a, b, a, a}, a.id());
    RecipientStore store(file(), m_clock);
    EXPECT_EQ(ids(store.recipients()), (QStringList{b.id(), a.id()}));
    EXPECT_EQ(store.current(), a);
    EXPECT_EQ(json(file()).value("recipients").toArray().size(), 2);
}

} // namespace
