#include "core/PermissionWatcher.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/PermissionProbe.h"

#include <QCoreApplication>

using namespace std::chrono_literals;

namespace tolvan {
namespace {

void logLine(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::permissions, message);
}

QString word(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString changeLine(const char* name, bool before, bool after)
{
    return QString::fromLatin1(name) + QStringLiteral(" changed: ") + word(before) + QStringLiteral(" → ") + word(after);
}

} // namespace

PermissionWatcher::PermissionWatcher(std::unique_ptr<PermissionProbe> probe, Preferences& preferences, Clock& clock,
                                     QObject* parent)
    : QObject(parent)
    , m_probe(std::move(probe))
    , m_preferences(preferences)
    , m_clock(clock)
{
    m_accessibility = m_probe->accessibility();
    m_screenRecording = m_probe->screenRecording();
    m_microphone = m_probe->microphone();
    m_screenRecordingAtLaunch = m_screenRecording;
}

PermissionWatcher::~PermissionWatcher() = default;

void PermissionWatcher::start()
{
    m_timer.reset();
    m_polling = true;
    scheduleNext();
}

void PermissionWatcher::stop()
{
    m_polling = false;
    m_timer.reset();
}

void PermissionWatcher::poll()
{
    m_spent = std::move(m_timer);
    refresh();
    // A callback of the refresh may have stopped or restarted the poll.
    if (m_polling && !m_timer)
        scheduleNext();
}

void PermissionWatcher::scheduleNext()
{
    const bool granted = m_accessibility && m_screenRecording;
    m_timer = m_clock.schedule(granted ? grantedPoll : missingPoll, false, [this] { poll(); });
}

void PermissionWatcher::refresh()
{
    const bool accessibility = m_probe->accessibility();
    const bool screenRecording = m_probe->screenRecording();

    // The callback comes first, so observers of the published value find the
    // trigger keys already started.
    if (accessibility && !m_accessibility && onAccessibilityGranted)
        onAccessibilityGranted();
    if (accessibility != m_accessibility) {
        logLine(changeLine("accessibility", m_accessibility, accessibility));
        m_accessibility = accessibility;
        emit accessibilityChanged(accessibility);
    }

    const bool microphone = m_probe->microphone();
    if (microphone != m_microphone) {
        logLine(changeLine("microphone", m_microphone, microphone));
        m_microphone = microphone;
        emit microphoneChanged(microphone);
    }

    if (screenRecording != m_screenRecording) {
        logLine(changeLine("screenRecording", m_screenRecording, screenRecording));
        m_screenRecording = screenRecording;
        emit screenRecordingChanged(screenRecording);
    }
}

void PermissionWatcher::requestAccessibility()
{
    logLine(QStringLiteral("user asked to allow accessibility"));
    m_preferences.setAskedAccessibility(true);
    refresh();
    if (!m_accessibility)
        stillMissing(Pane::accessibility);
}

void PermissionWatcher::requestScreenRecording()
{
    logLine(QStringLiteral("user asked to allow screen recording"));
    m_preferences.setAskedScreenRecording(true);
    refresh();
    if (!m_screenRecording)
        stillMissing(Pane::screenRecording);
}

void PermissionWatcher::requestMicrophone()
{
    logLine(QStringLiteral("user asked to allow the microphone"));
    refresh();
    if (!m_microphone)
        stillMissing(Pane::microphone);
}

void PermissionWatcher::stillMissing(Pane pane)
{
    logLine(QStringLiteral("no system prompt: opening Settings"));
    emit helpRequested(pane);
}

QString PermissionWatcher::helpText(Pane pane)
{
    switch (pane) {
    case Pane::accessibility:
        return QCoreApplication::translate(
            "PermissionWatcher",
            "Tolvan reads its keys through the X Input 2 extension of the X server, and this session offers none. "
            "Log in to an X11 session (not Wayland) and start Tolvan again.");
    case Pane::screenRecording:
        return QCoreApplication::translate(
            "PermissionWatcher",
            "Tolvan cannot read the screen from the X server. Start Tolvan inside an X11 session on the display "
            "you want to capture, then try again.");
    case Pane::microphone:
        return QCoreApplication::translate(
            "PermissionWatcher",
            "No microphone is available. Connect one and check in the system settings for sound that it is "
            "listed as an input; the sound server (PipeWire or PulseAudio) must be running.");
    }
    return {};
}

} // namespace tolvan
