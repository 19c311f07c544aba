#pragma once

#include "platform/Platform.h"

#include <memory>

namespace tolvan {

// The family of no desktop. Each service that needs one refuses in the way
// its interface has for "not there", and says so in unavailable():
//
// - global keys: nothing can be listened to (listen() gives 0) and every
//   grab answers GlobalKeys::noConnection;
// - screen grabber: every grab fails with noConnection and a detail that
//   names this family; the desktop has no size;
// - window list: not connected, no list and no active window;
// - permission probe: accessibility, screen recording and microphone all
//   read as not granted;
// - keyring: every read, add and remove answers Keyring::Status::unavailable
//   (with TOLVAN_KEYRING=file: the file store);
// - panel shapes: no input shape can be set and no compositor runs.
//
// The application's own Qt connection is none, so syncApplicationConnection()
// is false.
class NullPlatform final : public Platform {
public:
    explicit NullPlatform(Choice choice);
    ~NullPlatform() override;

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
    std::shared_ptr<GlobalKeys> m_keys;
    std::unique_ptr<WindowList> m_windows;
    std::unique_ptr<Keyring> m_keyring;
};

} // namespace tolvan
