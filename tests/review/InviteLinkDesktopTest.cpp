// An invite link opened the way the desktop opens it: the built program
// runs as the reviewer in a home of its own, against the mailbox test
// server of this process, where the maker (this process, with its own home
// and keyring) made the invite and its short link. A second launch with
// "tolvan:<short link>" hands the link to the running copy, which resolves
// it, shows the confirmation, and Return on the keyboard adds the invite.
#include "mailbox/MailboxFixture.h"

#include "core/Preferences.h"
#include "mailbox/ShortLink.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/ServerView.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TolvanProgram.h"

#include <QFileInfo>
#include <QProcess>

#include <xcb/xcb.h>

namespace tolvan::test {
namespace {

using namespace std::chrono_literals;

QString readAll(const QString& path)
{
    return QString::fromUtf8(contents(path));
}

class InviteLinkDesktopTest : public MailboxTest {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        MailboxTest::SetUp();
        ASSERT_TRUE(m_reviewerDir.isValid());
        m_home = m_reviewerDir.path();
        ASSERT_TRUE(makeProgramHome(m_home, QStringLiteral("proj")));
        {
            Preferences prefs(m_home + "/.config/Tolvan/Tolvan.conf");
            prefs.setHasSeenWelcome(true);
            prefs.setIconHiddenAsked(true);
            prefs.setVoiceEnabled(false);
            prefs.setShareStats(false);
        }
        m_env = privateHomeEnvironment(m_home, m_home + "/runtime");
        m_env.insert("TMPDIR", m_home + "/tmp");
        m_env.remove("QT_QPA_PLATFORM");
        m_env.insert("TOLVAN_MAILBOX_URL", m_server.baseUrl().toString());
        m_log = m_home + "/.local/state/Tolvan/tolvan.log";
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(5000))
                m_app.kill();
            m_app.waitForFinished(5000);
        }
        MailboxTest::TearDown();
    }

    void start()
    {
        m_app.setProcessEnvironment(m_env);
        m_app.setWorkingDirectory(m_home);
        m_app.setStandardOutputFile(QProcess::nullDevice());
        m_app.setStandardErrorFile(QProcess::nullDevice());
        m_app.start(tolvanProgram(), {});
        ASSERT_TRUE(m_app.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return readAll(m_log).contains("trigger: listening:"); }, 15000))
            << readAll(m_log).toStdString();
    }
    // A second copy with these arguments; it hands them over and ends.
    void launchAgain(const QStringList& arguments)
    {
        QProcess second;
        second.setProcessEnvironment(m_env);
        second.setWorkingDirectory(m_home);
        second.start(tolvanProgram(), arguments);
        ASSERT_TRUE(second.waitForStarted(5000));
        // The running copy may ask this process's server meanwhile.
        ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 15000));
    }

    // A mapped dialog window whose title is `title`, among the root's children and
    // their children (a window manager's frames).
    bool mapped(const QByteArray& title)
    {
        ServerView view;
        xcb_connection_t* c = view.connection();
        QList<xcb_window_t> windows{view.root()};
        for (int depth = 0; depth < 2; ++depth) {
            QList<xcb_window_t> next;
            for (const xcb_window_t parent : windows) {
                auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
                if (!tree)
                    continue;
                const xcb_window_t* children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                    next.append(children[i]);
                std::free(tree);
            }
            for (const xcb_window_t window : next) {
                auto* name = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, window, view.atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                    nullptr);
                const QByteArray text =
                    name ? QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                                      xcb_get_property_value_length(name))
                         : QByteArray();
                std::free(name);
                if (text == title && view.viewable(window)
                    && view.property(window, "_NET_WM_WINDOW_TYPE").contains(view.atom("_NET_WM_WINDOW_TYPE_DIALOG")))
                    return true;
            }
            windows = next;
        }
        return false;
    }

    QTemporaryDir m_reviewerDir;
    QString m_home, m_log;
    QProcessEnvironment m_env;
    QProcess m_app;
};

TEST_F(InviteLinkDesktopTest, ASecondLaunchWithAShortLinkAsksAndReturnAdds)
{
    // The program signs by the real clock; the server and the maker here
    // move to the same time.
    m_clock.advance(std::chrono::seconds(QDateTime::currentSecsSinceEpoch() - startTime));

    const auto made = m_store->make(std::nullopt, QStringLiteral("Shop"));
    ASSERT_TRUE(made);
    ASSERT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
    const auto link = await(ShortLink::make(*made));
    ASSERT_TRUE(link);

    start();
    launchAgain({"tolvan:" + *link});
    const QString id = ShortLink::parts(*link)->id;
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests("GET", "/links/" + id).isEmpty(); }, 20'000))
        << readAll(m_log).toStdString();
    ASSERT_TRUE(waitUntil([&] { return mapped("Tolvan"); }, 20'000)) << readAll(m_log).toStdString();
    EXPECT_FALSE(QFile::exists(m_home + "/.local/share/Tolvan/Review/Recipients.json"));

    ServerView hands;
    ASSERT_TRUE(hands.ok());
    hands.tapKey(0xff0d); // Return: "Add"
    const QString recipients = m_home + "/.local/share/Tolvan/Review/Recipients.json";
    ASSERT_TRUE(waitUntil([&] { return readAll(recipients).contains(made->id()); }, 10'000))
        << readAll(m_log).toStdString();
    EXPECT_TRUE(waitUntil([&] { return readAll(m_log).contains("recipient added · 1 in all"); }));
    EXPECT_TRUE(waitUntil([&] { return readAll(m_home + "/.config/Tolvan/Tolvan.conf").contains("mode=review"); }));
}

} // namespace
} // namespace tolvan::test
