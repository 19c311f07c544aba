// The review road with two computers and a third: separate driver processes,
// each with its own HOME, keys and stores, against one test server here.
#include "core/Clock.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/WaitUntil.h"
#include "support/mailbox/MailboxServer.h"

#include <gtest/gtest.h>

#include <QProcess>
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
        env.insert("TOLVAN_MAILBOX_URL", m_server.baseUrl().toString());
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

    QTemporaryDir m_dir;
    test::MailboxServer m_server{Clock::system()};
};

TEST_F(ReviewRoadTest, InviteAcceptSendFetchReplyAndRevoke)
{
    const Step invite = run("maker", {"invite"});
    ASSERT_EQ(invite.exitCode, 0) << invite.err.toStdString();
    ASSERT_EQ(invite.out.size(), 1);
    const QString link = invite.out[0];
    EXPECT_TRUE(link.startsWith("https://road.example/i/")) << link.toStdString();

    const Step accept = run("reviewer", {"accept", link});
    ASSERT_EQ(accept.exitCode, 0) << accept.err.toStdString();
    const Step send = run("reviewer", {"send"});
    ASSERT_EQ(send.exitCode, 0) << send.err.toStdString();
    EXPECT_EQ(send.out, QStringList{"sent"});

    const Step fetch = run("maker", {"fetch"});
    ASSERT_EQ(fetch.exitCode, 0) << fetch.err.toStdString();
    EXPECT_EQ(fetch.out, (QStringList{"Rita Reviewer 2", "fetched 1"}));
    EXPECT_EQ(run("maker", {"fetch"}).out, QStringList{"fetched 0"});

    EXPECT_EQ(run("maker", {"reply", "Done: the button fits now."}).out, QStringList{"replied"});
    EXPECT_EQ(run("reviewer", {"replies"}).out, (QStringList{"reply Done: the button fits now.", "replies 1"}));
    EXPECT_EQ(run("reviewer", {"replies"}).out, QStringList{"replies 0"});

    // The invite is bound to the reviewer who used it first.
    ASSERT_EQ(run("third", {"accept", link}).exitCode, 0);
    const Step stranger = run("third", {"send"});
    EXPECT_EQ(stranger.exitCode, 1);
    EXPECT_EQ(stranger.err, "Another person already used this invite: ask for a new link.");

    EXPECT_EQ(run("maker", {"revoke"}).out, QStringList{"revoked"});
    const Step late = run("reviewer", {"send"});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_EQ(late.err, "The invite is no longer valid: ask for a new link.");
    EXPECT_EQ(run("fourth", {"accept", link}).exitCode, 1);
}

} // namespace
} // namespace tolvan
