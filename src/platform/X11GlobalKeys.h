#pragma once

#include "platform/GlobalKeys.h"
#include "platform/X11RawKeyDecoder.h"

#include <QList>
#include <QObject>

#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace tolvan {

// GlobalKeys on an X server, over one XCB connection of its own.
//
// Key events are XInput 2.2 raw key events of all master devices, selected
// on the root window while anybody listens: each key arrives once, and raw
// events keep coming while another client (our own overlay too) grabs the
// keyboard. Hot keys are passive grabs on the root window, each with the
// Lock and Num Lock variants. Keys are named from the server's keymap and
// modifier mapping, read again when XKB (or, without it, the core protocol)
// announces a change; hot keys then move with their key. The connection is
// read from the event loop when its socket has data, and again after every
// reply waited for on it (events read while waiting do not wake a socket
// notifier): no timers, no polling, nothing while the keyboard is idle.
class X11GlobalKeys final : public QObject, public GlobalKeys {
    Q_OBJECT
public:
    // Connects to $DISPLAY; null when that fails.
    static std::shared_ptr<X11GlobalKeys> open();
    ~X11GlobalKeys() override;

    bool isLost() const override { return m_lost; }
    bool canListen() const override { return m_xinputOpcode != 0 && !m_lost; }
    int listen(KeyHandler onKey, LostHandler onLost) override;
    void unlisten(int listener) override;

    int grab(quint32 id, Chord chord) override;
    void ungrab(quint32 id) override;
    void setHotKeyHandlers(std::function<void(quint32 id)> pressed,
                           std::function<void(quint32 id, int status)> dropped) override;

    // Reads and handles every event the connection holds.
    void drain();

private:
    struct Listener {
        int id = 0;
        KeyHandler onKey;
        LostHandler onLost;
    };
    struct Grab {
        Chord chord;
        QList<quint8> keycodes;
        quint16 mask = 0;
        QList<quint16> variants; // mask with Lock, Num Lock, both
        bool down = false;
    };

    explicit X11GlobalKeys(xcb_connection_t* connection, int screen);

    bool loadKeymap();
    void selectKeys(bool on);
    void dispatch(const void* event);
    void keyEvent(const void* event, bool press);
    void mappingChanged();
    bool plan(Grab& grab) const;
    int grabPlanned(const Grab& grab);
    void releaseVariants(const Grab& grab);
    void lose();
    void drainLater();
    void settle();

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint8 m_xinputOpcode = 0;
    quint8 m_xkbEvent = 0; // first event code of XKB, 0 without it
    bool m_keymapStale = false;
    bool m_lost = false;
    bool m_drainQueued = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    X11RawKeyDecoder m_decoder;

    std::vector<Listener> m_listeners;
    int m_nextListener = 1;
    bool m_dispatching = false;

    std::map<quint32, Grab> m_grabs;
    std::function<void(quint32)> m_hotKeyPressed;
    std::function<void(quint32, int)> m_hotKeyDropped;
};

} // namespace tolvan
