// An accept killed (SIGKILL) on its way, then the built program started on
// the files it left, as the user starts it again. An edit whose folder is
// whole in the project is accepted once: its card names that one folder, it
// is counted once and its package is gone. One stopped before its folder
// was whole is offered again with nothing of it left in the project. A
// second accept never makes a second folder.
#include "inbox/InboxFixture.h"

#include "foundation/JsonNode.h"
#include "stats/StatsStore.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/TestFiles.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <QProcess>

#include <csignal>

namespace tolvan {
namespace {

class StoppedAcceptTest : public test::InboxTest {
protected:
    QString home() const { return path("home"); }
    QString support() const { return home() + "/.local/share/Tolvan"; }
    QString project() const { return home() + "/project"; }
    QString logFile() const { return home() + "/.local/state/Tolvan/tolvan.log"; }

    // The program's home, on the null platform with its keyring in files
    // and no mailbox: nothing leaves the machine.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = test::privateHomeEnvironment(home(), home() + "/runtime");
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert("TOLVAN_PLATFORM", "null");
        env.insert("TOLVAN_KEYRING", "file");
        env.insert("TOLVAN_MAILBOX_URL", "");
        return env;
    }

    // A new home whose inbox holds the edit, from a sender no invite knows:
    // the maker chooses the project when accepting it.
    FeedbackInbox::Item receiveIntoNewHome(const QByteArray& sealed)
    {
        QDir(home()).removeRecursively();
        EXPECT_TRUE(test::makeProgramHome(home(), "project"));
        {
            Preferences prefs(home() + "/.config/Tolvan/Tolvan.conf");
            prefs.setHasSeenWelcome(true);
            prefs.setIconHiddenAsked(true);
            prefs.setVoiceEnabled(false);
            prefs.setShareStats(false);
        }
        InviteStore invites(support() + "/Invites.json", m_clock, m_preferences.get());
        BoardStore board(support() + "/Board.json", m_clock, &invites);
        StatsStore stats(support() + "/Stats.json", [] { return QDateTime::currentDateTime(); });
        FeedbackInbox inbox(support() + "/Inbox", {&invites, &board, m_preferences.get(), &m_notify, &stats});
        const auto received = inbox.receive(sealed, false);
        EXPECT_TRUE(received && *received) << (received ? "no item" : received.error().message().toStdString());
        return received && *received ? **received : FeedbackInbox::Item{};
    }

    struct Run {
        QProcess::ExitStatus status;
        int code;
        QString out;
        QString err;
    };
    // The maker's accept, killed just before `step`; to its end without one.
    Run accept(const QString& step = {}) const
    {
        QProcess helper;
        helper.setProcessEnvironment(environment());
        helper.start(QStringLiteral(TOLVAN_ACCEPT_STOP), step.isEmpty() ? QStringList{} : QStringList{step});
        EXPECT_TRUE(helper.waitForFinished(120000));
        return {helper.exitStatus(), helper.exitCode(), QString::fromUtf8(helper.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(helper.readAllStandardError()).trimmed()};
    }

    // The built program started on the home's files until it logs `line`,
    // then quit.
    void startProgram(const QString& line) const
    {
        QProcess app;
        app.setProcessEnvironment(environment());
        app.setWorkingDirectory(home());
        app.setStandardOutputFile(QProcess::nullDevice());
        app.setStandardErrorFile(QProcess::nullDevice());
        app.start(test::tolvanProgram(), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        const auto lines = [this] { return test::nonEmptyLines(logFile()); };
        const bool started = test::waitUntil([&] { return !lines().filter(line).isEmpty(); }, 60000);
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(30000));
        ASSERT_TRUE(started) << lines().join(u'\n').toStdString();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }

    // What the files say, read as they are: no inbox is made here, whose
    // loading would finish a stopped accept itself.
    struct Seen {
        qint64 edits = 0;
        std::optional<BoardStore::Card> card;
        bool remembered = false;
        bool kept = false; // the package's folder in the inbox
        QStringList folders; // in the project's .feedback
    };
    Seen seen(const QString& id)
    {
        Seen seen;
        seen.edits = StatsStore(support() + "/Stats.json", [] { return QDateTime::currentDateTime(); })
                         .totals(StatsStore::Period::all)
                         .edits;
        seen.card = BoardStore(support() + "/Board.json", m_clock).card(id);
        if (const auto json = JsonNode::parse(test::contents(support() + "/Inbox/accepted.json")))
            for (const JsonNode& each : json->elements)
                seen.remembered = seen.remembered || each.string == id;
        seen.kept = QFileInfo::exists(support() + "/Inbox/" + FeedbackInbox::folderName(id));
        seen.folders = QDir(project() + "/.feedback")
                           .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        return seen;
    }
};

TEST_F(StoppedAcceptTest, TheNextStartFinishesTheAcceptOnceOrTakesBackAFolderNotYetWhole)
{
    const QByteArray sealed = package(invite(), m_reviewer);
    struct Case {
        const char* stop;
        qint64 editsThen; // when the accept was killed
        EditState cardThen;
        bool rememberedThen;
        bool whole; // feedback.json written: the edit is in the project
    };
    const Case cases[] = {
        {"copied", 0, EditState::received, false, false},
        {"stats", 0, EditState::received, false, true},
        {"card", 1, EditState::received, false, true},
        {"remember", 1, EditState::accepted, false, true},
        {"drop", 1, EditState::accepted, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        const FeedbackInbox::Item item = receiveIntoNewHome(sealed);
        const QString name = FeedbackInbox::acceptName(item.manifest);
        const QString folder = project() + "/.feedback/" + name;

        const Run killed = accept(QString::fromLatin1(c.stop));
        ASSERT_EQ(killed.status, QProcess::CrashExit) << killed.out.toStdString() << killed.err.toStdString();
        ASSERT_EQ(killed.code, SIGKILL);
        const Seen then = seen(item.id());
        EXPECT_EQ(then.edits, c.editsThen);
        ASSERT_TRUE(then.card);
        EXPECT_EQ(then.card->state, c.cardThen);
        EXPECT_EQ(then.remembered, c.rememberedThen);
        EXPECT_TRUE(then.kept);
        EXPECT_EQ(then.folders, QStringList{name});
        EXPECT_EQ(QFileInfo::exists(folder + "/feedback.json"), c.whole);

        startProgram(c.whole ? "inbox: an accept that had stopped midway was finished"
                             : "inbox: an accept that had stopped before its folder was whole was taken back");
        const Seen started = seen(item.id());
        ASSERT_TRUE(started.card);
        if (c.whole) {
            EXPECT_EQ(started.edits, 1);
            EXPECT_EQ(started.card->state, EditState::accepted);
            EXPECT_EQ(started.card->folder, folder);
            EXPECT_EQ(started.card->project, project());
            EXPECT_TRUE(started.remembered);
            EXPECT_FALSE(started.kept);
            EXPECT_EQ(started.folders, QStringList{name});
        } else {
            EXPECT_EQ(started.edits, 0);
            EXPECT_EQ(started.card->state, EditState::received);
            EXPECT_EQ(started.card->folder, std::nullopt);
            EXPECT_FALSE(started.remembered);
            EXPECT_TRUE(started.kept);
            EXPECT_EQ(started.folders, QStringList{});
        }

        // Accepting again: nothing to accept, or the one folder made afresh.
        const Run again = accept();
        ASSERT_EQ(again.status, QProcess::NormalExit);
        if (c.whole) {
            EXPECT_EQ(again.code, 1);
            EXPECT_EQ(again.err, "nothing in the inbox");
        } else {
            EXPECT_EQ(again.code, 0) << again.err.toStdString();
            EXPECT_EQ(again.out, folder);
        }
        const Seen last = seen(item.id());
        EXPECT_EQ(last.folders, QStringList{name});
        EXPECT_EQ(last.edits, 1);
        ASSERT_TRUE(last.card);
        EXPECT_EQ(last.card->state, EditState::accepted);
        EXPECT_EQ(last.card->folder, folder);
        EXPECT_FALSE(last.kept);
    }
}

} // namespace
} // namespace tolvan
