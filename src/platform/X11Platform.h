#pragma once

#include "platform/Platform.h"

#include <memory>
#include <mutex>

namespace tolvan {

// The services of an X11 desktop: XInput 2 keys and root grabs, the root
// window's image, the EWMH window list, probes that try each permission,
// and the Secret Service keyring with the file store beside it (see
// SystemKeyring). Each service keeps a connection of its own to $DISPLAY,
// made on first use and again after it broke.
class X11Platform final : public Platform {
public:
    explicit X11Platform(Choice choice);
    ~X11Platform() override;

    // The desktop's services when the display did not answer at start-up
    // (TOLVAN_PLATFORM=x11 without one); none otherwise.
    QList<Unavailable> unavailable() const override;

    std::shared_ptr<GlobalKeys> globalKeys() override;
    std::unique_ptr<ScreenGrabber> screenGrabber(bool sharedMemory = true) override;
    bool syncApplicationConnection() override;
    void whenApplicationConnectionHandled(QObject* context, std::function<void(bool)> handled) override;
    WindowList& windowList() override;
    std::unique_ptr<PermissionProbe> permissionProbe() override;
    Keyring& keyring() override;
    PanelShapes& panelShapes() override;
    std::unique_ptr<PointerWatch> pointerWatch(QString* error = nullptr) override;

private:
    std::unique_ptr<PanelShapes> m_shapes;
    struct Keyrings;

    std::weak_ptr<GlobalKeys> m_keys; // main thread
    std::unique_ptr<WindowList> m_windows;
    // Made on first use: the file store's folder follows $XDG_DATA_HOME as it
    // is then.
    std::once_flag m_keyringsMade;
    std::unique_ptr<Keyrings> m_keyrings;
};

} // namespace tolvan
