// The review road through two running copies of the built program on one
// desktop, the maker's and the reviewer's, each in a home of its own with
// keys of its own, both talking to the built mailbox service on a loopback
// port, which is killed twice on the way: once before a send, once after
// it acknowledged a package the maker has not fetched yet.
// The test drives them as a user does: the tray icon and its panel, the
// shot gesture, the keyboard, controls found by their accessible names on
// the accessibility bus, the clipboard shared with another program. It
// checks what the stores, the service's database and the logs say, and keeps pictures
// of the windows on the way in /tmp/review-road-png/.
#include "core/BuildInfo.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/CopyControls.h"
#include "support/ForeignClipboard.h"
#include "support/mailbox/MailboxServer.h"
#include "server/Nginx.h"
#include "support/mailbox/MailboxService.h"
#include "support/RunningCopy.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"

#include "RoadDesk.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

namespace tolvan::test {
namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Files under `folder` whose names end in `suffix`.
QStringList filesUnder(const QString& folder, const QString& suffix)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(suffix))
            found.append(path);
    }
    return found;
}


// On the service as one computer runs it (SQLite), and as a service past one
// machine runs (two instances on PostgreSQL behind one nginx).
class ReviewRoadDesktopTest : public ::testing::TestWithParam<const char*>, protected RoadDesk {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        ASSERT_TRUE(m_makerDir.isValid() && m_reviewerDir.isValid() && m_mailboxDir.isValid());
        if (QByteArray(GetParam()) == "TwoBehindNginx") {
            m_front.emplace(m_mailboxDir.path() + "/data");
            ASSERT_TRUE(m_front->why().isEmpty()) << m_front->why().toStdString();
        } else {
            m_mailbox.emplace(m_mailboxDir.path() + "/data");
            ASSERT_TRUE(m_mailbox->running()) << m_mailbox->log().toStdString();
        }
        ASSERT_TRUE(m_hands.ok());
    }

    // The clipboard's text as this process reads it from its owner.
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    QTemporaryDir m_makerDir, m_reviewerDir;
    // What the service holds, read from its database beside it.
    QList<QByteArray> select(const QString& sql)
    {
        return m_front ? m_front->postgres().select(sql) : m_mailbox->select(sql.toUtf8().constData());
    }
    // How many packages the inbox holds, and the replies waiting for anyone.
    int packagesIn(const QString& inbox) { return int(select("SELECT id FROM packages WHERE inbox = '" + inbox + "'").size()); }
    int replies() { return int(select("SELECT id FROM replies").size()); }
    // The requests every instance logged, as MailboxService::requests (the
    // instances on one data folder write one log).
    QList<QByteArray> requests(const QByteArray& start = {})
    {
        return m_front ? m_front->first().requests(start) : m_mailbox->requests(start);
    }
    QByteArray serviceLog() { return m_front ? m_front->first().log() : m_mailbox->log(); }
    QUrl mailboxUrl() const { return m_front ? m_front->baseUrl() : m_mailbox->baseUrl(); }
    quint16 mailboxPort() const { return m_front ? m_front->port() : m_mailbox->port(); }
    // kill -9 of the service, of every instance when `all`, else of one.
    void crash(bool all)
    {
        if (!m_front)
            return m_mailbox->crash();
        m_front->first().crash();
        if (all)
            m_front->second().crash();
    }
    void restart()
    {
        for (MailboxService* service : m_front ? QList<MailboxService*>{&m_front->first(), &m_front->second()}
                                               : QList<MailboxService*>{&*m_mailbox}) {
            if (!service->running())
                service->restart();
            ASSERT_TRUE(service->running()) << service->log().toStdString();
        }
        // Each of nginx's workers leaves a server that failed alone for 10 s
        // (the send above heard "busy" meanwhile), and the client keeps its
        // connection to one worker: wait them out.
        if (m_front)
            waitUntil([] { return false; }, 11'000);
    }

    QTemporaryDir m_mailboxDir;
    std::optional<MailboxService> m_mailbox;
    std::optional<MailboxesBehindNginx> m_front;
};

TEST_P(ReviewRoadDesktopTest, FromTheInviteToTheClosedEdit)
{
    const QString shop = m_makerDir.path() + "/shop";
    RunningCopy maker(m_makerDir.path(), makerSettings(shop), QStringLiteral("shop"));
    RunningCopy reviewer(m_reviewerDir.path(), reviewerSettings);
    ASSERT_TRUE(maker.made() && reviewer.made());
    toMailbox({&maker, &reviewer}, mailboxUrl());
    ASSERT_TRUE(maker.start()) << maker.log().toStdString();
    ASSERT_TRUE(reviewer.start()) << reviewer.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return reviewer.logCount(QStringLiteral("trigger: listening:")) > 0; }, 15'000));

    // The maker: the Edits window, "Invite a reviewer…", Return to make the
    // link, Return to close the note that it is copied.
    ASSERT_TRUE(maker.hand({QStringLiteral("--taskbar-action=edits")}));
    std::optional<quint64> edits;
    ASSERT_TRUE(waitUntil([&] { return (edits = windowTitled(maker, QStringLiteral("Edits"))).has_value(); }, 15'000))
        << maker.log().toStdString();
    picture(*edits, QStringLiteral("01-maker-edits-empty"));
    ASSERT_TRUE(clickControl(maker, QStringLiteral("Invite a reviewer…"), QStringLiteral("push button")))
        << controls(maker).toStdString();
    std::optional<quint64> dialog;
    ASSERT_TRUE(waitUntil([&] { return control(maker, QStringLiteral("Make the link")).has_value()
                                       && (dialog = windowTitled(maker, QStringLiteral("Tolvan"), true)); },
                          15'000));
    picture(*dialog, QStringLiteral("02-maker-invite"));
    m_hands.tapKey(ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return control(maker, QStringLiteral("Invite link copied")).has_value(); }, 15'000))
        << maker.log().toStdString();
    if ((dialog = windowTitled(maker, QStringLiteral("Tolvan"), true)))
        picture(*dialog, QStringLiteral("03-maker-link-copied"));
    m_hands.tapKey(ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return !control(maker, QStringLiteral("Invite link copied")).has_value(); }, 10'000));
    QString link;
    ASSERT_TRUE(waitUntil([&] { return (link = clipboardText()).contains(QStringLiteral("/i/")); }, 10'000))
        << clipboardText().toStdString();
    // A build without a web address of its own makes links on the
    // mailbox's host: a link names where it leads.
    const QString webBase = BuildInfo::webAddress().isEmpty()
                                ? QStringLiteral("http://127.0.0.1:%1").arg(mailboxPort())
                                : BuildInfo::webAddress();
    EXPECT_TRUE(link.startsWith(webBase + "/i/")) << link.toStdString();
    const QList<QByteArray> inboxes = select("SELECT id FROM inboxes");
    ASSERT_EQ(inboxes.size(), 1) << serviceLog().toStdString();
    const QString inbox = QString::fromLatin1(inboxes.first());
    const QByteArray makerKey = QByteArray::fromHex(
        select(m_front ? "SELECT encode(sign_key, 'hex') FROM inboxes" : "SELECT hex(sign_key) FROM inboxes").value(0));

    // The reviewer copies the link from a messenger and adds it through the
    // panel's "Add an invite…".
    ForeignClipboard messenger;
    messenger.copy(link.toUtf8());
    ASSERT_TRUE(openPanel(reviewer)) << debugScreen(reviewer).toStdString();
    picture(m_panel, QStringLiteral("04-reviewer-panel"));
    // The panel is a popup, and Qt leaves popups out of what it tells the
    // accessibility bus: its rows are found where the panel lays them out,
    // "Add an invite…" first under the four tiles.
    m_hands.click(m_server.geometry(m_panel).topLeft() + QPoint(100, 185));
    std::optional<quint64> confirm;
    ASSERT_TRUE(waitUntil([&] { return (confirm = windowTitled(reviewer, QStringLiteral("Tolvan"), true)).has_value(); },
                          20'000))
        << reviewer.log().toStdString();
    picture(*confirm, QStringLiteral("05-reviewer-add-invite"));
    m_hands.tapKey(ShotHands::keyReturn);
    const QString recipients = reviewer.dataFolder() + "/Review/Recipients.json";
    ASSERT_TRUE(waitUntil([&] { return readText(recipients).contains(inbox); }, 15'000))
        << reviewer.log().toStdString();

    // A real shot with a note; it waits in the draft for this maker.
    const QString note = QStringLiteral("the header is grey");
    ASSERT_TRUE(shootWithNote(reviewer, QPoint(200, 200), QPoint(520, 420), note)) << reviewer.log().toStdString();
    const QString drafts = reviewer.dataFolder() + "/Review/Drafts";
    ASSERT_TRUE(waitUntil([&] { return !filesUnder(drafts, ".webp").isEmpty(); }, 20'000))
        << reviewer.log().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const QString& file : filesUnder(drafts, "session.json"))
                if (readText(file).contains(note))
                    return true;
            return false;
        },
        10'000))
        << "the note is kept with the shot";

    // "Review and send…" from the panel; the first post finds the mailbox
    // gone (killed, as a crash or a power cut leaves it).
    crash(true);
    ASSERT_TRUE(openPanel(reviewer));
    picture(m_panel, QStringLiteral("06-reviewer-panel-draft"));
    // The draft card's first button, above the panel's last three rows.
    const QRect panel = m_server.geometry(m_panel);
    m_hands.click(QPoint(panel.left() + 88, panel.bottom() - 130));
    std::optional<quint64> sendWindow;
    ASSERT_TRUE(
        waitUntil([&] { return (sendWindow = windowTitled(reviewer, QStringLiteral("Send edits"))).has_value(); },
                  15'000))
        << reviewer.log().toStdString();
    // The name the maker will see goes into the focused field; Return sends.
    ASSERT_TRUE(waitUntil([&] { return control(reviewer, QStringLiteral("Your name")).has_value(); }, 10'000));
    m_hands.type(QStringLiteral("ann"));
    picture(*sendWindow, QStringLiteral("07-reviewer-send-window"));
    m_hands.tapKey(ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return reviewer.logCount(QStringLiteral("package not posted")) == 1; }, 20'000))
        << reviewer.log().toStdString();
    const QString notSent = QStringLiteral("The edits were not sent");
    ASSERT_TRUE(waitUntil([&] { return control(reviewer, notSent).has_value(); }, 15'000))
        << "the alert says the edits were not sent";
    if (const std::optional<quint64> alert = windowTitled(reviewer, QStringLiteral("Tolvan"), true))
        picture(*alert, QStringLiteral("08-reviewer-not-sent"));
    m_hands.tapKey(0xff1b); // Escape: the alert's Cancel
    ASSERT_TRUE(waitUntil([&] { return !control(reviewer, notSent).has_value(); }, 10'000));
    EXPECT_TRUE(windowTitled(reviewer, QStringLiteral("Send edits")).has_value()) << "the window stays";

    // The service is back on its port; send again: the package reaches the
    // maker's inbox, signed by the reviewer's own key.
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(packagesIn(inbox), 0);
    ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Send"), QStringLiteral("push button")))
        << controls(reviewer).toStdString();
    const QString sent = reviewer.dataFolder() + "/Review/Sent.json";
    ASSERT_TRUE(waitUntil([&] { return readText(sent).contains(QStringLiteral("\"sent\"")); }, 20'000))
        << reviewer.log().toStdString() << serviceLog().toStdString();
    const QList<QByteArray> posts = requests("POST /v1/inboxes/" + inbox.toLatin1() + "/packages");
    ASSERT_EQ(posts.size(), 1) << serviceLog().toStdString();
    EXPECT_TRUE(posts.first().contains(" 201 ")) << posts.first().toStdString();
    const QList<QByteArray> senders = select("SELECT sender FROM packages");
    ASSERT_EQ(senders.size(), 1);
    EXPECT_NE(QString::fromLatin1(senders.first()), MailboxServer::fingerprint(makerKey))
        << "two copies, two identities";

    // The service dies with the package acknowledged and not yet fetched,
    // and comes back: the package is still there for the maker.
    crash(false);
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(packagesIn(inbox), 1);

    // The reviewer follows the edit in My edits.
    ASSERT_TRUE(reviewer.hand({QStringLiteral("--taskbar-action=myEdits")}));
    std::optional<quint64> myEdits;
    ASSERT_TRUE(waitUntil([&] { return (myEdits = windowTitled(reviewer, QStringLiteral("My edits"))).has_value(); },
                          15'000));
    EXPECT_TRUE(waitUntil([&] { return control(reviewer, QStringLiteral("Open"), "push button").has_value(); }, 10'000))
        << "the sent edit's card";
    picture(*myEdits, QStringLiteral("09-reviewer-my-edits-sent"));

    // The maker checks: the package arrives (this check or the poll takes
    // it), verified as from the invite's holder. Both windows open in the
    // middle of the screen: the taskbar action brings the maker's forward.
    ASSERT_TRUE(bringForward(maker, QStringLiteral("edits"), *edits));
    ASSERT_TRUE(clickControl(maker, QStringLiteral("Check now"), QStringLiteral("push button")))
        << controls(maker).toStdString();
    EXPECT_TRUE(waitUntil([&] { return control(maker, QStringLiteral("New: 1")).has_value()
                                       || control(maker, QStringLiteral("Inbox: 1")).has_value(); },
                          20'000))
        << controls(maker).toStdString();
    ASSERT_TRUE(waitUntil([&] { return packagesIn(inbox) == 0; }, 20'000))
        << "downloaded and deleted from the mailbox\n" << maker.log().toStdString();
    if (!control(maker, QStringLiteral("Verified"))) {
        ASSERT_TRUE(clickControl(maker, QStringLiteral("Inbox: 1"))) << controls(maker).toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return control(maker, QStringLiteral("Verified")).has_value(); }, 15'000))
        << controls(maker).toStdString();
    picture(*edits, QStringLiteral("10-maker-inbox"));

    // Accepted into the project: the agent's skill is offered (Return adds
    // it) and its command lands on the clipboard.
    ASSERT_TRUE(clickControl(maker, QStringLiteral("Accept into shop"), QStringLiteral("push button")))
        << controls(maker).toStdString();
    ASSERT_TRUE(waitUntil([&] { return control(maker, QStringLiteral("Add /fixes to shop?")).has_value(); }, 15'000))
        << controls(maker).toStdString();
    if ((dialog = windowTitled(maker, QStringLiteral("Tolvan"), true)))
        picture(*dialog, QStringLiteral("11-maker-add-skill"));
    m_hands.tapKey(ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(shop + "/.claude/skills/fixes/SKILL.md"); }, 15'000))
        << maker.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == QStringLiteral("/fixes"); }, 10'000))
        << clipboardText().toStdString();
    QStringList feedback;
    ASSERT_TRUE(waitUntil([&] { return !(feedback = filesUnder(shop, "/feedback.md")).isEmpty(); }, 10'000));
    const QString accepted = QFileInfo(feedback.first()).path();
    EXPECT_TRUE(readText(feedback.first()).contains(note)) << readText(feedback.first()).toStdString();

    // The reviewer checks until the maker's board has told it (its passes
    // run every few seconds) and sees it accepted.
    ASSERT_TRUE(bringForward(reviewer, QStringLiteral("myEdits"), *myEdits));
    bool acceptedSeen = false;
    for (int check = 0; check < 6 && !acceptedSeen; ++check) {
        ASSERT_TRUE(waitUntil([&] { return control(reviewer, QStringLiteral("Check now"), "push button").has_value(); },
                              15'000));
        ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Check now"), QStringLiteral("push button")));
        acceptedSeen = waitUntil([&] { return readText(sent).contains(QStringLiteral("\"accepted\"")); }, 6'000);
    }
    ASSERT_TRUE(acceptedSeen) << readText(sent).toStdString() << reviewer.log().toStdString()
                              << maker.log().toStdString();
    picture(*myEdits, QStringLiteral("12-reviewer-my-edits-accepted"));

    // The agent reports the edit done; the maker's board reads it and tells
    // the reviewer, whose card waits in "Done — check it" with the note.
    {
        QFile status(accepted + "/.status");
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        status.write("done\nThe header is blue now\n");
    }
    bool doneSeen = false;
    for (int check = 0; check < 6 && !doneSeen; ++check) {
        ASSERT_TRUE(waitUntil([&] { return control(reviewer, QStringLiteral("Check now"), "push button").has_value(); },
                              15'000));
        ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Check now"), QStringLiteral("push button")));
        doneSeen = waitUntil([&] { return readText(sent).contains(QStringLiteral("\"done\"")); }, 6'000);
    }
    ASSERT_TRUE(doneSeen) << readText(sent).toStdString() << maker.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return control(reviewer, QStringLiteral("Done — check it")).has_value(); }, 10'000));
    EXPECT_TRUE(readText(sent).contains(QStringLiteral("The header is blue now")));
    picture(*myEdits, QStringLiteral("13-reviewer-my-edits-done"));

    // Not right: the box opens, the comment goes back as typed.
    const QString comment = QStringLiteral("still grey on the menu");
    ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Not right…"), QStringLiteral("push button")))
        << controls(reviewer).toStdString();
    ASSERT_TRUE(clickControl(reviewer, QStringLiteral("What is still not right?"))) << controls(reviewer).toStdString();
    m_hands.type(comment);
    picture(*myEdits, QStringLiteral("14-reviewer-send-back"));
    ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Send back"), QStringLiteral("push button")));
    ASSERT_TRUE(waitUntil([&] { return readText(sent).contains(QStringLiteral("\"returned\"")); }, 20'000))
        << readText(sent).toStdString() << reviewer.log().toStdString();

    // The maker checks: the card is sent back with the comment, feedback.md
    // carries it for the agent, and the agent's old report is gone.
    ASSERT_TRUE(bringForward(maker, QStringLiteral("edits"), *edits));
    ASSERT_TRUE(clickControl(maker, QStringLiteral("Board"), QStringLiteral("page tab"))) << controls(maker).toStdString();
    ASSERT_TRUE(clickControl(maker, QStringLiteral("Check now"), QStringLiteral("push button")));
    ASSERT_TRUE(waitUntil([&] { return readText(feedback.first()).contains("> " + comment); }, 20'000))
        << readText(feedback.first()).toStdString() << maker.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(accepted + "/.status"); }, 5'000));
    EXPECT_TRUE(waitUntil([&] { return control(maker, "Sent back: " + comment).has_value(); }, 10'000))
        << controls(maker).toStdString();
    picture(*edits, QStringLiteral("15-maker-board-sent-back"));

    // Done again; this time the reviewer accepts and the maker's card closes.
    {
        QFile status(accepted + "/.status");
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        status.write("done\nThe menu is blue too\n");
    }
    ASSERT_TRUE(bringForward(reviewer, QStringLiteral("myEdits"), *myEdits));
    bool doneAgain = false;
    for (int check = 0; check < 6 && !doneAgain; ++check) {
        ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Check now"), QStringLiteral("push button")));
        doneAgain = waitUntil([&] { return readText(sent).contains(QStringLiteral("The menu is blue too")); }, 6'000);
    }
    ASSERT_TRUE(doneAgain) << readText(sent).toStdString() << maker.log().toStdString();
    ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Accept"), QStringLiteral("push button")))
        << controls(reviewer).toStdString();
    ASSERT_TRUE(waitUntil([&] { return readText(sent).contains(QStringLiteral("\"confirmed\"")); }, 20'000))
        << readText(sent).toStdString() << reviewer.log().toStdString();
    EXPECT_TRUE(readText(sent).contains(QStringLiteral("\"folder\"")));
    picture(*myEdits, QStringLiteral("16-reviewer-my-edits-closed"));

    // The sent edit's sheet lists the shot that was sent, with its note.
    ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Open"), QStringLiteral("push button")))
        << controls(reviewer).toStdString();
    std::optional<quint64> sheet;
    ASSERT_TRUE(waitUntil([&] { return (sheet = windowTitled(reviewer, QStringLiteral("Sent edit"))).has_value(); },
                          15'000))
        << debugScreen(reviewer).toStdString();
    EXPECT_TRUE(waitUntil([&] { return control(reviewer, note).has_value(); }, 10'000))
        << controls(reviewer).toStdString();
    EXPECT_FALSE(control(reviewer, QStringLiteral("The screenshots are kept for 30 days after sending; these are no "
                                                  "longer on this computer."))
                     .has_value());
    picture(*sheet, QStringLiteral("17-reviewer-sent-detail"));
    ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Close"), QStringLiteral("push button")))
        << controls(reviewer).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !windowTitled(reviewer, QStringLiteral("Sent edit")).has_value(); }, 10'000));

    ASSERT_TRUE(bringForward(maker, QStringLiteral("edits"), *edits));
    bool closed = false;
    for (int check = 0; check < 6 && !closed; ++check) {
        ASSERT_TRUE(clickControl(maker, QStringLiteral("Check now"), QStringLiteral("push button")));
        closed = waitUntil([&] { return readText(maker.dataFolder() + "/Board.json").contains("\"confirmed\""); }, 6'000);
    }
    EXPECT_TRUE(closed) << readText(maker.dataFolder() + "/Board.json").toStdString() << maker.log().toStdString();
    picture(*edits, QStringLiteral("18-maker-board-closed"));
    EXPECT_TRUE(waitUntil([&] { return packagesIn(inbox) == 0 && replies() == 0; }, 10'000))
        << "the mailbox keeps nothing once both have read";

    // No signature or token refused on the way.
    for (const QByteArray& request : requests())
        EXPECT_TRUE(!request.contains(" 401 ") && !request.contains(" 403 ")) << request.toStdString();
    EXPECT_EQ(maker.stop(), 0);
    EXPECT_EQ(reviewer.stop(), 0);
    EXPECT_TRUE(maker.errorLines().isEmpty()) << maker.errorLines().join(u'\n').toStdString();
    EXPECT_TRUE(reviewer.errorLines({QStringLiteral("busy"), QStringLiteral("not posted")}).isEmpty())
        << reviewer.errorLines().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Mailboxes, ReviewRoadDesktopTest, ::testing::Values("SQLite", "TwoBehindNginx"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace tolvan::test
