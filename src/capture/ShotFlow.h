#pragma once

#include "capture/CaptureBackend.h"
#include "capture/CaptureRequest.h"
#include "capture/Captured.h"
#include "capture/MenuTracker.h"
#include "capture/SelectionOverlay.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

class ChatCopy;
class LastShotActions;
class PermissionWatcher;
class Preferences;
class SecretStep;
class ShotSave;
class ShotStatus;

// One shot from its request to its files: the screen permission checked,
// the program's menus closed, the screen frozen by the backend (running the
// overlay for an interactive request), an empty picture refused, secrets
// and the user's covers painted and the areas saved. At most one capture
// runs at a time; the flow is a chain of continuations on the main thread.
class ShotFlow : public QObject {
    Q_OBJECT

public:
    // `preflight` says whether the screen can be read now; none: it cannot.
    ShotFlow(std::unique_ptr<CaptureBackend> backend, Preferences& prefs, ShotStatus& status, SecretStep& secrets,
             ShotSave& save, ChatCopy& chat, LastShotActions& last, std::function<bool()> preflight,
             QObject* parent = nullptr);
    ~ShotFlow() override;

    CaptureBackend& backend() { return *m_backend; }
    // The menus and panels closed before every freeze.
    MenuTracker& menus() { return m_menus; }

    // Set by the application.
    std::function<void()> onScreenCaptureBlocked; // a capture refused for want of the screen permission
    std::function<void()> didFreeze;              // a shot of a given rectangle produced its areas
    void setPermissions(PermissionWatcher* permissions);
    void setPreflight(std::function<bool()> preflight) { m_preflight = std::move(preflight); }

    // Returns at once; the shot starts from the event loop after `delay`
    // seconds. `noteNear` (global points) is the pinned area the shot was
    // taken of. The caller has checked that no capture runs.
    void capture(const CaptureRequest& request, double delay, std::optional<QRectF> noteNear);
    // A trigger while capturing: the selection is cancelled, keeping what
    // was drawn.
    void cancelForRetrigger();
    // The trigger's single tap: the overlay's microphone while capturing,
    // else the note bar's.
    void triggerTapped();
    // Stops what the user is selecting.
    void cancelSelection(SelectionOverlay::CloseReason reason);
    // Lets the user choose one area in the overlay; nothing is saved. None
    // when cancelled, refused or failed.
    QFuture<std::optional<QRectF>> selectAreaToPin();

    // Whether a capture may start; says why not to the user when it may not.
    bool canCapture();
    // The steps every capture starts with: the note bar closed, the last
    // error cleared and permission checked; true once capturing is set.
    bool beginCapture();

    static QString notAllowedText();
    static QString blankText();

private:
    struct Shot {
        CaptureRequest request;
        std::optional<QRectF> noteNear;
        bool multiRegion = false;
    };

    void runShot(const Shot& shot);
    void captured(const Shot& shot, const CaptureBackend::Outcome& outcome);
    void checked(const Shot& shot, const std::optional<Captured>& capture);
    void endShot();

    std::unique_ptr<CaptureBackend> m_backend;
    Preferences& m_prefs;
    ShotStatus& m_status;
    SecretStep& m_secrets;
    ShotSave& m_save;
    ChatCopy& m_chat;
    LastShotActions& m_last;
    std::function<bool()> m_preflight;
    QPointer<PermissionWatcher> m_permissions;
    MenuTracker m_menus;
};

} // namespace tolvan
