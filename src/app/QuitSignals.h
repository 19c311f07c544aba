#pragma once

#include <QObject>

class QSocketNotifier;

namespace tolvan {

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit of the event loop,
// so the shutdown steps run and the status is 0. The handler only writes a
// byte into a pipe; the main thread reads it. After the first one, later
// quit signals are let go until the process has ended.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void requested(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
};

} // namespace tolvan
