// The built program against the mailbox test server: pointed at it through
// TOLVAN_MAILBOX_URL, with one invite made and not yet registered, its first
// poll registers the inbox and then the token, signed with the identity the
// session's keyring holds, and records the registration in Invites.json.
#include "core/Clock.h"
#include "core/Preferences.h"
#include "exchange/InviteStore.h"
#include "mailbox/Mailbox.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"
#include "support/mailbox/MailboxServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

QStringList linesOf(const QString& path)
{
    return test::nonEmptyLines(path);
}

TEST(MailboxSyncDesktopTest, TheFirstPassRegistersTheInboxAndAPendingInvite)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString home = temp.path();
    ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("proj")));
    {
        Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
    }
    // The invite is made here, sealed with the at-rest key of the session's
    // keyring, which the program reads too.
    const QString invites = home + "/.local/share/Tolvan/Invites.json";
    QString token, inbox;
    {
        InviteStore store(invites);
        ASSERT_TRUE(store.make(std::nullopt, QStringLiteral("shop")));
        token = store.file().invites.first().token;
        inbox = store.file().inbox;
    }

    test::MailboxServer server(Clock::system());
    QProcessEnvironment env = test::privateHomeEnvironment(home, home + "/runtime");
    env.insert("TMPDIR", home + "/tmp");
    env.remove("QT_QPA_PLATFORM");
    env.insert("TOLVAN_MAILBOX_URL", server.baseUrl().toString());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(home);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(QProcess::nullDevice());
    app.start(test::tolvanProgram(), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    const auto registered = [&] {
        QFile file(invites);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        return stored.value("inboxRegistered").toBool()
               && stored.value("invites").toArray().first().toObject().value("registered").toBool();
    };
    const bool done = waitUntil(registered, 30'000);
    ::kill(pid_t(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(10'000));
    ASSERT_TRUE(done) << linesOf(home + "/.local/state/Tolvan/tolvan.log").join(u'\n').toStdString();

    const auto& log = server.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].method + " " + log[0].path.toUtf8(), "POST /v1/inboxes");
    EXPECT_EQ(log[1].method + " " + log[1].path.toUtf8(), "POST /v1/inboxes/" + inbox.toUtf8() + "/tokens");
    for (const auto& logged : log)
        EXPECT_EQ(logged.verdict, "ok") << logged.path.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(log[1].body).object().value("tokenHash").toString(), *Mailbox::tokenHash(token));
    EXPECT_EQ(server.inboxes().value(inbox).tokens.size(), 1);
    EXPECT_EQ(linesOf(home + "/.local/state/Tolvan/tolvan.log")
                  .filter("[INFO] app: mailbox: " + server.baseUrl().toString() + " (TOLVAN_MAILBOX_URL)")
                  .size(),
              1);
}

} // namespace
