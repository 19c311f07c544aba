// The maker's package download against the test server: packages posted
// through a real invite, handed to a scripted receiver.
#include "MailboxFixture.h"

#include "exchange/Invite.h"
#include "foundation/Encodings.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <deque>

namespace tolvan {
namespace {

using test::LogCapture;
using Behaviour = test::MailboxServer::Behaviour;
using Receipt = Mailbox::Receipt;
using Times = test::MailboxServer::Times;

// Answers each package with the next scripted receipt (a new item when the
// script has run out) and records what it was handed.
class ScriptedReceiver final : public Mailbox::PackageReceiver {
public:
    // Records each call before it looks at the script, so refused and unkept packages show up in
    // received as well; with the script used up, each package is answered as a new item, which is
    // what tests that set no script rely on.
    Receipt receive(const QByteArray& sealed, bool userFeedback) override
    {
        received.append({sealed, userFeedback});
        if (script.empty())
            return Receipt{Receipt::Kind::newItem, {}};
        // Receipts are used from the front, one for each call, so the script's order is the order
        // in which packages are handed over.
        const Receipt next = script.front();
        script.pop_front();
        return next;
    }
    // Drops the feedback flag and keeps the order, so tests can compare the result with the list
    // they posted.
    QByteArrayList bytes() const
    {
        QByteArrayList list;
        for (const auto& [sealed, feedback] : received)
            list << sealed;
        return list;
    }

    std::deque<Receipt> script;
    // Each sealed package with the userFeedback flag it came with, in the order handed over; tests
    // clear it between cases that expect an empty start.
    QList<QPair<QByteArray, bool>> received;
};

// The one feedback inbox name, set both in the developer's configuration and on the test server;
// tests search the request log for it.
const QString feedbackInbox = QStringLiteral("RkVFREJBQ0tJTkJPWF9fXw");

class PackageDownloadTest : public test::MailboxTest {
protected:
    // The base setup runs first, and the receiver is installed only after it, so every fetch in
    // the tests hands its packages to m_receiver; TearDown removes it again before the base
    // teardown, while the member still exists.
    void SetUp() override
    {
        MailboxTest::SetUp();
        syncedInvite();
        Mailbox::setReceiver(&m_receiver);
    }
    void TearDown() override
    {
        Mailbox::setReceiver(nullptr);
        MailboxTest::TearDown();
    }

    // Clearing the log after posting means that sent() later shows only the requests made by the
    // fetch under test.
    void postPackages(const QByteArrayList& packages)
    {
        for (const QByteArray& package : packages)
            ASSERT_TRUE(await(Mailbox::post(package, m_invite)));
        m_server.clearLog();
    }
    QString inbox() const { return m_store->file().inbox; }
    QString packagesPath(const QString& of) const { return "/inboxes/" + of + "/packages"; }
    QStringList waiting(const QString& of) const
    {
        QStringList bytes;
        for (const auto& package : m_server.inboxes().value(of).packages)
            bytes << QString::fromLatin1(package.bytes);
        return bytes;
    }
    // Reads the server's current list, so it must be called while the package is still waiting;
    // at() needs index to be in range.
    QString packageId(int index) const { return m_server.inboxes().value(inbox()).packages.at(index).id; }
    // mid(3) drops the first three characters of each logged path, so entries compare with
    // packagesPath's form; the mailbox's own messages show requests going to paths under /v1.
    QStringList sent() const
    {
        QStringList lines;
        for (const auto& logged : m_server.log())
            lines << QString::fromLatin1(logged.method) + " " + logged.path.mid(3);
        return lines;
    }
    // Keeps only lines containing "mailbox:", so lines from other parts of the program do not
    // break the exact comparisons.
    static QStringList mailboxLog(const LogCapture& log) { return log.entries().filter("mailbox:"); }
    // Blocks until the run's future ends and gives the number of packages it counted as taken.
    qint64 fetch() { return await(Mailbox::fetch()); }

    // This computer as the developer's; a fresh configuration restarts the
    // signing times, so the shared clock moves past the ones used.
    void asDeveloper()
    {
        Mailbox::Config config = Mailbox::config();
        // The registration test checks that this key is sent as signKey.
        config.developerKey = test::rfcPublic;
        config.feedbackInbox = feedbackInbox;
        Mailbox::configure(config);
        m_clock.advance(std::chrono::hours(1));
        m_server.setFeedbackInbox(feedbackInbox);
    }
    // Its existence stands for a registered feedback inbox: it is created empty on registration,
    // stops later POSTs, and is removed when the service answers 404 for that inbox.
    QString markerFile() const { return Mailbox::config().supportFile("Inbox/userfeedback-registered"); }

    ScriptedReceiver m_receiver;
};

// A listing that cannot be used is silent: each case makes only the listing GET, counts 0, logs
// nothing from the mailbox and hands nothing over.
TEST_F(PackageDownloadTest, ListingsThatBringNothing)
{
    const struct {
        const char* name;
        std::optional<QByteArray> listing; // none: the server's own, empty
    } cases[] = {
        {"empty", std::nullopt},
        {"an entry without tokenHash", R"([{"id":"1","bytes":3,"receivedAt":1}])"},
        {"bytes not an integer", R"([{"id":"1","bytes":"3","receivedAt":1,"tokenHash":"h"}])"},
        {"not a list", R"({"id":"1"})"},
    };
    for (const auto& c : cases) {
        // Clearing per case keeps one case's listing and requests out of the next case.
        m_server.clearOverrides();
        m_server.clearLog();
        if (c.listing)
            m_server.on("GET", packagesPath(inbox()), Behaviour::answer(200, *c.listing));
        LogCapture log;
        EXPECT_EQ(fetch(), 0) << c.name;
        EXPECT_EQ(sent(), QStringList{"GET " + packagesPath(inbox())}) << c.name;
        EXPECT_TRUE(mailboxLog(log).isEmpty()) << c.name;
    }
    EXPECT_TRUE(m_receiver.received.isEmpty());
}

TEST_F(PackageDownloadTest, RefusedPackagesAreDeletedAndNotCounted)
{
    // Script trace: "one" new, "two" refused, "three" answered by the empty script as new, so 2
    // are counted, yet all 3 are downloaded and deleted.
    postPackages({"one", "two", "three"});
    m_receiver.script = {Receipt{Receipt::Kind::newItem, {}},
                         Receipt{Receipt::Kind::refused, "These edits were already received."},
                         Receipt{Receipt::Kind::newItem, {}}};
    LogCapture log;
    EXPECT_EQ(fetch(), 2);
    EXPECT_EQ(m_receiver.bytes(), (QByteArrayList{"one", "two", "three"}));
    // The trailing slash matches the downloads only, not the listing GET.
    EXPECT_EQ(sent().filter(QRegularExpression("^GET .*/packages/")).size(), 3);
    EXPECT_EQ(sent().filter(QRegularExpression("^DELETE .*/packages/")).size(), 3);
    EXPECT_TRUE(waiting(inbox()).isEmpty());
    EXPECT_EQ(mailboxLog(log), (QStringList{
                                   "ERROR output: mailbox: a package was refused: These edits were already received.",
                                   "INFO output: mailbox: 2 package(s) fetched"}));
    // Packages from the own inbox always arrive with userFeedback false.
    for (const auto& [sealed, feedback] : m_receiver.received)
        EXPECT_FALSE(feedback);
}

// Six requests means: the first run's listing, 2 downloads and 2 deletes, then the second run's
// listing, which finds nothing and adds no log line.
TEST_F(PackageDownloadTest, RunsStartedTogetherHandEachPackageOverOnce)
{
    // The poll's run and the board's "Check now" at once: the second waits
    // for the first and lists again after it.
    postPackages({"one", "two"});
    LogCapture log;
    const QFuture<qint64> poll = Mailbox::fetch();
    const QFuture<qint64> check = Mailbox::fetch();
    EXPECT_EQ(await(poll), 2);
    EXPECT_EQ(await(check), 2) << "what the run it waited for received counts";
    EXPECT_EQ(m_receiver.bytes(), (QByteArrayList{"one", "two"}));
    const QString list = "GET " + packagesPath(inbox());
    const QStringList requests = sent();
    // Asserted so that first() and last() below never run on a list of the wrong size.
    ASSERT_EQ(requests.size(), 6) << requests.join('\n').toStdString();
    EXPECT_EQ(requests.first(), list);
    EXPECT_EQ(requests.last(), list);
    EXPECT_EQ(requests.count(list), 2);
    EXPECT_EQ(mailboxLog(log), QStringList{"INFO output: mailbox: 2 package(s) fetched"});
    EXPECT_TRUE(waiting(inbox()).isEmpty());
}

TEST_F(PackageDownloadTest, APackageNotKeptStaysForTheNextRun)
{
    postPackages({"one", "two", "three"});
    // Trace: "one" noItem is deleted but not counted, "two" notKept is neither deleted nor
    // counted, "three" (script empty) is new, so the count is 1 with 2 DELETEs and "two" left.
    m_receiver.script = {Receipt{Receipt::Kind::noItem, {}}, Receipt{Receipt::Kind::notKept, "disk full"}};
    LogCapture log;
    EXPECT_EQ(fetch(), 1);
    EXPECT_EQ(waiting(inbox()), QStringList{"two"});
    EXPECT_EQ(sent().filter("DELETE").size(), 2);
    EXPECT_EQ(mailboxLog(log), (QStringList{"ERROR output: mailbox: a package could not be kept: disk full",
                                            "INFO output: mailbox: 1 package(s) fetched"}));

    // Downloaded again; a delete that fails is silent and leaves it listed.
    m_server.on("DELETE", packagesPath(inbox()) + "/.*", Behaviour::error(500, "busy"), Times::once);
    LogCapture again;
    EXPECT_EQ(fetch(), 1);
    EXPECT_EQ(m_receiver.bytes().last(), "two");
    EXPECT_EQ(waiting(inbox()), QStringList{"two"});
    EXPECT_EQ(mailboxLog(again), QStringList{"INFO output: mailbox: 1 package(s) fetched"});
    EXPECT_EQ(fetch(), 1);
    EXPECT_TRUE(waiting(inbox()).isEmpty());
}

TEST_F(PackageDownloadTest, AFailedDownloadStopsTheRunButCountsWhatCameBefore)
{
    // Exactly one byte over the limit, the smallest answer that must be refused.
    const QByteArray overLimit(Mailbox::maxAnswerBytes + 1, 'x');
    const struct {
        const char* name;
        Behaviour behaviour;
        QString code;
    } cases[] = {
        {"503", Behaviour::error(503, "busy"), "busy"},
        {"cut short", Behaviour::cut(200, QByteArray(5000, 'c'), 1000), "offline"},
        {"over the limit", Behaviour::answer(200, overLimit), "too_big"},
    };
    for (const auto& c : cases) {
        m_server.clearOverrides();
        // Each case ends with the inbox empty after its second fetch, so indices 0 to 2 match
        // "one", "two" and "three" again.
        m_receiver.received.clear();
        postPackages({"one", "two", "three"});
        // Only the second download fails: "one" is received first, and the run stops before trying
        // "three", so the count is 1 and the log carries that case's code.
        m_server.on("GET", packagesPath(inbox()) + "/" + packageId(1), c.behaviour, Times::once);
        const QString failed = packageId(1);
        LogCapture log;
        EXPECT_EQ(fetch(), 1) << c.name;
        EXPECT_EQ(m_receiver.bytes(), QByteArrayList{"one"}) << c.name;
        EXPECT_EQ(waiting(inbox()), (QStringList{"two", "three"})) << c.name;
        EXPECT_EQ(mailboxLog(log).filter(" not downloaded "),
                  QStringList{"ERROR output: mailbox: package " + failed + " not downloaded (" + c.code
                              + "); it stays on the service for the next run"})
            << c.name;
        // The next run takes the rest.
        EXPECT_EQ(fetch(), 2) << c.name;
        EXPECT_TRUE(waiting(inbox()).isEmpty()) << c.name;
    }
}

TEST_F(PackageDownloadTest, AnEncodedDownloadNeverReachesTheReceiverAndStays)
{
    // 1 MiB payload, compressed by the gzip behaviours below.
    const QByteArray sealed(1 << 20, 's');
    const struct {
        const char* name;
        Behaviour behaviour;
    } cases[] = {
        {"a bomb", Behaviour::gzipBomb(qint64(64) << 20)},
        {"gzip cut in the middle", Behaviour::gzipCut(200, sealed)},
        {"whole gzip, not asked for", Behaviour::gzipped(200, sealed)},
    };
    // Failing on the first package stops the run before "two", so nothing is received or deleted;
    // the refused encoding is logged, and then the failure is reported with the code offline.
    for (const auto& c : cases) {
        m_server.clearOverrides();
        postPackages({"one", "two"});
        const QString first = packageId(0);
        m_server.on("GET", packagesPath(inbox()) + "/" + first, c.behaviour, Times::once);
        LogCapture log;
        EXPECT_EQ(fetch(), 0) << c.name;
        EXPECT_TRUE(m_receiver.received.isEmpty()) << c.name;
        EXPECT_EQ(waiting(inbox()), (QStringList{"one", "two"})) << c.name;
        EXPECT_TRUE(sent().filter("DELETE").isEmpty()) << c.name;
        const QStringList said = mailboxLog(log);
        ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
        EXPECT_TRUE(said[0].contains("was not taken: it came with Content-Encoding \"gzip\"")) << said[0].toStdString();
        EXPECT_EQ(said[1], "ERROR output: mailbox: package " + first
                               + " not downloaded (offline); it stays on the service for the next run");
        // The next run takes both.
        EXPECT_EQ(fetch(), 2) << c.name;
        EXPECT_EQ(m_receiver.bytes(), (QByteArrayList{"one", "two"})) << c.name;
        EXPECT_TRUE(waiting(inbox()).isEmpty()) << c.name;
        // Cleared after the second fetch so the next case's empty-receiver check holds.
        m_receiver.received.clear();
    }
}

TEST_F(PackageDownloadTest, ADrippingDownloadEndsAtItsDeadlineAndLaterFetchesRun)
{
    Mailbox::Config config = Mailbox::config();
    // The wait for data is far from the drip's pauses, so a machine busy
    // with other work does not end the drip by it before its deadline.
    config.timeout = std::chrono::seconds(1);
    config.deadline = std::chrono::seconds(1);
    // Bounds the whole download; the log line checks it as "within 1.5 s".
    config.packageDeadline = std::chrono::milliseconds(1500);
    Mailbox::configure(config);
    m_clock.advance(std::chrono::hours(1)); // past the signing times used
    postPackages({"one"});
    const QString id = packageId(0);
    m_server.on("GET", packagesPath(inbox()) + "/" + id,
                Behaviour::endlessDrip(std::chrono::milliseconds(100)), Times::once);
    LogCapture log;
    // The poll's run meets the drip; "Check now" meanwhile waits behind it.
    const QFuture<qint64> poll = Mailbox::fetch();
    const QFuture<qint64> check = Mailbox::fetch();
    // The drip override answers once, so the waiting run lists again, downloads the package whole
    // and counts 1, giving 2 package GETs in all.
    EXPECT_EQ(await(poll), 0);
    EXPECT_TRUE(mailboxLog(log).contains(
        QStringLiteral("ERROR output: mailbox: the answer to GET /v1%1/%2 was not taken: no whole answer within 1.5 s")
            .arg(packagesPath(inbox()), id)))
        << mailboxLog(log).join('\n').toStdString();
    EXPECT_TRUE(mailboxLog(log).contains("ERROR output: mailbox: package " + id
                                         + " not downloaded (offline); it stays on the service for the next run"));
    // Left on the service, it comes whole with the run that waited.
    EXPECT_EQ(await(check), 1);
    EXPECT_EQ(m_receiver.bytes(), QByteArrayList{"one"});
    EXPECT_EQ(sent().filter(QRegularExpression("^GET .*/packages/")).size(), 2);
    EXPECT_TRUE(waiting(inbox()).isEmpty());
}

TEST_F(PackageDownloadTest, ALongListingIsReadAndWalkedInOrder)
{
    QByteArray many = "[";
    // A comma goes before every entry but the first, so the text stays a valid JSON array of
    // 10,000 entries, p0 to p9999.
    for (int i = 0; i < 10'000; ++i)
        many += (i ? "," : "") + QByteArray(R"({"id":"p)") + QByteArray::number(i)
                + R"(","bytes":1,"receivedAt":2,"tokenHash":"h"})";
    many += "]";
    m_server.on("GET", packagesPath(inbox()), Behaviour::answer(200, many));
    // The first download fails: the run stops there, the rest wait.
    m_server.on("GET", packagesPath(inbox()) + "/p0", Behaviour::error(503, "busy"));
    // p0 is first in the listing and fails, so exactly two requests are made and later entries are
    // never tried.
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(sent(), (QStringList{"GET " + packagesPath(inbox()), "GET " + packagesPath(inbox()) + "/p0"}));
    EXPECT_TRUE(m_receiver.received.isEmpty());
}

// A 404 on the listing leads to the inbox and the invite's token being registered again, not to a
// second listing; the run counts 0.
TEST_F(PackageDownloadTest, AnUnknownInboxIsRegisteredAgainNotListedAgain)
{
    m_server.on("GET", packagesPath(inbox()), Behaviour::error(404, "no_inbox"), Times::once);
    // Precondition: the fixture's inbox is already registered, so the 404 is what starts the
    // registration again.
    ASSERT_TRUE(m_store->file().inboxRegistered);
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(sent(), (QStringList{"GET " + packagesPath(inbox()), "POST /inboxes",
                                   "POST /inboxes/" + inbox() + "/tokens"}));
    EXPECT_TRUE(m_store->file().inboxRegistered);
    EXPECT_TRUE(m_store->invite(m_invite.token)->registered);
}

TEST_F(PackageDownloadTest, WithoutReceiverOrOnAnotherComputerNoFeedbackIsTouched)
{
    postPackages({"one"});
    // Without a receiver the run makes no request at all and counts 0.
    Mailbox::setReceiver(nullptr);
    EXPECT_EQ(fetch(), 0);
    EXPECT_TRUE(m_server.log().isEmpty());

    // The service holds a feedback inbox, but this is not the developer's key.
    Mailbox::setReceiver(&m_receiver);
    Mailbox::Config config = Mailbox::config();
    // A 32-byte key other than test::rfcPublic, so this computer is not taken for the developer's.
    config.developerKey = base64url(QByteArray(32, 'd'));
    config.feedbackInbox = feedbackInbox;
    Mailbox::configure(config);
    m_clock.advance(std::chrono::hours(1));
    // Only the own package is fetched: the feedback inbox is never listed or registered, and no
    // marker is written.
    EXPECT_EQ(fetch(), 1);
    EXPECT_EQ(sent().filter(feedbackInbox), QStringList{});
    EXPECT_EQ(sent().filter("POST"), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(markerFile()));
}

TEST_F(PackageDownloadTest, TheDevelopersComputerRegistersAndDrainsTheFeedbackInbox)
{
    // The first run registers, with exactly the keys inbox and signKey, and lists the feedback
    // inbox before the own one.
    asDeveloper();
    postPackages({"own"});
    LogCapture log;
    EXPECT_EQ(fetch(), 1); // the feedback inbox is still empty
    ASSERT_GE(m_server.log().size(), 2);
    EXPECT_EQ(sent().mid(0, 2), (QStringList{"POST /inboxes", "GET " + packagesPath(feedbackInbox)}));
    const QJsonObject registration = QJsonDocument::fromJson(m_server.log()[0].body).object();
    EXPECT_EQ(registration.keys(), (QStringList{"inbox", "signKey"}));
    EXPECT_EQ(registration.value("inbox").toString(), feedbackInbox);
    EXPECT_EQ(registration.value("signKey").toString(), test::rfcPublic);
    EXPECT_TRUE(QFileInfo::exists(markerFile()));
    EXPECT_EQ(QFileInfo(markerFile()).size(), 0);
    EXPECT_EQ(mailboxLog(log), (QStringList{"INFO output: mailbox: feedback inbox registered",
                                            "INFO output: mailbox: 1 package(s) fetched"}));

    // The second run posts nothing because the marker exists, hands the message over with
    // userFeedback true and logs it as feedback.
    ASSERT_TRUE(await(Mailbox::postFeedback("a user's words")));
    m_server.clearLog();
    LogCapture second;
    EXPECT_EQ(fetch(), 1);
    EXPECT_EQ(sent().filter("POST"), QStringList{}); // the marker holds
    EXPECT_EQ(m_receiver.received.last(), qMakePair(QByteArray("a user's words"), true));
    EXPECT_EQ(mailboxLog(second), QStringList{"INFO output: mailbox: 1 feedback message(s) fetched"});

    // The service forgot the feedback inbox: the marker goes, and the next
    // run registers it again.
    m_server.on("GET", packagesPath(feedbackInbox), Behaviour::error(404, "no_inbox"), Times::once);
    EXPECT_EQ(fetch(), 0);
    EXPECT_FALSE(QFileInfo::exists(markerFile()));
    m_server.clearLog();
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(sent().value(0), "POST /inboxes");
    EXPECT_TRUE(QFileInfo::exists(markerFile()));
}

TEST_F(PackageDownloadTest, ARefusedFeedbackRegistrationStillDrainsTheOwnInbox)
{
    asDeveloper();
    postPackages({"own"});
    // A refused registration is logged, no marker is written, and the feedback inbox is not
    // listed; the own inbox still gives four requests: POST, listing, download and delete.
    m_server.on("POST", "/inboxes", Behaviour::error(403, "not_developer"), Times::once);
    LogCapture log;
    EXPECT_EQ(fetch(), 1);
    ASSERT_EQ(sent().size(), 4);
    EXPECT_EQ(sent().mid(0, 2), (QStringList{"POST /inboxes", "GET " + packagesPath(inbox())}));
    EXPECT_TRUE(sent()[3].startsWith("DELETE " + packagesPath(inbox()) + "/"));
    EXPECT_FALSE(QFileInfo::exists(markerFile()));
    EXPECT_EQ(mailboxLog(log), (QStringList{"ERROR output: mailbox: feedback inbox not registered: not_developer",
                                            "INFO output: mailbox: 1 package(s) fetched"}));
}

} // namespace
} // namespace tolvan
