#pragma once

#include "platform/PermissionProbe.h"

#include <QtGlobal>

#include <memory>

namespace tolvan {

// The permission probe of an X11 desktop.
//
// It keeps one X connection of its own (opened on first use, opened again
// after the server dropped it) and asks the server about XInput 2 once per
// connection, so a poll of all three permissions costs one X request: the
// 1×1 image of the root window. The microphone comes from Qt Multimedia's
// device list, which follows the sound server without asking X.
class X11PermissionProbe final : public PermissionProbe {
public:
    X11PermissionProbe();
    ~X11PermissionProbe() override;

    bool accessibility() override;
    bool screenRecording() override;
    bool microphone() override;

    // The X requests this probe has sent on its connections so far, counted
    // from the server's sequence numbers; for measuring the cost of a poll.
    quint64 requestsSent() const;

private:
    struct Connection;
    bool connect();

    std::unique_ptr<Connection> m_x;
    quint64 m_requestsOnClosed = 0;
};

} // namespace tolvan
