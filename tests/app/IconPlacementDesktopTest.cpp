// The built program on the test desktop: its tray icon under trayer (no
// offer, the icon's frame in the log), the taskbar window for "both" whose
// activation opens the menu panel, a bare second launch doing the same, a
// taskbar menu pick handed over by a later launch, and the rewritten entry.
#include "core/Preferences.h"
#include "support/ProcessEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

class IconPlacementDesktopTest : public ::testing::Test {
protected:
    QTemporaryDir root{QDir::tempPath() + "/tolvan-icon-XXXXXX"};
    QString home = root.path() + "/home";
    QString logPath = home + "/.local/state/Tolvan/tolvan.log";
    QString entryPath = home + "/.local/share/applications/tolvan.desktop";
    QList<QProcess*> started;

    void SetUp() override
    {
        if (!tolvan::test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFile::exists(tolvan::test::tolvanProgram()));
        QDir().mkpath(home + "/.local/share/applications");
        QDir().mkpath(root.path() + "/runtime");
        QFile::setPermissions(root.path() + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override
    {
        for (QProcess* process : started) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) {
                    process->kill();
                    process->waitForFinished(3000);
                }
            }
            delete process;
        }
    }

    void setPlace(const QString& place)
    {
        Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
        prefs.setIconPlaceRaw(place);
        // The walkthrough would otherwise count as what the user is busy with.
        prefs.setHasSeenWelcome(true);
    }

    // The entry the installation writes (resources/tolvan.desktop with the
    // installed program's path).
    void install()
    {
        QFile entry(entryPath);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Tolvan\nExec=\"" + tolvan::test::tolvanProgram().toUtf8()
                    + "\" %U\nIcon=tolvan\nTerminal=false\nCategories=Utility;\n"
                      "MimeType=x-scheme-handler/tolvan;application/x-tolvan-feedback;\n");
    }

    QProcess* start(const QStringList& args = {})
    {
        auto* process = new QProcess;
        started.append(process);
        process->setProcessEnvironment(tolvan::test::privateHomeEnvironment(home, root.path() + "/runtime"));
        process->setWorkingDirectory(home);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(tolvan::test::tolvanProgram(), args);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    QStringList logLines() const
    {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    int count(const QString& part) const { return logLines().filter(part).size(); }

    bool running()
    {
        return waitUntil([&] { return count("=== Tolvan ") >= 1; }, 10000)
            && waitUntil([&] { return QFile::exists(root.path() + "/runtime/tolvan.sock"); }, 5000);
    }

    // A later launch that hands its arguments over and ends.
    void later(const QStringList& args)
    {
        QProcess* process = start(args);
        ASSERT_TRUE(process->waitForFinished(5000));
        EXPECT_EQ(process->exitCode(), 0);
    }

    // The managed window titled "Tolvan" (the taskbar window; the menu panel
    // is a popup the window manager does not list), by xprop.
    static std::optional<quint32> taskbarWindow()
    {
        QProcess list;
        list.start("xprop", {"-root", "_NET_CLIENT_LIST"});
        list.waitForFinished(5000);
        static const QRegularExpression ids("0x[0-9a-f]+");
        auto it = ids.globalMatch(QString::fromUtf8(list.readAllStandardOutput()));
        while (it.hasNext()) {
            const QString id = it.next().captured();
            QProcess name;
            name.start("xprop", {"-id", id, "WM_NAME"});
            name.waitForFinished(5000);
            if (QString::fromUtf8(name.readAllStandardOutput()).contains("\"Tolvan\""))
                return id.toUInt(nullptr, 16);
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(IconPlacementDesktopTest, UnderTheTrayNoOfferAndNoTaskbarWindow)
{
    setPlace("menuBar");
    start();
    ASSERT_TRUE(running());
    // The launch offer looks after 4 s and, for a hidden icon, 1 s more.
    QThread::msleep(6500);
    EXPECT_EQ(count("tray icon hidden"), 0) << qPrintable(logLines().join('\n'));
    EXPECT_EQ(count("icon: "), 0);
    EXPECT_FALSE(taskbarWindow());
}

TEST_F(IconPlacementDesktopTest, BothShowsTheTaskbarWindowWhoseActivationOpensThePanel)
{
    setPlace("both");
    start();
    ASSERT_TRUE(running());
    ASSERT_TRUE(waitUntil([&] { return count("INFO] app: icon: both") == 1; }));
    std::optional<quint32> window;
    ASSERT_TRUE(waitUntil([&] { return (window = taskbarWindow()).has_value(); }, 5000));

    // A click on the taskbar entry: the window manager activates the window.
    tolvan::test::WindowMaker maker;
    ASSERT_TRUE(maker.running());
    maker.activate(*window); // its answer may miss the moment: the window minimizes again at once
    ASSERT_TRUE(waitUntil([&] { return count("menu panel opened from the taskbar or a second launch") == 1; }));
    // Still listed, and minimized again.
    QProcess state;
    state.start("xprop", {"-id", QString::number(*window), "_NET_WM_STATE"});
    state.waitForFinished(5000);
    EXPECT_TRUE(waitUntil([&] {
        QProcess again;
        again.start("xprop", {"-id", QString::number(*window), "_NET_WM_STATE"});
        again.waitForFinished(5000);
        return QString::fromUtf8(again.readAllStandardOutput()).contains("_NET_WM_STATE_HIDDEN");
    }));
    EXPECT_EQ(count("INFO] app: icon: "), 1);
}

TEST_F(IconPlacementDesktopTest, ABareSecondLaunchTogglesThePanelAndAPickRunsItsItem)
{
    setPlace("menuBar");
    install();
    start();
    ASSERT_TRUE(running());
    later({});
    ASSERT_TRUE(waitUntil([&] { return count("menu panel opened from the taskbar or a second launch") == 1; }));
    later({});
    QThread::msleep(500);
    // The second one closed it: closing logs nothing.
    EXPECT_EQ(count("menu panel opened from the taskbar or a second launch"), 1);

    later({"--taskbar-action=page"});
    ASSERT_TRUE(waitUntil([&] { return count("taskbar menu: page") == 1; }));
    later({"--taskbar-action=garbage", "--taskbar-action="});
    QThread::msleep(500);
    EXPECT_EQ(count("taskbar menu: page"), 1);
    EXPECT_EQ(count("taskbar menu: garbage"), 0);

    // The entry got one action per launcher item, and stays valid.
    ASSERT_TRUE(waitUntil([&] {
        QFile entry(entryPath);
        return entry.open(QIODevice::ReadOnly) && entry.readAll().contains("[Desktop Action capture]");
    }));
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entryPath});
        validate.waitForFinished(10000);
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}
