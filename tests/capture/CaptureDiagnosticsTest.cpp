// The capture self-test where no desktop answers: what it says about the
// display and the dump tool, absent, failing or off PATH.
#include "capture/CaptureDiagnostics.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tolvan;
using namespace tolvan::test;

namespace {

QStringList leftovers()
{
    return QDir(QDir::tempPath()).entryList({"tolvan-diag-*.xwd"}, QDir::Files);
}

// A temporary folder of the test's own: the tests of this file run side by
// side, and one's dump under way is no leftover of another's.
struct PrivateTemp {
    QTemporaryDir dir;
    ScopedEnv tmpdir{"TMPDIR", dir.path().toUtf8()};
};

} // namespace

TEST(CaptureDiagnosticsTest, WithoutADisplayTheDumpToolStillRunsAndSaysWhy)
{
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const PrivateTemp temporary;
    const QStringList lines = CaptureDiagnostics::collect(false, QStringLiteral("xwd"));
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("preflight: false"));
    EXPECT_EQ(lines[1], QStringLiteral("x11 error: no display (DISPLAY is not set)"));
    EXPECT_TRUE(lines[2].startsWith("xwd: exit=1 no file; stderr=")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains("unable to open display")) << lines[2].toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST(CaptureDiagnosticsTest, ToolOffPathOrFailingIsALineNotAFailure)
{
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const PrivateTemp temporary;
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    {
        ScopedEnv path("PATH", temp.path().toUtf8());
        const QStringList lines = CaptureDiagnostics::collect(true, QStringLiteral("xwd"));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("preflight: true"));
        EXPECT_TRUE(lines[2].startsWith("xwd error: ")) << lines[2].toStdString();
    }
    // A tool that writes nothing and complains: its status and its trimmed
    // words; one that writes a file that is no dump: no file either.
    const QString failing = temp.path() + "/failing";
    writeFile(failing, "#!/bin/sh\necho '  cannot grab \n' >&2\nexit 3\n");
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(CaptureDiagnostics::collect(false, failing).last(), QStringLiteral("xwd: exit=3 no file; stderr=cannot grab"));
    const QString junk = temp.path() + "/junk";
    writeFile(junk, "#!/bin/sh\nwhile [ \"$1\" != -out ]; do shift; done\nprintf 'not a dump' > \"$2\"\n");
    QFile::setPermissions(junk, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(CaptureDiagnostics::collect(false, junk).last(), QStringLiteral("xwd: exit=0 no file; stderr="));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST(CaptureDiagnosticsTest, RunLogsEveryLineInOrderAtTheEnd)
{
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const PrivateTemp temporary;
    LogCapture log;
    CaptureDiagnostics::Options options;
    options.preflight = [] { return false; };
    CaptureDiagnostics::run(options).waitForFinished();
    const QStringList entries = log.entries().filter("diagnostics: ");
    ASSERT_EQ(entries.size(), 3) << log.entries().join('\n').toStdString();
    EXPECT_EQ(entries[0], QStringLiteral("INFO capture: diagnostics: preflight: false"));
    EXPECT_TRUE(entries[1].startsWith("INFO capture: diagnostics: x11 error: "));
    EXPECT_TRUE(entries[2].startsWith("INFO capture: diagnostics: xwd: "));
    EXPECT_TRUE(leftovers().isEmpty());
}
