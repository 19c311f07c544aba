#pragma once

#include "core/Clock.h"
#include "core/UpdateFeed.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tolvan {

class Notify;
class Preferences;

// Tells the user about new versions. The program looks at its update feed
// itself, silently and only for information: 60 s after launch, every 6 h
// and when the menu opens after a long pause. A newer version found so
// becomes the published "waiting" version (the tray icon's dot, the menu's
// update row, the island's news), and the user is told once per version by a
// notification, or a toast when notifications cannot be shown. The user's own
// check shows the newer version with a link to its page, or that the copy is
// up to date; the program installs nothing itself.
//
// Without a feed (a developer's build) there is no reader: looks do nothing
// and a check only logs that it was skipped.
class Updates : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool automaticChecks READ automaticChecks WRITE setAutomaticChecks NOTIFY automaticChecksChanged)

public:
    // What the user's own check found, for the window that shows it.
    struct Answer {
        enum class Outcome { newer, upToDate, failed };
        Outcome outcome = Outcome::upToDate;
        QString version; // newer: the display version
        QUrl page;       // newer: the release's page, when the feed names one
        int code = 0;    // failed: the error's code

        // The sentence the window shows.
        QString message() const;
    };

    // The program's updater: the configured feed, its settings and clock.
    static Updates& shared();

    // `feed` empty means no reader. `currentVersion` is this copy's version.
    Updates(QUrl feed, QString currentVersion, Preferences& preferences, Notify& notify, Clock& clock,
            QObject* parent = nullptr);
    ~Updates() override;

    // Schedules the looks. Called once at launch.
    void start();

    // The user's check, from the menu, the settings or a notification.
    void check();

    // A silent look; `reason` only goes into the log.
    void look(const QString& reason);

    // The menu opened: looks when the last look lies more than 30 minutes back.
    void menuOpened();

    bool hasReader() const { return m_feed != nullptr; }
    bool canCheck() const;
    std::optional<QString> waiting() const { return m_waiting; }
    std::optional<QDateTime> lastLook() const { return m_lastLook; }

    // Whether the silent looks run at all (the settings switch); on unless
    // turned off. Stored as "automaticUpdateChecks".
    bool automaticChecks() const;
    void setAutomaticChecks(bool on);

signals:
    void canCheckChanged();
    void waitingChanged();
    void automaticChecksChanged();
    // The user's check has its answer.
    void answered(const tolvan::Updates::Answer& answer);

private:
    enum class Kind { informationOnly, userInitiated };

    void read(Kind kind);
    void readDone(Kind kind, const UpdateFeed::Result& result);
    void found(const QString& version);
    void setWaiting(std::optional<QString> version);
    void runUserCheck();

    QString m_currentVersion;
    Preferences& m_preferences;
    Notify& m_notify;
    Clock& m_clock;
    std::unique_ptr<UpdateFeed> m_feed;
    std::unique_ptr<Clock::Timer> m_launchLook;
    std::unique_ptr<Clock::Timer> m_timer;
    std::unique_ptr<Clock::Timer> m_checkTimeout;
    std::optional<QString> m_waiting;
    std::optional<QDateTime> m_lastLook;
    bool m_looking = false;
    bool m_userCheckWaiting = false;
};

} // namespace tolvan
