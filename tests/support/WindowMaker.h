#pragma once

// Drives tests/support/window-maker.c: another application, in a process of
// its own, whose windows the window-list tests and benchmarks look at.
// Header-only, so that benchmarks can use it without the test library.

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvan::test {

class WindowMaker {
public:
    // One window as the window manager placed it.
    struct Made {
        quint32 id = 0;
        QRect client; // the client area in root coordinates
        int left = 0, right = 0, top = 0, bottom = 0; // frame extents
        // The client area with its frame.
        QRect framed() const { return client.adjusted(-left, -top, right, bottom); }
    };

    WindowMaker()
    {
        m_process.setProgram(program());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_process.waitForStarted(5000);
    }

    ~WindowMaker()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    QString lastError() const { return m_error; }

    // Where the helper program was built: beside the tests, or from a
    // benchmark's folder in the build tree.
    static QString program()
    {
        if (const QString path = qEnvironmentVariable("TOLVAN_WINDOW_MAKER"); !path.isEmpty())
            return path;
        const QString dir = QCoreApplication::applicationDirPath();
        for (const QString& candidate : {dir + "/support/tolvan-window-maker", dir + "/../tests/support/tolvan-window-maker"})
            if (QFileInfo(candidate).isExecutable())
                return candidate;
        return dir + "/support/tolvan-window-maker";
    }

    static QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

    // Options as window-maker.c lists them; texts go through hex().
    std::optional<Made> map(const QRect& asked, const QStringList& options = {})
    {
        const QString answer = ask(QStringLiteral("map %1 %2 %3 %4 %5")
                                       .arg(asked.x())
                                       .arg(asked.y())
                                       .arg(asked.width())
                                       .arg(asked.height())
                                       .arg(options.join(u' ')));
        const QStringList f = answer.split(u' ');
        if (f.size() != 9 || f.first() == u"error") {
            m_error = answer;
            return std::nullopt;
        }
        Made made;
        made.id = f[0].toUInt();
        made.client = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        made.left = f[5].toInt();
        made.right = f[6].toInt();
        made.top = f[7].toInt();
        made.bottom = f[8].toInt();
        return made;
    }

    bool activate(quint32 id) { return ok(ask(QStringLiteral("activate %1").arg(id))); }
    bool destroy(quint32 id) { return ok(ask(QStringLiteral("destroy %1").arg(id))); }
    bool iconify(quint32 id) { return ok(ask(QStringLiteral("iconify %1").arg(id))); }
    bool maximize(quint32 id) { return ok(ask(QStringLiteral("maximize %1").arg(id))); }
    bool toDesktop(quint32 id, int desktop) { return ok(ask(QStringLiteral("desktop %1 %2").arg(id).arg(desktop))); }

    // Starts mapping and destroying `count` windows; finishChurn() waits for it.
    void startChurn(int count) { send(QStringLiteral("churn %1").arg(count)); }
    bool finishChurn() { return ok(readLine(60000)); }

private:
    bool ok(const QString& answer)
    {
        if (answer == u"ok")
            return true;
        m_error = answer;
        return false;
    }

    void send(const QString& line)
    {
        m_process.write((line + u'\n').toUtf8());
        m_process.waitForBytesWritten(5000);
    }

    QString readLine(int ms)
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(ms))
                return QStringLiteral("error: no answer");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QString ask(const QString& line)
    {
        send(line);
        return readLine(10000);
    }

    QProcess m_process;
    QString m_error;
};

} // namespace tolvan::test
