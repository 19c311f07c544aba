#pragma once

#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvan {

// The one unlock the Secret Service is asked for at a time: the desktop's
// prompt for the collections and items it names, awaited over D-Bus
// without holding any thread. Asked again while its prompt is up, it adds
// the asker to those told the answer rather than putting up a second
// prompt. The application's quit does not wait for the answer.
class SecretServiceUnlock final : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(bool unlocked)>;

    // Unlocks `objects` (D-Bus paths of collections or items), then calls
    // `done` on `context`'s thread, unless `context` is gone by then.
    static void request(const QStringList& objects, QObject* context, Done done);

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };

    SecretServiceUnlock();
    ~SecretServiceUnlock() override;

    void start(const QStringList& objects);
    void prompt(const QString& path);
    void finish(bool unlocked);

private slots:
    void completed(bool dismissed, const QDBusVariant& result);

private:
    QString m_prompt; // the prompt's path while it is up
    QList<Waiter> m_waiters;
    bool m_finished = false;
};

} // namespace tolvan
