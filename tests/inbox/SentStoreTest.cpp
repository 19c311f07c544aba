// The reviewer's sent items over a real Sent.json, with the maker's replies
// posted to and fetched from the mailbox test server on loopback. The maker
// and the reviewer are this one computer: its invite is in the maker's
// invite store and in the reviewer's recipients.
#include "inbox/SentStore.h"

#include "core/InboxCounts.h"
#include "exchange/RecipientStore.h"
#include "foundation/Encodings.h"
#include "foundation/JsonNode.h"
#include "inbox/Reply.h"
#include "mailbox/MailboxFixture.h"
#include "core/SupportFiles.h"
#include "support/LogCapture.h"
#include "support/RefusingKeyring.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace tolvan {
namespace {

using Sent = SentStore::Sent;
using News = SentStore::News;
using Behaviour = test::MailboxServer::Behaviour;
using test::LogCapture;

// The line a reply that is not applied logs; the first test counts it behind its "ERROR output: "
// prefix.
const QString dropped = QStringLiteral("review: a reply was dropped (not for this computer, or not signed by the maker)");

class SentStoreTest : public test::MailboxTest {
protected:
    // The base fixture sets up the mailbox first. Then the first invite is synced with the server
    // and added to the reviewer's recipients, so replies posted under its token reach a recipient
    // the store knows.
    void SetUp() override
    {
        MailboxTest::SetUp();
        syncedInvite();
        m_recipients = std::make_unique<RecipientStore>(m_dir.path() + "/Recipients.json", m_clock);
        m_recipients->add(m_invite);
        m_path = m_dir.path() + "/Review/Sent.json";
        // Clearing the server's log here keeps the fixture's own requests out of every count a
        // test makes.
        m_server.clearLog();
    }

    std::unique_ptr<SentStore> makeStore()
    {
        auto store = std::make_unique<SentStore>(m_path, *m_recipients, m_clock, m_counts);
        // Each call of onNews is one batch. So m_news.size() counts the runs that reported
        // something, and m_news[i] holds that run's news in order.
        store->onNews = [this](const QList<News>& news) { m_news.append(news); };
        return store;
    }

    Sent item(const QString& id, EditState state = EditState::sent, const QString& recipient = {}) const
    {
        // Sent a day before the test clock, with updatedAt equal to sentAt, so a later change
        // shows as updatedAt moving to now.
        const QDateTime sentAt = m_clock.now().addDays(-1);
        // An empty recipient means the first invite's id; the other fields are fixed so that whole
        // items can be compared with ==.
        return Sent{.id = id,
                    .recipient = recipient.isEmpty() ? m_invite.id() : recipient,
                    .maker = "Ann",
                    .label = "Shop",
                    .title = "Button colour",
                    .images = 2,
                    .sentAt = sentAt,
                    .state = state,
                    .note = std::nullopt,
                    .folder = std::nullopt,
                    .replyAt = std::nullopt,
                    .updatedAt = sentAt};
    }

    // A reply of the maker (or of `signer`) posted for the holder of the
    // token (the first invite's when none is given).
    void reply(const QString& package, const QString& state, qint64 at,
               const std::optional<QString>& note = std::nullopt, const std::optional<Identity>& signer = {},
               const QString& token = {})
    {
        const Reply reply{.v = 1, .package = package, .state = state, .note = note, .at = at, .sig = std::nullopt};
        // Maker and reviewer are this one computer, so the reply is sealed to its own agreement
        // key and, unless a signer is given, signed with its own signing key.
        const Identity own = *Identity::current();
        const auto sealed = reply.sealed(own.seal.publicKey(), signer.value_or(own));
        ASSERT_TRUE(sealed);
        post(*sealed, token);
    }
    void post(const QByteArray& body, const QString& token = {})
    {
        // Posted under the first invite's token when none is given, which puts it among that
        // invite's replies on the server.
        ASSERT_TRUE(await(Mailbox::postReply(body, token.isEmpty() ? m_invite.token : token)));
    }

    // The requests whose path below "/v1" matches the pattern entirely.
    qsizetype count(const QByteArray& method, const QString& pattern) const
    {
        // Anchored, the pattern must cover the whole path after "/v1": "/inboxes/X/replies"
        // matches the listing only, and "/inboxes/X/replies/.+" matches the deletes only.
        const QRegularExpression path(QRegularExpression::anchoredPattern("/v1" + pattern));
        return std::count_if(m_server.log().cbegin(), m_server.log().cend(), [&](const auto& logged) {
            return logged.method == method && path.match(logged.path).hasMatch();
        });
    }
    QString repliesPath() const { return "/inboxes/" + m_invite.inbox + "/replies"; }

    QList<Sent> fetch(SentStore& store) { return await(store.fetchReplies()); }

    QString m_path;
    std::unique_ptr<RecipientStore> m_recipients;
    InboxCounts m_counts;
    QList<QList<News>> m_news;
};

TEST_F(SentStoreTest, RepliesAreAppliedInTheServiceOrderAndAllDeleted)
{
    auto store = makeStore();
    store->append(item("pkg-a"));
    store->append(item("pkg-b"));
    const Identity stranger{*SigningKey::generate(), *AgreementKey::generate()};

    // There are seven posts for two items. Two apply to pkg-a in order: received, then done at the
    // same at. The other five are refused: the garbage and the four noted beside them.
    reply("pkg-a", "received", 5);
    post("not a reply at all");
    reply("pkg-a", "done", 5, QString(600, u'é'));
    reply("pkg-a", "working", 4);              // older than the last applied
    reply("pkg-b", "returned", 6);             // the reviewer's own state
    reply("pkg-b", "accepted", 6, {}, stranger); // another signer
    reply("pkg-c", "accepted", 6);             // no such item
    m_server.clearLog();

    LogCapture log;
    // The run returns the items a reply made done, here pkg-a once; pkg-b stays exactly as item()
    // made it.
    const QList<Sent> done = fetch(*store);

    ASSERT_EQ(done.size(), 1);
    const Sent& a = store->items()[0];
    EXPECT_EQ(done[0], a);
    EXPECT_EQ(a.state, EditState::done);
    // The 600-character note comes back cut to its first 500 characters.
    EXPECT_EQ(a.note, QString(500, u'é'));
    EXPECT_EQ(a.replyAt, 5);
    EXPECT_EQ(a.updatedAt, m_clock.now());
    EXPECT_EQ(store->items()[1], item("pkg-b"));

    ASSERT_EQ(m_news.size(), 1);
    ASSERT_EQ(m_news[0].size(), 2);
    EXPECT_EQ(m_news[0][0].state, EditState::received);
    EXPECT_EQ(m_news[0][0].item.state, EditState::received);
    // One run gives one batch: the received step carries the item as it was then, and the done
    // step carries the item as stored.
    EXPECT_EQ(m_news[0][1], (News{a, EditState::done}));
    // The five posts not applied give five dropped lines, including the garbage and the stranger's
    // signature.
    EXPECT_EQ(log.entries().count("ERROR output: " + dropped), 5);
    EXPECT_EQ(m_counts.sentDone(), 1);

    // One listing, then every reply deleted, handled or not.
    EXPECT_EQ(count("GET", repliesPath()), 1);
    // Seven deletes for seven posts: refused replies are deleted too, so they are not listed
    // again.
    EXPECT_EQ(count("DELETE", repliesPath() + "/.+"), 7);
    EXPECT_TRUE(m_server.replies().isEmpty());
    // A second store over the same file reads what the first holds, so the run saved its changes.
    EXPECT_EQ(SentStore(m_path, *m_recipients, m_clock, m_counts).items(), store->items());
}

TEST_F(SentStoreTest, WhichRepliesChangeAnItem)
{
    // Each case gives the item's state and replyAt before, the reply's state and at, and whether
    // it applies. By these rows, a first reply needs an at of 0 or more, and a later one an at not
    // older than replyAt. A done is refused after confirmed. On a sent item, the states sent,
    // returned and confirmed are refused, as are unknown or differently cased ones.
    const struct {
        const char* name;
        EditState state;
        std::optional<qint64> replyAt;
        QString replyState;
        qint64 at;
        bool applied;
    } cases[] = {
        {"a first reply at 0", EditState::sent, std::nullopt, "working", 0, true},
        {"a first reply before 1970", EditState::sent, std::nullopt, "working", -1, false},
        {"an equal at", EditState::working, 7, "done", 7, true},
        {"an older at", EditState::working, 7, "done", 6, false},
        {"working after returned", EditState::returned, 3, "working", 4, true},
        {"declined, its maker still asked", EditState::declined, std::nullopt, "accepted", 1, true},
        {"anything after confirmed", EditState::confirmed, std::nullopt, "done", 9, false},
        {"state sent", EditState::sent, std::nullopt, "sent", 1, false},
        {"state returned", EditState::sent, std::nullopt, "returned", 1, false},
        {"state confirmed", EditState::sent, std::nullopt, "confirmed", 1, false},
        {"state bogus", EditState::sent, std::nullopt, "bogus", 1, false},
        {"state Done", EditState::sent, std::nullopt, "Done", 1, false},
    };
    auto store = makeStore();
    int index = 0;
    // Each case gets its own item, with ids "0", "1" and so on, a note to clear and one reply; all
    // of them are fetched in a single run.
    for (const auto& c : cases) {
        Sent each = item(QString::number(index++), c.state);
        each.replyAt = c.replyAt;
        each.note = "old note";
        store->append(each);
        reply(each.id, c.replyState, c.at);
    }
    fetch(*store);

    index = 0;
    for (const auto& c : cases) {
        const Sent& after = store->items()[index++];
        if (c.applied) {
            EXPECT_EQ(toString(after.state), c.replyState) << c.name;
            EXPECT_EQ(after.replyAt, c.at) << c.name;
            EXPECT_EQ(after.note, std::nullopt) << c.name << ": a reply without a note clears it";
        } else {
            EXPECT_EQ(after.state, c.state) << c.name;
            EXPECT_EQ(after.replyAt, c.replyAt) << c.name;
            EXPECT_EQ(after.note, "old note") << c.name;
        }
    }
    // Applied or not, every reply was deleted.
    EXPECT_TRUE(m_server.replies().isEmpty());
}

TEST_F(SentStoreTest, EqualRepliesApplyTwiceAndAreReportedTwice)
{
    auto store = makeStore();
    store->append(item("pkg"));
    reply("pkg", "done", 5, QString("Made it blue"));
    reply("pkg", "done", 5, QString("Made it blue"));
    // Two equal replies both apply: done lists the item twice, and the one batch carries two news
    // entries.
    const QList<Sent> done = fetch(*store);
    EXPECT_EQ(done.size(), 2);
    ASSERT_EQ(m_news.size(), 1);
    EXPECT_EQ(m_news[0].size(), 2);

    // A later done comes again; an empty listing reports nothing.
    reply("pkg", "done", 8);
    EXPECT_EQ(fetch(*store).size(), 1);
    EXPECT_EQ(store->items()[0].note, std::nullopt);
    EXPECT_EQ(m_news.size(), 2);
    // A run that applies nothing does not call onNews, so the batch count stays at 2.
    EXPECT_TRUE(fetch(*store).isEmpty());
    EXPECT_EQ(m_news.size(), 2);
}

TEST_F(SentStoreTest, RunsStartedTogetherApplyEachReplyOnce)
{
    // The poll's run, My edits opening and its "Check now", all at once.
    auto store = makeStore();
    store->append(item("pkg"));
    reply("pkg", "done", 5, QString("Made it blue"));
    m_server.clearLog();
    const QFuture<QList<Sent>> poll = store->fetchReplies();
    const QFuture<QList<Sent>> opened = store->fetchReplies();
    const QFuture<QList<Sent>> check = store->fetchReplies();
    ASSERT_EQ(await(poll).size(), 1);
    EXPECT_EQ(await(opened).size(), 1) << "the done item of the run it waited for";
    EXPECT_EQ(await(check).size(), 1);

    ASSERT_EQ(m_news.size(), 1) << "the news are told once";
    EXPECT_EQ(m_news[0].size(), 1);
    EXPECT_EQ(m_counts.sentDone(), 1);
    // Two runs one after the other: the second lists what the first left.
    EXPECT_EQ(count("GET", repliesPath()), 2);
    EXPECT_EQ(count("DELETE", repliesPath() + "/.+"), 1);
    // The log reads GET, DELETE, GET: the second listing starts only after the first run deleted
    // its reply, so the reply is applied, counted and reported once.
    ASSERT_EQ(m_server.log().size(), 3);
    EXPECT_EQ(m_server.log()[1].method, "DELETE");
    EXPECT_EQ(m_server.log()[2].method, "GET");
}

TEST_F(SentStoreTest, OnlyMakersOfWaitingItemsAreAsked)
{
    // A second invite of the maker, synced to the server and added to the recipients, gives a
    // second token to ask.
    const auto second = m_store->make(std::nullopt, QStringLiteral("Second"));
    ASSERT_TRUE(second);
    ASSERT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
    m_recipients->add(*second);
    m_server.clearLog();
    const QString path = repliesPath();
    // Collects the X-Tolvan-Token header of each listing request since the last call, then clears
    // the log so the next call sees only new requests.
    const auto askedTokens = [&] {
        QStringList tokens;
        for (const auto& request : m_server.requests("GET", path))
            tokens.append(QString::fromLatin1(request.header("X-Tolvan-Token")));
        m_server.clearLog();
        return tokens;
    };

    auto store = makeStore();
    // Empty: nobody asked, an empty list saved.
    EXPECT_TRUE(fetch(*store).isEmpty());
    EXPECT_TRUE(askedTokens().isEmpty());
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds an empty JSON array rather than being left absent.
    EXPECT_EQ(JsonNode::parse(file.readAll())->toValue(), QJsonValue(QJsonArray()));

    // A confirmed item and a declined one: neither maker is asked, as the empty token list below
    // shows.
    store->append(item("a", EditState::confirmed));
    store->append(item("b", EditState::declined, second->id()));
    fetch(*store);
    EXPECT_TRUE(askedTokens().isEmpty());

    // A returned item waits, so its maker, the second invite, is asked; the first is still not.
    store->append(item("c", EditState::returned, second->id()));
    fetch(*store);
    EXPECT_EQ(askedTokens(), QStringList{second->token});

    // A maker that cannot be asked is skipped; the others still are, and
    // the run still saves and reports.
    store->append(item("d", EditState::sent));
    reply("c", "working", 1, std::nullopt, std::nullopt, second->token);
    reply("d", "working", 1, std::nullopt, std::nullopt, second->token); // d went to the first maker
    m_server.clearLog();
    // The first listing of the run fails once with 500. The file is removed first, so its return
    // shows that the run saved anyway.
    m_server.on("GET", path, Behaviour::error(500, "internal"), test::MailboxServer::Times::once);
    QFile::remove(m_path);
    fetch(*store);
    EXPECT_EQ(askedTokens(), (QStringList{m_invite.token, second->token}));
    EXPECT_TRUE(QFileInfo::exists(m_path));
    ASSERT_EQ(m_news.size(), 1);
    ASSERT_EQ(m_news[0].size(), 1);
    EXPECT_EQ(m_news[0][0].item.id, "c");
    // d's reply arrived under the second token while d went to the first maker, so it is not
    // applied and d stays sent.
    EXPECT_EQ(store->items()[3].state, EditState::sent);
}

TEST_F(SentStoreTest, NoMailboxOrNoIdentityTouchesNothing)
{
    auto store = makeStore();
    store->append(item("a"));
    QFile::remove(m_path);

    // A service URL that is no URL: the run returns nothing without a request.
    configure(QUrl("not-a-service"));
    EXPECT_TRUE(fetch(*store).isEmpty());
    configure(m_server.baseUrl());
    // A keyring that refuses reads and adds leaves no identity to open replies with, and the run
    // again returns nothing.
    test::RefusingKeyring refusing{m_files};
    refusing.refuseReads();
    refusing.refuseAdds();
    DeviceKeys::shared().restart(refusing);
    EXPECT_TRUE(fetch(*store).isEmpty());
    DeviceKeys::shared().restart(m_files);

    // Neither run reached the server or wrote the file removed above.
    EXPECT_TRUE(m_server.log().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_path));
}

TEST_F(SentStoreTest, ListingsOfManyRepliesOrOneTwice)
{
    auto store = makeStore();
    store->append(item("pkg"));
    const Identity own = *Identity::current();
    const QString path = repliesPath();
    // The base64url of a sealed working reply for pkg at the given at, as it would appear in a
    // listing's body field.
    const auto body = [&](qint64 at) {
        const Reply reply{.v = 1, .package = "pkg", .state = "working", .note = std::nullopt, .at = at, .sig = std::nullopt};
        return base64url(*reply.sealed(own.seal.publicKey(), own)).toLatin1();
    };

    // One reply listed twice: handled and deleted once.
    const QByteArray entry = R"({"id":"r1","body":")" + body(1) + R"("})";
    m_server.on("GET", path, Behaviour::answer(200, "[" + entry + "," + entry + "]", {{"Content-Type", "application/json"}}),
                test::MailboxServer::Times::once);
    fetch(*store);
    ASSERT_EQ(m_news.size(), 1);
    EXPECT_EQ(m_news[0].size(), 1);
    // The duplicate gives one news entry and one delete of r1.
    EXPECT_EQ(count("DELETE", path + "/r1"), 1);

    // A thousand, each applied and deleted in one run reported once.
    QByteArray list = "[";
    // Ids m0 to m999 carry at values 10 to 1009, so the last one applied sets replyAt to 1009.
    for (int i = 0; i < 1000; ++i)
        list += (i ? "," : "") + QByteArray(R"({"id":"m)") + QByteArray::number(i) + R"(","body":")" + body(10 + i) + "\"}";
    list += "]";
    m_server.on("GET", path, Behaviour::answer(200, list, {{"Content-Type", "application/json"}}),
                test::MailboxServer::Times::once);
    // Signing times step a second per request; the clock stands still here.
    m_server.on("DELETE", path + "/m[0-9]+", Behaviour::answer(200, "{}"));
    m_server.clearLog();
    awaitChain(store->fetchReplies());
    ASSERT_EQ(m_news.size(), 2);
    // All thousand news come in one batch, the second batch of the test.
    EXPECT_EQ(m_news[1].size(), 1000);
    EXPECT_EQ(store->items()[0].replyAt, 1009);
    EXPECT_EQ(count("DELETE", path + "/m[0-9]+"), 1000);
}

TEST_F(SentStoreTest, SetChangesTheFirstItemOfAnIdOnly)
{
    auto store = makeStore();
    // An empty store waits on nothing, and set on an unknown id writes no file.
    EXPECT_FALSE(store->waiting());
    store->set("pkg", EditState::confirmed);
    EXPECT_FALSE(QFileInfo::exists(m_path));

    const Sent second = item("pkg", EditState::sent);
    // Two items share the id: a declined one first, then a sent one, which makes the store wait.
    store->append(item("pkg", EditState::declined));
    store->append(second);
    EXPECT_TRUE(store->waiting());
    m_clock.advance(std::chrono::minutes(5));
    store->set("pkg", EditState::done);
    EXPECT_EQ(store->items()[0].state, EditState::done);
    EXPECT_EQ(store->items()[0].updatedAt, m_clock.now());
    EXPECT_EQ(store->items()[1], second);
    // Turning the first item to done raises sentDone to 1; turning it to confirmed lowers it back
    // to 0.
    EXPECT_EQ(m_counts.sentDone(), 1);
    store->set("pkg", EditState::confirmed);
    EXPECT_EQ(m_counts.sentDone(), 0);
    // The store still waits because of the second item, which set never touched.
    EXPECT_TRUE(store->waiting());
    // An unknown id changes nothing, and a reread store matches this one.
    store->set("other", EditState::done);
    EXPECT_EQ(SentStore(m_path, *m_recipients, m_clock, m_counts).items(), store->items());

    const QFileInfo file(m_path);
    // The file is readable by neither group nor others.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(SentStoreTest, FileFormAndWhatCannotBeRead)
{
    auto store = makeStore();
    Sent full = item("pkg");
    full.state = EditState::done;
    full.note = "Made it blue";
    full.folder = "2025-03-13 Shop";
    full.replyAt = 1'741'942'000;
    // full has every optional field set, and bare has none.
    store->append(full);
    store->append(item("bare"));
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray written = JsonNode::parse(file.readAll())->toValue().toArray();
    file.close();
    EXPECT_EQ(written[0].toObject(),
              (QJsonObject{{"id", "pkg"},
                           {"recipient", m_invite.id()},
                           {"maker", "Ann"},
                           {"label", "Shop"},
                           {"title", "Button colour"},
                           {"images", 2},
                           {"sentAt", "2025-03-13T09:00:00Z"},
                           {"state", "done"},
                           {"note", "Made it blue"},
                           {"folder", "2025-03-13 Shop"},
                           {"replyAt", 1'741'942'000},
                           {"updatedAt", "2025-03-13T09:00:00Z"}}));
    // An absent note is left out of the file, not written as null.
    EXPECT_FALSE(written[1].toObject().contains("note"));
    // sentDone counts the appended done item.
    EXPECT_EQ(m_counts.sentDone(), 1);

    // An item without a title, one of an unknown state: kept aside and
    // written back after the others.
    QJsonObject untitled = written[1].toObject();
    untitled.remove("title");
    QJsonObject unknown = written[1].toObject();
    unknown["state"] = "lost";
    const QJsonArray mixed{untitled, written[0], unknown};
    // An item without a title and one with the unknown state "lost" come before and after full.
    ASSERT_TRUE(save(mixed, m_path));
    auto reloaded = makeStore();
    ASSERT_EQ(reloaded->items().size(), 1);
    EXPECT_EQ(reloaded->items()[0], full);
    reloaded->set("pkg", EditState::confirmed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rewritten = JsonNode::parse(file.readAll())->toValue().toArray();
    file.close();
    ASSERT_EQ(rewritten.size(), 3);
    // After the next save they follow full, in their old order and unchanged.
    EXPECT_EQ(rewritten[1], QJsonValue(untitled));
    EXPECT_EQ(rewritten[2], QJsonValue(unknown));

    // A torn file and a file that is no list: moved aside, never saved over.
    const struct {
        const char* name;
        QByteArray bytes;
    } unusable[] = {
        {"torn", R"([{"id":"pkg","recipient":"0123)"},
        {"an object", R"({"items":[]})"},
    };
    for (const auto& c : unusable) {
        // Each case starts from a fresh Review folder that holds only the bad bytes.
        QDir(m_dir.path() + "/Review").removeRecursively();
        QDir().mkpath(m_dir.path() + "/Review");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        auto torn = makeStore();
        // The store starts empty; the append that follows writes a new file.
        EXPECT_TRUE(torn->items().isEmpty()) << c.name;
        torn->append(item("new"));
        // The bad file was moved to one Sent.json.unreadable-* name with its bytes intact, and the
        // new file reads back as the store holds it.
        const QStringList aside = QDir(m_dir.path() + "/Review").entryList({"Sent.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1) << c.name;
        QFile kept(m_dir.path() + "/Review/" + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes) << c.name;
        EXPECT_EQ(SentStore(m_path, *m_recipients, m_clock, m_counts).items(), torn->items()) << c.name;
    }
}

} // namespace
} // namespace tolvan
