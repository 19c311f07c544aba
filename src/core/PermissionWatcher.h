#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>

#include <chrono>

#include <functional>
#include <memory>

namespace tolvan {

class PermissionProbe;
class Preferences;

// Knows whether the three things the program depends on are possible (reading
// global keys, reading the screen, recording sound), keeps that current by
// polling, and runs the request flows of the permission buttons in the
// walkthrough and the settings.
//
// The poll runs once a second while keys or screen are missing, so a grant
// starts the trigger within a second. Once both are there it runs every
// grantedPoll: all it can still find is a rare loss or a microphone plugged
// in (voice notes check the microphone themselves), and an idle tray program
// should not wake every second for that.
//
// X11 has no permission dialogs and applies a change at once: a request
// probes again and, when the thing is still impossible, asks the application
// to show a help text for it. A screen-recording grant never needs a restart.
class PermissionWatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool accessibility READ accessibility NOTIFY accessibilityChanged)
    Q_PROPERTY(bool screenRecording READ screenRecording NOTIFY screenRecordingChanged)
    Q_PROPERTY(bool microphone READ microphone NOTIFY microphoneChanged)

public:
    // What a help text is about.
    enum class Pane { accessibility, screenRecording, microphone };
    Q_ENUM(Pane)

    // Reads all three at once. The clock drives the poll.
    PermissionWatcher(std::unique_ptr<PermissionProbe> probe, Preferences& preferences, Clock& clock,
                      QObject* parent = nullptr);
    ~PermissionWatcher() override;

    bool accessibility() const { return m_accessibility; }
    bool screenRecording() const { return m_screenRecording; }
    bool microphone() const { return m_microphone; }
    // Screen recording as read when the watcher was made.
    bool screenRecordingAtLaunch() const { return m_screenRecordingAtLaunch; }
    // Always false: X11 applies a grant to the running process.
    bool needsRelaunch() const { return false; }
    // Keys and screen; voice notes check the microphone on their own.
    bool allGranted() const { return m_accessibility && m_screenRecording && !needsRelaunch(); }

    // Runs once when accessibility turns from missing to granted, before the
    // change is published; the application starts its trigger keys here.
    std::function<void()> onAccessibilityGranted;

    // Polls from now on (replacing an earlier poll); stop() ends it.
    void start();
    void stop();

    // Reads the three again; publishes and logs each change.
    void refresh();

    void requestAccessibility();
    void requestScreenRecording();
    void requestMicrophone();

    // What the user can do when `pane` stays missing.
    static QString helpText(Pane pane);

    static constexpr std::chrono::milliseconds missingPoll{1000};
    static constexpr std::chrono::milliseconds grantedPoll{5000};

signals:
    void accessibilityChanged(bool granted);
    void screenRecordingChanged(bool granted);
    void microphoneChanged(bool granted);
    // A request found the thing still impossible: show helpText(pane).
    void helpRequested(tolvan::PermissionWatcher::Pane pane);

private:
    void stillMissing(Pane pane);
    void poll();
    void scheduleNext();

    std::unique_ptr<PermissionProbe> m_probe;
    Preferences& m_preferences;
    Clock& m_clock;
    std::unique_ptr<Clock::Timer> m_timer;
    // The poll that just ran: a timer is not ended from its own action.
    std::unique_ptr<Clock::Timer> m_spent;
    bool m_polling = false;
    bool m_accessibility = false;
    bool m_screenRecording = false;
    bool m_microphone = false;
    bool m_screenRecordingAtLaunch = false;
};

} // namespace tolvan
