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

#include <QJsonDocument>
#include <QJsonObject>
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
    QString record(const QString& id) const
    {
        return support() + "/Inbox/" + FeedbackInbox::folderName(id) + "/accepting.json";
    }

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
        return receiveHere(sealed);
    }
    // Another edit into the same home.
    FeedbackInbox::Item receiveHere(const QByteArray& sealed)
    {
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
    // `options`: which edit (--id=) and into which folder of the home
    // (--into=); the first edit into "project" without them.
    Run accept(const QString& step = {}, const QStringList& options = {}) const
    {
        QProcess helper;
        helper.setProcessEnvironment(environment());
        helper.start(QStringLiteral(TOLVAN_ACCEPT_STOP), (step.isEmpty() ? QStringList{} : QStringList{step}) + options);
        EXPECT_TRUE(helper.waitForFinished(120000));
        return {helper.exitStatus(), helper.exitCode(), QString::fromUtf8(helper.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(helper.readAllStandardError()).trimmed()};
    }

    // The built program started on the home's files until it logs `line`,
    // then quit.
    void startProgram(const QString& line) const
    {
        // A line of an earlier start must not count for this one.
        QFile::remove(logFile());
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
    Seen seen(const QString& id) { return seen(id, project()); }
    Seen seen(const QString& id, const QString& project)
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
        seen.folders = QDir(project + "/.feedback")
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

// The project gone when the program starts again, as a drive not mounted
// is: the stopped accept waits for it, and no second accept makes a second
// folder meanwhile. Once the project is back the accept is finished (or
// taken back) as if nothing had come between, counted once although
// another edit was accepted and counted in the meantime.
TEST_F(StoppedAcceptTest, AnAcceptWhoseProjectCannotBeReadWaitsForItAndCountsOnce)
{
    const struct {
        const char* stop;
        bool whole;
    } cases[] = {{"stats", true}, {"card", true}, {"copied", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        const FeedbackInbox::Item item = receiveIntoNewHome(package(invite(), m_reviewer));
        const FeedbackInbox::Item other = receiveHere(package(invite(), m_reviewer));
        const QString id = "--id=" + item.id();
        const QString name = FeedbackInbox::acceptName(item.manifest);
        const QString folder = project() + "/.feedback/" + name;
        const Run killed = accept(QString::fromLatin1(c.stop), {id});
        ASSERT_EQ(killed.status, QProcess::CrashExit) << killed.err.toStdString();
        const qint64 editsThen = seen(item.id()).edits;

        // The drive goes.
        const QString away = home() + "/away";
        ASSERT_TRUE(QDir().rename(project(), away));
        startProgram("inbox: a stopped accept waits for its project, which cannot be read now");
        Seen started = seen(item.id(), away);
        EXPECT_TRUE(started.kept);
        EXPECT_TRUE(QFileInfo::exists(record(item.id())));
        EXPECT_EQ(started.edits, editsThen);
        ASSERT_TRUE(started.card);
        EXPECT_EQ(started.card->state, EditState::received);
        EXPECT_EQ(started.folders, QStringList{name});

        // Accepting it again says why it cannot be done yet, and makes nothing.
        const Run refused = accept({}, {id});
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(refused.err.contains("stopped midway, and that folder cannot be read now")) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(project()));
        // Another edit is accepted and counted meanwhile.
        const Run otherAccepted = accept({}, {"--id=" + other.id(), "--into=other"});
        ASSERT_EQ(otherAccepted.code, 0) << otherAccepted.err.toStdString();
        EXPECT_EQ(seen(item.id(), away).edits, editsThen + 1);

        // The drive comes back.
        ASSERT_TRUE(QDir().rename(away, project()));
        startProgram(c.whole ? "inbox: an accept that had stopped midway was finished"
                             : "inbox: an accept that had stopped before its folder was whole was taken back");
        const Seen back = seen(item.id());
        EXPECT_FALSE(QFileInfo::exists(record(item.id())));
        ASSERT_TRUE(back.card);
        if (c.whole) {
            EXPECT_EQ(back.edits, 2);
            EXPECT_EQ(back.card->state, EditState::accepted);
            EXPECT_EQ(back.card->folder, folder);
            EXPECT_FALSE(back.kept);
            EXPECT_EQ(back.folders, QStringList{name});
        } else {
            EXPECT_EQ(back.edits, 1);
            EXPECT_TRUE(back.kept);
            EXPECT_EQ(back.folders, QStringList{});
            const Run again = accept({}, {id});
            EXPECT_EQ(again.code, 0) << again.err.toStdString();
            EXPECT_EQ(again.out, folder);
        }
        const Seen last = seen(item.id());
        EXPECT_EQ(last.folders, QStringList{name});
        EXPECT_EQ(last.edits, 2);
        EXPECT_EQ(last.card->state, EditState::accepted);
    }
}

// A record written by hand, or left by a project whose folder of accepted
// edits was later made a link, leads the start nowhere the accept itself
// would not write, and takes away nothing the accept did not make: a
// folder out of the project through the link, another edit's accepted
// folder, the maker's own folder. Each stays whole; the edit is offered
// again and its accept makes its folder as if no record had been there.
TEST_F(StoppedAcceptTest, AHandWrittenRecordNeitherLeadsOutOfTheProjectNorRemovesWhatTheAcceptDidNotMake)
{
    const QByteArray sealed = package(invite(), m_reviewer);
    enum class Planted { linkOut, otherEdit, makersOwn };
    const struct {
        Planted planted;
        const char* name;
    } cases[] = {
        {Planted::linkOut, "the folder of accepted edits a link out of the project"},
        {Planted::otherEdit, "another edit's accepted folder"},
        {Planted::makersOwn, "the maker's own folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FeedbackInbox::Item item = receiveIntoNewHome(sealed);
        const QString name = FeedbackInbox::acceptName(item.manifest);
        const QString outside = home() + "/elsewhere";
        QString named = project() + "/.feedback/" + name;
        QString kept; // a file that must stay
        switch (c.planted) {
        case Planted::linkOut:
            test::writeFile(outside + "/" + name + "/01.png", "the maker's picture");
            ASSERT_TRUE(QFile::link(outside, project() + "/.feedback"));
            kept = outside + "/" + name + "/01.png";
            break;
        case Planted::otherEdit:
            named = project() + "/.feedback/2025-01-02_0304_bob";
            test::writeFile(named + "/feedback.md", "an edit accepted before");
            test::writeFile(named + "/feedback.json",
                            R"({"manifest": {"id": "0E3D3C58-2D0B-4F43-9B0C-1B2E4A1D9F00"}})");
            kept = named + "/feedback.md";
            break;
        case Planted::makersOwn:
            named = project() + "/.feedback/notes";
            test::writeFile(named + "/todo.txt", "the maker's notes");
            kept = named + "/todo.txt";
            break;
        }
        const QByteArray before = test::contents(kept);
        test::writeFile(record(item.id()), QJsonDocument(QJsonObject{{"editsBefore", 0},
                                                                     {"folder", named},
                                                                     {"project", project()}})
                                               .toJson());
        startProgram(c.planted == Planted::linkOut
                         ? "inbox: a stopped accept's record leads out of its project"
                         : "inbox: a stopped accept's record names a folder the accept did not make");
        EXPECT_EQ(test::contents(kept), before);
        EXPECT_FALSE(QFileInfo::exists(record(item.id())));
        const Seen started = seen(item.id());
        EXPECT_TRUE(started.kept);
        EXPECT_EQ(started.edits, 0);
        ASSERT_TRUE(started.card);
        EXPECT_EQ(started.card->state, EditState::received);

        if (c.planted == Planted::linkOut)
            continue; // the accept itself refuses such a folder
        const Run accepted = accept();
        EXPECT_EQ(accepted.code, 0) << accepted.err.toStdString();
        EXPECT_EQ(accepted.out, project() + "/.feedback/" + name);
        EXPECT_EQ(test::contents(kept), before);
    }
}

} // namespace
} // namespace tolvan
