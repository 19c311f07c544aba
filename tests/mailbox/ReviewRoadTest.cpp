// The review road with two computers and a third: separate driver processes,
// each with its own HOME, keys and stores, against the built mailbox
// service, or against the test server here where the service has to
// misbehave.
#include "core/Clock.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/WaitUntil.h"
#include "support/mailbox/MailboxServer.h"
#include "support/mailbox/MailboxService.h"
#include "server/Nginx.h"
#include "support/postgres/PrivatePostgres.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace tolvan {
namespace {

struct Step {
    int exitCode = -1;
    QStringList out;
    QString err;
};

class ReviewRoadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Runs one step of the driver as the computer `who`.
    Step run(const QString& who, const QStringList& args)
    {
        const QString home = m_dir.path() + "/" + who;
        EXPECT_TRUE(test::makeProgramHome(home, QStringLiteral("project")));
        QProcessEnvironment env = test::privateHomeEnvironment(home, home + "/runtime");
        env.insert("TOLVAN_MAILBOX_URL", mailboxUrl(who).toString());
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.setWorkingDirectory(home);
        driver.start(QStringLiteral(TOLVAN_REVIEW_ROAD), args);
        EXPECT_TRUE(driver.waitForStarted());
        EXPECT_TRUE(test::waitUntil([&] { return driver.state() == QProcess::NotRunning; }, 60'000));
        Step step;
        step.exitCode = driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
        step.out = QString::fromUtf8(driver.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        step.err = QString::fromUtf8(driver.readAllStandardError()).trimmed();
        return step;
    }

    // Where the computer `who` finds its mailbox.
    virtual QUrl mailboxUrl(const QString& who) const
    {
        (void)who;
        return m_server.baseUrl();
    }

    QTemporaryDir m_dir;
    test::MailboxServer m_server{Clock::system()};
};

// Against the built service: on SQLite; past one machine with its records
// in PostgreSQL and two instances, the maker's computer talking to one and
// everyone else to the other; and two such instances behind one nginx.
class ReviewRoadServiceTest : public ReviewRoadTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ReviewRoadTest::SetUp();
        if (QByteArray(GetParam()) == "TwoBehindNginx") {
            m_front.emplace(m_serviceDir.path() + "/data");
            ASSERT_TRUE(m_front->why().isEmpty()) << m_front->why().toStdString();
            return;
        }
        QStringList options;
        if (QByteArray(GetParam()) == "PostgreSQL") {
            m_postgres.emplace();
            ASSERT_TRUE(m_postgres->ready()) << m_postgres->why().toStdString();
            options << "--postgres" << m_postgres->connection();
            m_second.emplace(m_serviceDir.path() + "/data", options);
            ASSERT_TRUE(m_second->running()) << m_second->log().toStdString();
        }
        m_service.emplace(m_serviceDir.path() + "/data", options);
        ASSERT_TRUE(m_service->running()) << m_service->log().toStdString();
    }
    QUrl mailboxUrl(const QString& who) const override
    {
        if (m_front)
            return m_front->baseUrl();
        return (m_second && who != QStringLiteral("maker") ? *m_second : *m_service).baseUrl();
    }
    // kill -9, then a start again on the same port (of one of the two
    // behind nginx).
    void crashAndRestart()
    {
        test::MailboxService& service = m_front ? m_front->first() : *m_service;
        service.crash();
        service.restart();
        ASSERT_TRUE(service.running()) << service.log().toStdString();
    }

    QTemporaryDir m_serviceDir;
    std::optional<test::PrivatePostgres> m_postgres;
    std::optional<test::MailboxService> m_service;
    std::optional<test::MailboxService> m_second;
    std::optional<test::MailboxesBehindNginx> m_front;
};

TEST_P(ReviewRoadServiceTest, InviteAcceptSendFetchReplyAndRevoke)
{
    const Step invite = run("maker", {"invite"});
    ASSERT_EQ(invite.exitCode, 0) << invite.err.toStdString();
    ASSERT_EQ(invite.out.size(), 1);
    const QString link = invite.out[0];
    EXPECT_TRUE(link.startsWith("https://road.example/i/")) << link.toStdString();

    const Step add = run("reviewer", {"add", link});
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    const Step send = run("reviewer", {"send"});
    ASSERT_EQ(send.exitCode, 0) << send.err.toStdString();
    EXPECT_EQ(send.out, QStringList{"sent"});

    // The service is killed with the package acknowledged and comes back.
    ASSERT_NO_FATAL_FAILURE(crashAndRestart());

    const Step fetch = run("maker", {"fetch"});
    ASSERT_EQ(fetch.exitCode, 0) << fetch.err.toStdString();
    EXPECT_EQ(fetch.out, (QStringList{"Rita Reviewer 2", "fetched 1"}));
    EXPECT_EQ(run("maker", {"fetch"}).out, QStringList{"fetched 0"});

    EXPECT_EQ(run("maker", {"reply", "Done: the button fits now."}).out, QStringList{"replied"});
    EXPECT_EQ(run("reviewer", {"replies"}).out, (QStringList{"reply Done: the button fits now.", "replies 1"}));
    EXPECT_EQ(run("reviewer", {"replies"}).out, QStringList{"replies 0"});

    // The invite is bound to the reviewer who used it first.
    ASSERT_EQ(run("third", {"add", link}).exitCode, 0);
    const Step stranger = run("third", {"send"});
    EXPECT_EQ(stranger.exitCode, 1);
    EXPECT_EQ(stranger.err, "Another person already used this invite: ask for a new link.");

    EXPECT_EQ(run("maker", {"revoke"}).out, QStringList{"revoked"});
    const Step late = run("reviewer", {"send"});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_EQ(late.err, "The invite is no longer valid: ask for a new link.");
    EXPECT_EQ(run("fourth", {"add", link}).exitCode, 1);
}

// Runs a step that must succeed and gives its lines.
#define STEP(who, ...)                                                                                                 \
    [&] {                                                                                                              \
        const Step step = run(who, __VA_ARGS__);                                                                       \
        EXPECT_EQ(step.exitCode, 0) << step.err.toStdString();                                                         \
        return step.out;                                                                                               \
    }()

TEST_P(ReviewRoadServiceTest, EditsTravelToTheMakerAndTheBoardStatesAndVerdictsBack)
{
    const QStringList invite = STEP("maker", {"invite"});
    ASSERT_EQ(invite.size(), 1);
    ASSERT_EQ(STEP("reviewer", {"add", invite[0]}).size(), 1);
    ASSERT_EQ(STEP("reviewer", {"send"}), QStringList{"sent"});
    EXPECT_EQ(STEP("reviewer", {"poll"}), QStringList{"sent sent note -"});

    EXPECT_EQ(STEP("maker", {"poll"}), (QStringList{"announced Rita Reviewer 2", "item Rita Reviewer 2",
                                                    "card received told received note -"}));
    EXPECT_EQ(STEP("maker", {"accept"}), QStringList{"accepted told accepted"});
    const QDir feedback(m_dir.path() + "/maker/project/.feedback");
    const QStringList accepted = feedback.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    ASSERT_EQ(accepted.size(), 1);
    const QString folder = feedback.filePath(accepted[0]);
    EXPECT_TRUE(QFileInfo::exists(folder + "/feedback.md"));
    EXPECT_EQ(QFileInfo(feedback.filePath("latest")).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());

    STEP("maker", {"status", "done\nMade it blue"});
    EXPECT_EQ(STEP("maker", {"poll"}), QStringList{"card done told done note Made it blue"});
    const QStringList heard = STEP("reviewer", {"poll"});
    EXPECT_TRUE(heard.contains("sent done note Made it blue")) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.filter(QRegularExpression("^news .+ done$")).size() == 1) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.filter(QRegularExpression("^toast ")).size() == 1) << heard.join(" | ").toStdString();

    // Sent back: the comment lands in the folder, the agent's marks go.
    QFile read(folder + "/.read");
    ASSERT_TRUE(read.open(QIODevice::WriteOnly));
    read.write("image: 1\n");
    read.close();
    EXPECT_EQ(STEP("reviewer", {"verdict", "returned", "Still red"}), QStringList{"verdict returned"});
    EXPECT_EQ(STEP("maker", {"poll"}),
              (QStringList{"toast Rita Reviewer sent an edit back with a comment — type /fixes in Claude Code to make it again",
                           "card returned told returned note Made it blue"}));
    QFile md(folder + "/feedback.md");
    ASSERT_TRUE(md.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(md.readAll());
    EXPECT_TRUE(text.contains("## Returned by the sender — ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Still red"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/.read"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/.status"));

    STEP("maker", {"status", "done\nBlue now"});
    EXPECT_EQ(STEP("maker", {"poll"}), QStringList{"card done told done note Blue now"});
    EXPECT_TRUE(STEP("reviewer", {"poll"}).contains("sent done note Blue now"));

    // Confirmed: the card closes, and the item stays confirmed whatever the
    // maker sends later.
    EXPECT_EQ(STEP("reviewer", {"verdict", "confirmed"}), QStringList{"verdict confirmed"});
    EXPECT_EQ(STEP("maker", {"poll"}), (QStringList{"toast Rita Reviewer accepted an edit — it is closed",
                                                    "card confirmed told confirmed note Blue now"}));
    EXPECT_EQ(STEP("maker", {"move", "working"}), QStringList{"moved working"});
    EXPECT_EQ(STEP("reviewer", {"poll"}), QStringList{"sent confirmed note Blue now"});

    // A third computer with the same link is turned away by the service.
    ASSERT_EQ(run("third", {"add", invite[0]}).exitCode, 0);
    const Step stranger = run("third", {"send"});
    EXPECT_EQ(stranger.exitCode, 1);
    EXPECT_EQ(stranger.err, "Another person already used this invite: ask for a new link.");
}

INSTANTIATE_TEST_SUITE_P(Engines, ReviewRoadServiceTest, ::testing::Values("SQLite", "PostgreSQL", "TwoBehindNginx"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(ReviewRoadTest, ABrokenDownloadLeavesThePackageForTheNextPoll)
{
    using Behaviour = test::MailboxServer::Behaviour;
    const QStringList invite = STEP("maker", {"invite"});
    ASSERT_EQ(invite.size(), 1);
    ASSERT_EQ(STEP("reviewer", {"add", invite[0]}).size(), 1);
    ASSERT_EQ(STEP("reviewer", {"send"}), QStringList{"sent"});
    const auto waiting = [this] {
        QByteArrayList packages;
        for (const auto& inbox : m_server.inboxes())
            for (const auto& package : inbox.packages)
                packages << package.bytes;
        return packages;
    };
    ASSERT_EQ(waiting().size(), 1);
    const QByteArray sealed = waiting()[0];

    // Answers in gzip the program never asked for: a bomb of 512 MiB that
    // comes as a few hundred KiB, then the real package cut in the middle of
    // its stream. Neither is received, neither deleted.
    const QString download = QStringLiteral("/inboxes/[^/]+/packages/[^/]+");
    m_server.on("GET", download, Behaviour::gzipBomb(qint64(512) << 20), test::MailboxServer::Times::once);
    EXPECT_EQ(STEP("maker", {"poll"}), QStringList{});
    m_server.on("GET", download, Behaviour::gzipCut(200, sealed), test::MailboxServer::Times::once);
    EXPECT_EQ(STEP("maker", {"poll"}), QStringList{});
    EXPECT_EQ(waiting(), QByteArrayList{sealed});
    for (const auto& logged : m_server.log())
        EXPECT_NE(logged.method, "DELETE") << logged.path.toStdString();

    // The maker's log says why.
    QFile log(m_dir.path() + "/maker/.local/state/Tolvan/tolvan.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_EQ(lines.count("was not taken: it came with Content-Encoding \"gzip\""), 2) << lines.toStdString();
    EXPECT_EQ(lines.count("it stays on the service for the next run"), 2) << lines.toStdString();

    // Whole, the next poll receives it.
    EXPECT_EQ(STEP("maker", {"poll"}), (QStringList{"announced Rita Reviewer 2", "item Rita Reviewer 2",
                                                    "card received told received note -"}));
    EXPECT_TRUE(waiting().isEmpty());
}

} // namespace
} // namespace tolvan
