// The review road with the maker's login keyring locked, as after a fresh
// login, through two running copies of the built program and the built
// mailbox service: the maker's copy keeps its keys in the desktop session's
// real gnome-keyring, the reviewer's in files of its own. The reviewer adds
// the maker's link and sends while the maker's copy runs with every invite
// behind the lock; the maker's "Check now" asks once, the keyring is
// unlocked with its password over D-Bus, and the package that arrives is
// verified: bound to its sender, with the token its replies go out with,
// and the reviewer hears of it in My edits. Pictures of the maker's window
// are kept in /tmp/review-road-png/.
#include "RoadDesk.h"

#include "core/Preferences.h"
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "platform/FileKeyring.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/SystemKeyring.h"
#include "review/InviteActions.h"
#include "support/SessionKeyring.h"
#include "support/TestEnvironment.h"
#include "support/mailbox/MailboxService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvan::test {
namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool anyFileUnder(const QString& folder, const QString& suffix)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (it.next().endsWith(suffix))
            return true;
    return false;
}

class LockedKeyringRoadDesktopTest : public ::testing::Test, protected RoadDesk {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        ASSERT_TRUE(m_makerDir.isValid() && m_reviewerDir.isValid() && m_mailboxDir.isValid());
        m_mailbox.emplace(m_mailboxDir.path() + "/data");
        ASSERT_TRUE(m_mailbox->running()) << m_mailbox->log().toStdString();
        ASSERT_TRUE(m_hands.ok());
        // This computer's keys, in the login keyring the maker's copy uses.
        DeviceKeys::shared().restart(m_sessionKeyring);
        ASSERT_TRUE(Identity::current());
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        if (SessionKeyring::isLocked()) {
            EXPECT_TRUE(SessionKeyring::unlock());
        }
    }

    int packagesIn(const QString& inbox)
    {
        return int(m_mailbox->select(("SELECT id FROM packages WHERE inbox = '" + inbox + "'").toUtf8().constData()).size());
    }

    QTemporaryDir m_makerDir, m_reviewerDir, m_mailboxDir;
    std::optional<MailboxService> m_mailbox;
    QTemporaryDir m_noFiles;
    SecretServiceKeyring m_secrets;
    FileKeyring m_emptyFiles{m_noFiles.path()};
    SystemKeyring m_sessionKeyring{m_secrets, &SecretServiceKeyring::isRunning, m_emptyFiles};
};

TEST_F(LockedKeyringRoadDesktopTest, APackageThatComesBehindALockedKeyringIsVerifiedOnceItOpens)
{
    const QString shop = m_makerDir.path() + "/shop";
    RunningCopy maker(m_makerDir.path(), makerSettings(shop), QStringLiteral("shop"));
    RunningCopy reviewer(m_reviewerDir.path(), reviewerSettings);
    ASSERT_TRUE(maker.made() && reviewer.made());
    toMailbox({&maker, &reviewer}, m_mailbox->baseUrl());
    // The maker's keys come from the login keyring.
    maker.setEnv(QStringLiteral("TOLVAN_KEYRING"), QString());

    // The maker's invite for the project, registered with the mailbox by
    // the maker's copy while the keyring is open.
    std::optional<Invite> made;
    {
        InviteStore store(maker.dataFolder() + "/Invites.json");
        const auto invite = store.make(shop, QStringLiteral("shop"));
        ASSERT_TRUE(invite);
        made = *invite;
    }
    const QString invites = maker.dataFolder() + "/Invites.json";
    ASSERT_TRUE(maker.start()) << maker.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return readText(invites).contains(QStringLiteral("\"registered\" : true")); }, 30'000))
        << readText(invites).toStdString() << maker.log().toStdString();
    EXPECT_EQ(maker.stop(), 0);

    // A fresh login: the keyring locked, the maker's copy started again.
    ASSERT_TRUE(SessionKeyring::lock());
    PromptDismisser counted(PromptDismisser::Answer::leave);
    ASSERT_TRUE(maker.start()) << maker.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return maker.log().contains("invites: a token could not be opened"); }, 20'000))
        << maker.log().toStdString();

    // The reviewer adds the maker's link and sends a shot with a note.
    ASSERT_TRUE(reviewer.start()) << reviewer.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return reviewer.logCount(QStringLiteral("trigger: listening:")) > 0; }, 15'000));
    const QString link = InviteActions::longLink(*made);
    ASSERT_TRUE(reviewer.hand({QStringLiteral("tolvan://invite") + link.mid(link.indexOf(u'#'))}));
    ASSERT_TRUE(waitUntil([&] { return windowTitled(reviewer, QStringLiteral("Tolvan"), true).has_value(); }, 20'000))
        << reviewer.log().toStdString();
    waitUntil([] { return false; }, 300);
    m_hands.tapKey(ShotHands::keyReturn);
    const QString recipients = reviewer.dataFolder() + "/Review/Recipients.json";
    ASSERT_TRUE(waitUntil([&] { return readText(recipients).contains(made->inbox); }, 15'000))
        << reviewer.log().toStdString();
    ASSERT_TRUE(shootWithNote(reviewer, QPoint(200, 200), QPoint(520, 420), QStringLiteral("the header is grey")))
        << reviewer.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return anyFileUnder(reviewer.dataFolder() + "/Review/Drafts", ".webp"); }, 20'000))
        << reviewer.log().toStdString();
    ASSERT_TRUE(openPanel(reviewer));
    const QRect panel = m_server.geometry(m_panel);
    m_hands.click(QPoint(panel.left() + 88, panel.bottom() - 130));
    ASSERT_TRUE(waitUntil([&] { return windowTitled(reviewer, QStringLiteral("Send edits")).has_value(); }, 15'000))
        << reviewer.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return control(reviewer, QStringLiteral("Your name")).has_value(); }, 10'000));
    m_hands.type(QStringLiteral("ann"));
    m_hands.tapKey(ShotHands::keyReturn);
    const QString sent = reviewer.dataFolder() + "/Review/Sent.json";
    ASSERT_TRUE(waitUntil([&] { return readText(sent).contains(QStringLiteral("\"sent\"")); }, 20'000))
        << reviewer.log().toStdString() << m_mailbox->log().toStdString();
    ASSERT_EQ(packagesIn(made->inbox), 1);
    // Nobody asked for the keyring meanwhile.
    EXPECT_EQ(counted.dismissed(), 0);

    // The maker's "Check now": one prompt; the keyring is unlocked with its
    // password over D-Bus while it is up, and the prompt put away.
    ASSERT_TRUE(maker.hand({QStringLiteral("--taskbar-action=edits")}));
    std::optional<quint64> edits;
    ASSERT_TRUE(waitUntil([&] { return (edits = windowTitled(maker, QStringLiteral("Edits"))).has_value(); }, 15'000))
        << maker.log().toStdString();
    ASSERT_TRUE(clickControl(maker, QStringLiteral("Check now"), QStringLiteral("push button")))
        << controls(maker).toStdString();
    ASSERT_TRUE(waitUntil([&] { return counted.showing() == 1; }, 20'000)) << "no prompt for \"Check now\"";
    ASSERT_TRUE(SessionKeyring::unlock());
    {
        PromptDismisser away;
        ASSERT_TRUE(waitUntil([&] { return away.dismissed() == 1; }, 10'000));
    }

    // The package arrives verified: on screen, in the inbox, in the
    // invite's binding and on its card, with the token of its replies.
    ASSERT_TRUE(waitUntil([&] { return packagesIn(made->inbox) == 0; }, 30'000)) << maker.log().toStdString();
    if (!control(maker, QStringLiteral("Verified")))
        clickControl(maker, QStringLiteral("Inbox: 1"));
    EXPECT_TRUE(waitUntil([&] { return control(maker, QStringLiteral("Verified")).has_value(); }, 15'000))
        << controls(maker).toStdString() << maker.log().toStdString();
    EXPECT_FALSE(control(maker, QStringLiteral("Not verified")).has_value());
    picture(*edits, QStringLiteral("locked-maker-inbox-verified"));
    EXPECT_TRUE(waitUntil([&] { return readText(invites).contains(QStringLiteral("\"senderFingerprint\"")); }, 10'000))
        << readText(invites).toStdString();
    const QString board = maker.dataFolder() + "/Board.json";
    EXPECT_TRUE(waitUntil([&] { return readText(board).contains(QStringLiteral("\"token\" : \"sealed:v1:")); }, 10'000))
        << readText(board).toStdString();
    EXPECT_EQ(counted.dismissed(), 1) << "one prompt for the one action";

    // The card's state reaches the reviewer's My edits.
    ASSERT_TRUE(reviewer.hand({QStringLiteral("--taskbar-action=myEdits")}));
    ASSERT_TRUE(waitUntil([&] { return windowTitled(reviewer, QStringLiteral("My edits")).has_value(); }, 15'000));
    bool told = false;
    for (int check = 0; check < 8 && !told; ++check) {
        ASSERT_TRUE(waitUntil([&] { return control(reviewer, QStringLiteral("Check now"), "push button").has_value(); },
                              15'000));
        ASSERT_TRUE(clickControl(reviewer, QStringLiteral("Check now"), QStringLiteral("push button")));
        told = waitUntil([&] { return readText(sent).contains(QStringLiteral("\"received\"")); }, 6'000);
    }
    EXPECT_TRUE(told) << readText(sent).toStdString() << maker.log().toStdString();

    // A restart of the maker, the keyring open: still verified, and the
    // reviewer bound to the invite.
    EXPECT_EQ(maker.stop(), 0);
    EXPECT_TRUE(readText(invites).contains(QStringLiteral("\"senderFingerprint\"")));
    QDirIterator items(maker.dataFolder() + "/Inbox", {QStringLiteral("inbox.json")}, QDir::Files,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(items.hasNext());
    EXPECT_TRUE(readText(items.next()).contains(QStringLiteral("\"verified\" : true")));
    EXPECT_EQ(reviewer.stop(), 0);
}

} // namespace
} // namespace tolvan::test
