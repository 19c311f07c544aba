// A note without a screenshot goes to the chat's clipboard, the clipboard
// with a hint, or the session the next shot joins, and survives a failed
// save.
#include "NoteFixture.h"
#include "app/StandaloneNote.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "platform/Trash.h"
#include "session/Delivery.h"
#include "session/SessionStore.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace tolvan;

namespace {

using test::sessionsText;

class StandaloneNoteTest : public test::NoteFixture {};

} // namespace

TEST_F(StandaloneNoteTest, ANoteGoesWhereTheSettingsSendIt)
{
    const QString project = test::homeDir() + "/note-project";
    ASSERT_TRUE(QDir().mkpath(project));
    const struct {
        const char* name;
        const char* mode;
        const char* agent;
        bool withProject;
        QString toast;
        bool onClipboard, inSession;
    } cases[] = {
        {"chat agent", "build", "chat", true, "Note copied — paste it into the chat (2 s)", true, false},
        {"no project", "build", "claudeCode", false, "", true, false},
        {"project, Claude Code", "build", "claudeCode", true, "Note saved · /tolvan sends it with the screenshots (2 s)", false, true},
        {"project, Codex", "build", "codex", true, "Note saved · $tolvan sends it with the screenshots (2 s)", false, true},
        {"project, unknown agent", "build", "someday", true, "Note saved · /tolvan sends it with the screenshots (2 s)", false, true},
        {"review", "review", "claudeCode", false, "Note saved to the draft (2 s)", false, false},
    };
    const Trash trash{};
    SessionStore sessions(Preferences::shared(), Clock::system(), trash);
    const StandaloneNote note(sessions, Preferences::shared());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences::shared().setModeRaw(QString::fromUtf8(c.mode));
        Preferences::shared().setAgentRaw(QString::fromUtf8(c.agent));
        Preferences::shared().selectProject(c.withProject ? std::optional<QString>(project) : std::nullopt);
        QApplication::clipboard()->clear();
        toasts.clear();
        const QString text = QStringLiteral("note %1: the footer overlaps").arg(++n);
        note.save(text, QStringLiteral("Firefox"));
        const QString expected = QString(c.toast).isEmpty() ? Delivery::noteInClipboard() + " (5 s)" : c.toast;
        EXPECT_EQ(toasts, QStringList{expected});
        EXPECT_EQ(QApplication::clipboard()->text() == text, c.onClipboard);
        EXPECT_EQ(sessionsText(project + "/.screenshots").contains(text), c.inSession);
    }
}

TEST_F(StandaloneNoteTest, AFailedSaveKeepsTheTextOnTheClipboard)
{
    const QString project = test::homeDir() + "/note-broken";
    ASSERT_TRUE(QDir().mkpath(project));
    {
        QFile blocker(project + "/.screenshots"); // a file where the sessions' folder belongs
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Preferences::shared().selectProject(project);
    const Trash trash{};
    SessionStore sessions(Preferences::shared(), Clock::system(), trash);
    const StandaloneNote note(sessions, Preferences::shared());
    test::LogCapture log;
    note.save(QStringLiteral("keep these words"), std::nullopt);
    EXPECT_EQ(toasts, QStringList{"The note was not saved: the session folder could not be written. "
                                  "The text is on the clipboard. (2 s)"});
    EXPECT_EQ(QApplication::clipboard()->text(), "keep these words");
    bool logged = false;
    for (const QString& entry : log.entries())
        logged = logged || entry.startsWith("ERROR output: note not saved: ");
    EXPECT_TRUE(logged) << log.entries().join('\n').toStdString();
}
