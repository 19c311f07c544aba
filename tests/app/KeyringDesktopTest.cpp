// The built program and the desktop session's real gnome-keyring. Locked
// as after a fresh login, the keyring is never asked to unlock by the
// program's timers and polls; the user's own action asks once, and its
// refusal ends in the keys alert; a quit with that prompt up is prompt, and
// leaves the keyring serving. A
// copy that keeps its keys as files by choice says once that what the login
// keyring's keys sealed cannot be opened. A short invite link with no
// mailbox to open it through says what is missing.
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "exchange/RecipientStore.h"
#include "platform/FileKeyring.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/SystemKeyring.h"
#include "review/InviteActions.h"
#include "support/RunningCopy.h"
#include "support/ServerView.h"
#include "support/SessionKeyring.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

namespace tolvan::test {
namespace {

// A mailbox address nothing answers at: the program counts it as a
// service, and every request it makes fails at once.
const QString deadMailbox = QStringLiteral("http://127.0.0.1:9/v1");

class KeyringDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(m_server.ok());
        ASSERT_TRUE(m_hands.ok());
        m_copy = std::make_unique<RunningCopy>(m_temp.path() + "/home");
        ASSERT_TRUE(m_copy->made());
        // This computer's keys, in the login keyring.
        DeviceKeys::shared().restart(m_sessionKeyring);
        ASSERT_TRUE(Identity::current());
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        if (m_copy)
            m_copy->stop();
        if (SessionKeyring::isLocked()) {
            EXPECT_TRUE(SessionKeyring::unlock());
        }
    }

    // An invite of this computer in the copy's store, its token sealed
    // under the login keyring's at-rest key.
    void inviteInTheCopy()
    {
        InviteStore store(m_copy->dataFolder() + "/Invites.json");
        ASSERT_TRUE(store.make(m_copy->home() + "/proj", QStringLiteral("site")));
    }

    // A link from another maker, with keys of their own.
    QString othersLink()
    {
        FileKeyring theirs(m_temp.path() + "/their-keys");
        DeviceKeys::shared().restart(theirs);
        InviteStore store(m_temp.path() + "/their-invites.json");
        const auto made = store.make(m_temp.path(), QStringLiteral("shop"));
        DeviceKeys::shared().restart(m_sessionKeyring);
        EXPECT_TRUE(made);
        if (!made)
            return {};
        // As a browser hands it over: the program's scheme, the invite after "#".
        const QString link = InviteActions::longLink(*made);
        return QStringLiteral("tolvan://invite") + link.mid(link.indexOf(u'#'));
    }

    // Whether an alert of the copy ("Tolvan") has the keyboard.
    bool alertUp()
    {
        return m_server.activeTitle() == u"Tolvan" && m_server.keyboardIn(m_copy->windows(m_server));
    }

    // The link handed to the running copy, and its question answered "Add".
    void accept(const QString& link)
    {
        ASSERT_TRUE(m_copy->hand({link}));
        ASSERT_TRUE(waitUntil([&] { return alertUp(); }, 15000)) << "no question for the link";
        m_hands.tapKey(ShotHands::keyReturn);
    }

    QString log() const { return m_copy->log(); }

    QTemporaryDir m_temp;
    ServerView m_server;
    ShotHands m_hands;
    std::unique_ptr<RunningCopy> m_copy;
    QTemporaryDir m_noFiles;
    SecretServiceKeyring m_secrets;
    FileKeyring m_emptyFiles{m_noFiles.path()};
    SystemKeyring m_sessionKeyring{m_secrets, &SecretServiceKeyring::isRunning, m_emptyFiles};
};

TEST_F(KeyringDesktopTest, ALockedKeyringAsksOnlyForTheUsersActionAndNeverHoldsTheQuit)
{
    inviteInTheCopy();
    const QString link = othersLink();
    ASSERT_FALSE(link.isEmpty());
    // The copy's keys come from the login keyring.
    m_copy->setEnv("TOLVAN_KEYRING", "");
    m_copy->setEnv("TOLVAN_MAILBOX_URL", deadMailbox);
    ASSERT_TRUE(SessionKeyring::lock());
    {
        PromptDismisser dismisser;
        ASSERT_TRUE(m_copy->start());
        // The start (the stores' tokens), the mailbox poll and the Edits
        // window's refresh all want the keys, and the user did nothing.
        ASSERT_TRUE(waitUntil([&] { return log().contains("invites: a token could not be opened"); }, 20000))
            << log().toStdString();
        ASSERT_TRUE(m_copy->hand({"--taskbar-action=edits"}));
        ASSERT_TRUE(waitUntil([&] { return m_server.activeTitle().contains(u"Edits"); }, 15000))
            << m_server.activeTitle().toStdString();
        ASSERT_TRUE(waitUntil([&] { return log().contains("identity: none (keyring: locked)"); }, 20000))
            << log().toStdString();
        // Long enough for the refresh to pass a few times (every 4 s).
        waitUntil([] { return false; }, 10000);
        EXPECT_EQ(dismisser.dismissed(), 0) << "a prompt without the user's action";
        EXPECT_EQ(log().count("identity: none (keyring: locked)"), 1) << "a locked keyring is logged once";

        // Adding a link is the user's: one prompt, then the keys alert.
        accept(link);
        ASSERT_TRUE(waitUntil([&] { return log().contains("keys alert shown (keyring: locked)"); }, 20000))
            << log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return alertUp(); }, 10000)) << "the keys alert is not on the screen";
        EXPECT_EQ(dismisser.dismissed(), 1);
        m_hands.tapKey(ShotHands::keyReturn);
        ASSERT_TRUE(waitUntil([&] { return !alertUp(); }, 10000));
    }
    EXPECT_TRUE(SessionKeyring::isLocked());

    // Again, the prompt left up: a SIGTERM ends the program at once.
    PromptDismisser watch(PromptDismisser::Answer::leave);
    accept(link);
    ASSERT_TRUE(waitUntil([&] { return watch.showing() == 1; }, 20000)) << "no prompt for the second \"Add\"";
    const qint64 pid = m_copy->pid();
    QElapsedTimer quitting;
    quitting.start();
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return !m_copy->running(); }, 10000)) << "still running with the prompt up";
    EXPECT_LT(quitting.elapsed(), 5000);
    EXPECT_EQ(m_copy->stop(), 0);
    EXPECT_EQ(watch.dismissed(), 1);
    // The prompt, left to the keyring, answered after the program is gone:
    // the keyring serves on.
    PromptDismisser late;
    EXPECT_TRUE(waitUntil([&] { return late.showing() == 0 && late.dismissed() == 1; }, 10000));
    ASSERT_TRUE(SessionKeyring::unlock());
    DeviceKeys::shared().restart(m_sessionKeyring);
    EXPECT_TRUE(Identity::current());
}

// The reviewer's side of a fresh login: the maker added before is behind
// the locked keyring. The same link again asks once; unlocked with its
// password over D-Bus meanwhile, the add finds the one held and makes no
// second recipient, now or after a restart.
TEST_F(KeyringDesktopTest, TheSameLinkBehindALockedKeyringMakesNoSecondRecipient)
{
    const QString link = othersLink();
    const auto invite = Invite::parse(link.mid(link.indexOf(u'#') + 1));
    ASSERT_TRUE(invite);
    const QString file = m_copy->dataFolder() + "/Review/Recipients.json";
    {
        RecipientStore store(file);
        store.add(*invite);
    }
    const auto held = [&] {
        QFile stored(file);
        const QByteArray bytes = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
        return QJsonDocument::fromJson(bytes).object().value("recipients").toArray().size();
    };
    ASSERT_EQ(held(), 1);
    m_copy->setEnv("TOLVAN_KEYRING", "");
    m_copy->setEnv("TOLVAN_MAILBOX_URL", deadMailbox);
    ASSERT_TRUE(SessionKeyring::lock());
    PromptDismisser counted(PromptDismisser::Answer::leave);
    ASSERT_TRUE(m_copy->start());
    ASSERT_TRUE(waitUntil([&] { return log().contains("recipients: a token could not be opened"); }, 20000))
        << log().toStdString();

    accept(link);
    ASSERT_TRUE(waitUntil([&] { return counted.showing() == 1; }, 20000)) << "no prompt for \"Add\"";
    ASSERT_TRUE(SessionKeyring::unlock());
    {
        PromptDismisser away;
        ASSERT_TRUE(waitUntil([&] { return away.dismissed() == 1; }, 10000));
    }
    ASSERT_TRUE(waitUntil([&] { return log().contains("recipient added · "); }, 20000)) << log().toStdString();
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(held(), 1) << log().toStdString();
    EXPECT_EQ(counted.dismissed(), 1) << "one prompt for the one action";
    EXPECT_EQ(m_copy->stop(), 0);

    ASSERT_TRUE(m_copy->start());
    ASSERT_TRUE(waitUntil([&] { return log().count("app: === Tolvan") == 2; }, 20000));
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(held(), 1);
    RecipientStore again(file);
    EXPECT_EQ(again.recipients().size(), 1);
}

TEST_F(KeyringDesktopTest, KeysAsFilesSayOnceThatTheLoginKeyringsCannotBeReached)
{
    // Tokens sealed under the login keyring's at-rest key, then a start that
    // keeps its keys as files (RunningCopy's own choice).
    inviteInTheCopy();
    m_copy->setEnv("TOLVAN_MAILBOX_URL", deadMailbox);
    ASSERT_TRUE(m_copy->start());
    const QString said = QStringLiteral("keyring: TOLVAN_KEYRING=file, and the desktop's keyring keeps");
    ASSERT_TRUE(waitUntil([&] { return log().contains(said); }, 20000)) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return alertUp(); }, 10000)) << "nothing on the screen";
    m_hands.tapKey(ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return !alertUp(); }, 10000));
    // The Edits window reads the stores again: nothing more is said.
    ASSERT_TRUE(m_copy->hand({"--taskbar-action=edits"}));
    ASSERT_TRUE(waitUntil([&] { return m_server.activeTitle().contains(u"Edits"); }, 15000));
    EXPECT_EQ(log().count(said), 1);
}

TEST_F(KeyringDesktopTest, AShortLinkWithoutAMailboxSaysWhatIsMissing)
{
    // The mailbox's address was set only where the browser started.
    ASSERT_TRUE(m_copy->start());
    ASSERT_TRUE(m_copy->hand({"tolvan://invite/i/AbCdEfGh#AAAAAAAAAAAAAAAAAAAAAA"}));
    ASSERT_TRUE(waitUntil([&] { return log().contains("invite: a short link, and no mailbox service"); }, 15000))
        << log().toStdString();
    EXPECT_TRUE(log().contains("TOLVAN_MAILBOX_URL is not set where Tolvan started"));
    ASSERT_TRUE(waitUntil([&] { return alertUp(); }, 10000)) << "nothing on the screen";
    EXPECT_FALSE(log().contains("internet"));
}

} // namespace
} // namespace tolvan::test
