#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The notification server of the test desktop, driven through dunstctl.
struct DunstControl {
    QString busAddress; // empty: the session bus of the test desktop

    QString run(const QStringList& arguments) const
    {
        QProcess process;
        if (!busAddress.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
            process.setProcessEnvironment(environment);
        }
        process.start("dunstctl", arguments);
        process.waitForFinished(5000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    int displayed() const { return run({"count", "displayed"}).toInt(); }
    void clear() const { run({"close-all"}); }

    // Summary and body of the closed notifications, newest first, one a line.
    std::string newestClosed(int count) const { return history().mid(0, count).join('\n').toStdString(); }

    QStringList history() const
    {
        QStringList result;
        const QJsonArray data = QJsonDocument::fromJson(run({"history"}).toUtf8())["data"].toArray();
        for (const QJsonValue& item : data.at(0).toArray()) {
            const QJsonObject notification = item.toObject();
            result << notification["summary"]["data"].toString() + " | " + notification["body"]["data"].toString();
        }
        return result;
    }
};
