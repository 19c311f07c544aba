// The built program where no desktop answers: it starts on the null
// platform, logs its start-up report and one line per service it cannot
// give, and quits cleanly on SIGTERM.
#include "core/Preferences.h"
#include "support/ProcessEnvironment.h"
#include "support/TestFiles.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

QStringList linesOf(const QString& path)
{
    return test::nonEmptyLines(path);
}

TEST(NullPlatformStartTest, StartsWithoutADisplayAndSaysWhatItCannotDo)
{
    ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << qPrintable(test::tolvanProgram());
    struct Case {
        std::optional<QByteArray> setting;
        QString familyLine;
        QString errorLine; // empty: none
    };
    const Case cases[] = {
        {QByteArray("null"), "[INFO] app: platform: null (TOLVAN_PLATFORM=null)", {}},
        {std::nullopt, "[INFO] app: platform: null (no X display answers)", {}},
        {QByteArray("mir"), "[INFO] app: platform: null (no X display answers)",
         "[ERROR] app: platform: TOLVAN_PLATFORM=\"mir\" is not a platform (x11 or null); chosen as if it were unset"},
    };
    for (const Case& c : cases) {
        const QString label = c.setting ? QString::fromUtf8(*c.setting) : QStringLiteral("(unset)");
        SCOPED_TRACE(label.toStdString());
        QTemporaryDir root(QDir::tempPath() + "/tolvan-null-XXXXXX");
        ASSERT_TRUE(root.isValid());
        const QString home = root.path() + "/home";
        const QString runtime = root.path() + "/runtime";
        ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            // Nothing that would reach out to the network or a microphone.
            Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
            prefs.setHasSeenWelcome(true);
            prefs.setIconHiddenAsked(true);
            prefs.setVoiceEnabled(false);
            prefs.setShareStats(false);
        }
        QProcessEnvironment env = test::privateHomeEnvironment(home, runtime);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "TOLVAN_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (c.setting)
            env.insert("TOLVAN_PLATFORM", QString::fromUtf8(*c.setting));

        QProcess app;
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(home);
        app.setStandardOutputFile(QProcess::nullDevice());
        app.setStandardErrorFile(QProcess::nullDevice());
        app.start(test::tolvanProgram(), {});
        ASSERT_TRUE(app.waitForStarted(5000));
        const QString log = home + "/.local/state/Tolvan/tolvan.log";
        const auto count = [&](const QString& part) { return linesOf(log).filter(part).size(); };
        const bool settled = waitUntil([&] { return count("trigger: not started") == 1; }, 10000);
        if (!settled)
            app.kill();
        ASSERT_TRUE(settled) << "still running: " << (app.state() == QProcess::Running) << "\n"
                             << linesOf(log).join(u'\n').toStdString();

        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(5000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);

        const QStringList lines = linesOf(log);
        EXPECT_EQ(lines.filter("app: === Tolvan ").size(), 1);
        EXPECT_EQ(lines.filter("permissions: accessibility=false screenRecording=false").size(), 1);
        EXPECT_EQ(lines.filter(c.familyLine).size(), 1);
        EXPECT_EQ(lines.filter("app: platform: TOLVAN_PLATFORM").size(), c.errorLine.isEmpty() ? 0 : 1);
        if (!c.errorLine.isEmpty()) {
            EXPECT_EQ(lines.filter(c.errorLine).size(), 1);
        }
        const QStringList missing = lines.filter(" not available: ");
        ASSERT_EQ(missing.size(), 5) << missing.join(u'\n').toStdString();
        for (const char* service : {"global keys", "screen grabber", "window list", "permission probe", "keyring"}) {
            const QString line = QStringLiteral("[ERROR] app: platform: %1 not available: ").arg(service);
            EXPECT_EQ(missing.filter(line).size(), 1) << service;
        }
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.constLast().endsWith("[INFO] app: quit")) << lines.constLast().toStdString();
    }
}

} // namespace
