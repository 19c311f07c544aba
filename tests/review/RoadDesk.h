#pragma once

// The hands and eyes of a test that drives running copies of the program on
// the review road: the X server's view, the keyboard and mouse, controls
// found by their accessible names, pictures of windows kept in
// /tmp/review-road-png/.
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/CopyControls.h"
#include "support/RunningCopy.h"
#include "support/ShotHands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>

#include <memory>
#include <optional>

namespace tolvan::test {

class RoadDesk {
protected:
    inline static const QString pictures = QStringLiteral("/tmp/review-road-png");

    RoadDesk() { QDir().mkpath(pictures); }

    // The maker's settings: the project chosen, and keys of its own, as two
    // copies cannot hold one hot key: the double tap reaches the reviewer
    // alone.
    static std::function<void(Preferences&)> makerSettings(const QString& project)
    {
        return [project](Preferences& prefs) {
            prefs.selectProject(project);
            prefs.setTriggerKeyRaw(QStringLiteral("rightOption"));
            prefs.setNoteHotKeyRaw(QStringLiteral("controlOptionCommandN"));
        };
    }
    // The reviewer has chosen to review in its menu before.
    static void reviewerSettings(Preferences& prefs) { prefs.setModeRaw(QStringLiteral("review")); }
    // Both copies talk to the mailbox at `url`, their controls on the
    // accessibility bus.
    static void toMailbox(const QList<RunningCopy*>& copies, const QUrl& url)
    {
        for (RunningCopy* copy : copies) {
            copy->setEnv(QStringLiteral("TOLVAN_MAILBOX_URL"), url.toString());
            copy->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
    }

    std::optional<QRect> control(const RunningCopy& copy, const QString& name, const QString& role = {})
    {
        return m_controls.find(copy.pid(), name, role);
    }
    QString controls(const RunningCopy& copy) { return m_controls.list(copy.pid()); }
    bool clickControl(const RunningCopy& copy, const QString& name, const QString& role = {})
    {
        return m_controls.click(m_hands, copy.pid(), name, role);
    }

    // The copy's window with this title, none while it shows none.
    std::optional<quint64> windowTitled(const RunningCopy& copy, const QString& title, bool dialog = false)
    {
        for (const quint64 id : copy.windows(m_server))
            if (m_server.title(id) == title && m_server.geometry(id).width() > 100
                && (!dialog || m_server.property(id, "_NET_WM_WINDOW_TYPE")
                                   .contains(m_server.atom("_NET_WM_WINDOW_TYPE_DIALOG"))))
                return id;
        return std::nullopt;
    }

    // Brings the copy's window forward with a taskbar action, as a second
    // launch does: true once the window manager made it the active one.
    bool bringForward(const RunningCopy& copy, const QString& action, quint64 window)
    {
        if (!copy.hand({QStringLiteral("--taskbar-action=") + action}))
            return false;
        return waitUntil([&] {
            return m_server.property(m_server.root(), "_NET_ACTIVE_WINDOW") == QList<quint32>{quint32(window)};
        }, 10'000);
    }

    // Opens the copy's tray panel with a click on its icon: true once a
    // window of the copy shows beside the icon. The tray may still be
    // settling the icon's place at the first click: a second one follows.
    bool openPanel(const RunningCopy& copy)
    {
        std::optional<quint64> icon;
        if (!waitUntil([&] { return (icon = copy.trayIcon(m_server)).has_value(); }, 15'000))
            return false;
        const auto panelShown = [&] {
            for (const quint64 id : copy.windows(m_server)) {
                const QRect frame = m_server.geometry(id);
                if (frame.width() > 200 && frame.height() > 100 && frame.top() > m_server.geometry(*icon).bottom()) {
                    m_panel = id;
                    return true;
                }
            }
            return false;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            waitUntil([] { return false; }, 300);
            m_hands.click(m_server.geometry(*icon).center());
            if (waitUntil(panelShown, 3000))
                return true;
        }
        m_lastIcon = m_server.geometry(*icon);
        return false;
    }

    // A picture of what the desktop shows of the window (with a margin for
    // its frame), kept under `name`.
    void picture(quint64 window, const QString& name)
    {
        waitUntil([] { return false; }, 300);
        const QRect frame = m_server.geometry(window).adjusted(-4, -30, 4, 4).intersected(QRect(0, 0, 4000, 4000));
        const auto shot = m_grabber->grab(frame);
        ASSERT_TRUE(shot.has_value()) << name.toStdString();
        shot->save(pictures + "/" + name + ".png");
    }

    // A shot as the reviewer takes one: the double tap, the drag, a note
    // typed into the shot's note field, Return.
    bool shootWithNote(RunningCopy& copy, QPoint from, QPoint to, const QString& note)
    {
        const qsizetype shown = copy.logCount(QStringLiteral("overlay shown"));
        m_hands.moveTo(QPoint(20, 20));
        m_hands.tapKey(ShotHands::keySuperR);
        m_hands.tapKey(ShotHands::keySuperR);
        if (!waitUntil([&] { return copy.logCount(QStringLiteral("overlay shown")) > shown; }, 10'000))
            return false;
        waitUntil([] { return false; }, 300);
        m_hands.drag(from, to);
        waitUntil([] { return false; }, 500);
        m_hands.type(note);
        waitUntil([] { return false; }, 300);
        m_hands.tapKey(ShotHands::keyReturn);
        return true;
    }

    // The whole desktop kept for a failure, and what the copy shows on it.
    QString debugScreen(const RunningCopy& copy)
    {
        if (const auto shot = m_grabber->grab(QRect(0, 0, 1920, 1080)))
            shot->save(pictures + "/failure-desktop.png");
        QStringList shown{QStringLiteral("icon at %1,%2 %3x%4")
                              .arg(m_lastIcon.x())
                              .arg(m_lastIcon.y())
                              .arg(m_lastIcon.width())
                              .arg(m_lastIcon.height())};
        for (const quint64 id : copy.windows(m_server)) {
            const QRect frame = m_server.geometry(id);
            shown.append(QStringLiteral("%1 \"%2\" %3,%4 %5x%6")
                             .arg(id)
                             .arg(m_server.title(id))
                             .arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height()));
        }
        return shown.join(u'\n');
    }

    ServerView m_server;
    ShotHands m_hands;
    CopyControls m_controls;
    std::unique_ptr<ScreenGrabber> m_grabber = Platform::shared().screenGrabber();
    QRect m_lastIcon;
    quint64 m_panel = 0; // the tray panel last opened
};

} // namespace tolvan::test
