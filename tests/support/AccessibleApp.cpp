#include "support/AccessibleApp.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <csignal>

namespace tolvan::test {

QString AccessibleApp::program()
{
    return QCoreApplication::applicationDirPath() + "/support/tolvan-accessible-app";
}

AccessibleApp::AccessibleApp(const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.remove("QT_SCALE_FACTOR");
    process.setProcessEnvironment(env);
    process.setProgram(program());
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    process.waitForStarted(5000);
    const QStringList f = line();
    if (f.size() == 5 && f[0] == "ready")
        shown = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
}

AccessibleApp::~AccessibleApp()
{
    // A test may have stopped it to see a tree that does not answer.
    if (process.state() == QProcess::Running)
        ::kill(pid_t(process.processId()), SIGCONT);
    quit();
}

void AccessibleApp::quit()
{
    process.closeWriteChannel();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

std::optional<int> AccessibleApp::scroll(int y)
{
    process.write(QStringLiteral("scroll %1\n").arg(y).toUtf8());
    const QStringList f = line();
    if (f.size() == 3 && f[0] == "scrolled")
        return f[1].toInt();
    return std::nullopt;
}

QStringList AccessibleApp::line()
{
    while (process.state() == QProcess::Running && !process.canReadLine())
        if (!process.waitForReadyRead(10000))
            break;
    return QString::fromUtf8(process.readLine()).trimmed().split(' ');
}

} // namespace tolvan::test
