// The one main of every test program: a private home, a Qt application,
// then GoogleTest.
#include "support/PainterWarnings.h"
#include "support/TestEnvironment.h"

#include "core/Device.h"
#include "core/Log.h"
#include "core/Translations.h"
#include "exchange/DeviceKeys.h"
#include "platform/Platform.h"
#include "ui/PanelCut.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace tolvan::test {
namespace {
QString& homeStorage()
{
    static QString home;
    return home;
}

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void failOnPainterWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler())
        previousHandler()(type, context, message);
    if (type != QtDebugMsg && type != QtInfoMsg && isPainterWarning(message))
        ADD_FAILURE() << "Qt painter warning: " << message.toStdString();
}

// Tests hand the process's keys a keyring of their own, which ends with the
// test: each next test starts over this process's keyring again, as it
// would in a process of its own, instead of reading through a keyring that
// is gone.
class KeysBackToTheProcess final : public ::testing::EmptyTestEventListener {
public:
    explicit KeysBackToTheProcess(Keyring& keyring) : m_keyring(keyring) {}
    void OnTestEnd(const ::testing::TestInfo&) override { DeviceKeys::shared().restart(m_keyring); }

private:
    Keyring& m_keyring;
};
} // namespace

void failOnPainterWarnings()
{
    if (!previousHandler())
        previousHandler() = qInstallMessageHandler(failOnPainterWarning);
}

QString homeDir()
{
    return homeStorage();
}

bool inDesktopSession()
{
    return qEnvironmentVariableIsSet("TOLVAN_DESKTOP_SESSION") && qEnvironmentVariableIsSet("DISPLAY");
}

} // namespace tolvan::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs neither a home nor a display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    QTemporaryDir root(QDir::tempPath() + "/tolvan-test-XXXXXX");
    if (!root.isValid()) {
        fprintf(stderr, "cannot make a temporary home: %s\n", qPrintable(root.errorString()));
        return 2;
    }
    const QString home = root.path() + "/home";
    QDir().mkpath(home);
    tolvan::test::homeStorage() = home;
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_STATE_HOME", (home + "/.local/state").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    // Qt wants a private runtime folder; the desktop session brings its own.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString runtime = root.path() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    if (!tolvan::test::inDesktopSession())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    tolvan::test::failOnPainterWarnings();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tolvan");
    // The English plural forms the program loads ("1 area", "2 areas"), so
    // the texts and pictures the tests check are the ones people read.
    tolvan::installTranslations(app, tolvan::AppLanguage::english);
    // The process-wide users of platform services get this process's, as
    // the program hands them at start-up; a test may hand its own after.
    tolvan::Platform& platform = tolvan::Platform::shared();
    tolvan::Device::setSystem(platform.systemFacts());
    tolvan::DeviceKeys::shared().restart(platform.keyring());
    ::testing::UnitTest::GetInstance()->listeners().Append(new tolvan::test::KeysBackToTheProcess(platform.keyring()));
    tolvan::PanelCut::setShapes(platform.panelShapes());
    const int status = RUN_ALL_TESTS();
    tolvan::Log::flush();
    return status;
}
