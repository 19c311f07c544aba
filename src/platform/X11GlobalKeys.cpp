#include "platform/X11GlobalKeys.h"

#include "platform/XcbReply.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace tolvan {
namespace {

constexpr quint16 interestingState = 0xff; // Shift … Mod5; button bits aside

} // namespace

std::shared_ptr<X11GlobalKeys> X11GlobalKeys::open()
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::shared_ptr<X11GlobalKeys> keys(new X11GlobalKeys(connection, screen));
    if (keys->m_root == 0 || !keys->loadKeymap())
        return nullptr;
    return keys;
}

X11GlobalKeys::X11GlobalKeys(xcb_connection_t* connection, int screen) : m_connection(connection)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        m_root = screens.data->root;

    // Raw events reach every client regardless of grabs only from XInput 2.1
    // on; 2.2 is what we announce and need.
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
    if (xinput && xinput->present) {
        XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
        if (version
            && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2)))
            m_xinputOpcode = xinput->major_opcode;
    }
    m_decoder.setXInputOpcode(m_xinputOpcode);

    // A held hot key repeats as presses only, without the releases in
    // between, so one press is one action.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (xkb && xkb->present) {
        XcbReply<xcb_xkb_use_extension_reply_t> use(
            xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
        if (use && use->supported) {
            const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
            XcbReply<xcb_xkb_per_client_flags_reply_t>(xcb_xkb_per_client_flags_reply(
                connection,
                xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
                nullptr));
            // A client that speaks XKB no longer gets the core MappingNotify;
            // keymap changes come as XKB events instead.
            m_xkbEvent = xkb->first_event;
            const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
            const uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
            xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
            xcb_flush(connection);
        }
    }

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11GlobalKeys::drain);
    drainLater();
}

X11GlobalKeys::~X11GlobalKeys()
{
    m_notifier.reset();
    // Closing the connection ends its grabs and event selections.
    xcb_disconnect(m_connection);
}

bool X11GlobalKeys::loadKeymap()
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const quint8 first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const xcb_get_keyboard_mapping_cookie_t keysCookie = xcb_get_keyboard_mapping(m_connection, first, quint8(count));
    const xcb_get_modifier_mapping_cookie_t modsCookie = xcb_get_modifier_mapping(m_connection);
    XcbReply<xcb_get_keyboard_mapping_reply_t> keys(xcb_get_keyboard_mapping_reply(m_connection, keysCookie, nullptr));
    XcbReply<xcb_get_modifier_mapping_reply_t> mods(xcb_get_modifier_mapping_reply(m_connection, modsCookie, nullptr));
    drainLater();
    if (!keys || !mods)
        return false;

    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keys.get());
    const int keysymCount = xcb_get_keyboard_mapping_keysyms_length(keys.get());
    const xcb_keycode_t* modifiers = xcb_get_modifier_mapping_keycodes(mods.get());
    const int modifierCount = xcb_get_modifier_mapping_keycodes_length(mods.get());
    m_decoder.setKeymap(X11Keymap(first, keys->keysyms_per_keycode, QList<quint32>(keysyms, keysyms + keysymCount),
                                  mods->keycodes_per_modifier,
                                  QList<quint8>(modifiers, modifiers + modifierCount)));
    return true;
}

void X11GlobalKeys::drainLater()
{
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_drainQueued = false;
            drain();
        },
        Qt::QueuedConnection);
}

void X11GlobalKeys::drain()
{
    if (m_lost)
        return;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            dispatch(event);
            std::free(event);
            if (m_lost)
                return;
        }
        if (xcb_connection_has_error(m_connection)) {
            lose();
            return;
        }
        if (!m_keymapStale)
            return;
        // Reading the new keymap waits for replies; what arrives meanwhile
        // is read in the next round.
        mappingChanged();
    }
}

void X11GlobalKeys::dispatch(const void* event)
{
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    const quint8 type = generic->response_type & 0x7f;
    if (m_xkbEvent != 0 && type == m_xkbEvent) {
        // A change announced in several events (one per device, one per
        // part) is read once, before the next key needs it.
        const quint8 xkbType = static_cast<const quint8*>(event)[1];
        if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
            m_keymapStale = true;
        return;
    }
    if (m_keymapStale && (type == XCB_GE_GENERIC || type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE))
        mappingChanged();
    switch (type) {
    case XCB_GE_GENERIC:
        if (std::optional<KeyEvent> key = m_decoder.decode(event)) {
            m_dispatching = true;
            // Listeners added meanwhile wait for the next event; removed ones
            // are skipped and swept afterwards.
            const size_t count = m_listeners.size();
            for (size_t i = 0; i < count; ++i)
                if (m_listeners[i].id != 0)
                    m_listeners[i].onKey(*key);
            m_dispatching = false;
            std::erase_if(m_listeners, [](const Listener& l) { return l.id == 0; });
        }
        break;
    case XCB_KEY_PRESS: keyEvent(event, true); break;
    case XCB_KEY_RELEASE: keyEvent(event, false); break;
    case XCB_MAPPING_NOTIFY: {
        const auto* mapping = static_cast<const xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER)
            m_keymapStale = true;
        break;
    }
    default:
        // Errors of requests not waited for (an ungrab of a key that is no
        // longer ours) change nothing.
        break;
    }
}

// --- The key stream

int X11GlobalKeys::listen(KeyHandler onKey, LostHandler onLost)
{
    if (!canListen())
        return 0;
    const bool first = std::none_of(m_listeners.begin(), m_listeners.end(), [](const Listener& l) { return l.id; });
    const int id = m_nextListener++;
    m_listeners.push_back({id, std::move(onKey), std::move(onLost)});
    if (first)
        selectKeys(true);
    return id;
}

void X11GlobalKeys::unlisten(int listener)
{
    auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                           [listener](const Listener& l) { return l.id == listener && listener != 0; });
    if (it == m_listeners.end())
        return;
    if (m_dispatching)
        it->id = 0;
    else
        m_listeners.erase(it);
    if (std::none_of(m_listeners.begin(), m_listeners.end(), [](const Listener& l) { return l.id; }))
        selectKeys(false);
}

void X11GlobalKeys::selectKeys(bool on)
{
    if (m_lost)
        return;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.mask = on ? XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE : 0;
    xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
    if (!on) {
        xcb_flush(m_connection);
        return;
    }
    // Modifiers already held when listening starts count as held.
    XcbReply<xcb_query_keymap_reply_t> down(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    if (down) {
        std::array<quint8, 32> keys{};
        std::copy(std::begin(down->keys), std::end(down->keys), keys.begin());
        m_decoder.setKeysDown(keys);
    }
    drainLater();
}

void X11GlobalKeys::mappingChanged()
{
    m_keymapStale = false;
    if (!loadKeymap())
        return; // the connection broke; drain() finds out
    // Hot keys are grabbed by keycode and modifier bits, both of which the
    // new mapping may have moved.
    for (auto it = m_grabs.begin(); it != m_grabs.end();) {
        const quint32 id = it->first;
        Grab& old = it->second;
        Grab renewed{old.chord, {}, 0, {}, old.down};
        const bool planned = plan(renewed);
        if (planned && renewed.keycodes == old.keycodes && renewed.variants == old.variants) {
            ++it;
            continue;
        }
        releaseVariants(old);
        const int status = planned ? grabPlanned(renewed) : notInKeymap;
        if (status == 0) {
            renewed.down = false;
            it->second = renewed;
            ++it;
            continue;
        }
        it = m_grabs.erase(it);
        if (m_hotKeyDropped)
            m_hotKeyDropped(id, status);
    }
}

// --- Hot keys

int X11GlobalKeys::grab(quint32 id, Chord chord)
{
    ungrab(id);
    if (m_lost)
        return noConnection;
    Grab grab{chord, {}, 0, {}, false};
    if (!plan(grab))
        return notInKeymap;
    const int status = grabPlanned(grab);
    if (status == 0)
        m_grabs[id] = grab;
    return status;
}

void X11GlobalKeys::ungrab(quint32 id)
{
    auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    releaseVariants(it->second);
    m_grabs.erase(it);
}

bool X11GlobalKeys::plan(Grab& grab) const
{
    const X11Keymap& keymap = m_decoder.keymap();
    const std::optional<quint16> mask = keymap.maskOf(grab.chord.modifiers);
    grab.keycodes = keymap.keycodesOf(grab.chord.keysym);
    if (!mask || grab.keycodes.isEmpty())
        return false;
    grab.mask = *mask;
    // Caps Lock and Num Lock are modifiers to the server: without a grab per
    // combination the key would not fire while either is on.
    grab.variants.clear();
    for (const quint16 extra : {quint16(0), keymap.lockMask(), keymap.numLockMask(),
                                quint16(keymap.lockMask() | keymap.numLockMask())})
        if (!grab.variants.contains(quint16(grab.mask | extra)))
            grab.variants.append(quint16(grab.mask | extra));
    return true;
}

int X11GlobalKeys::grabPlanned(const Grab& grab)
{
    struct Sent {
        quint8 keycode;
        quint16 modifiers;
        xcb_void_cookie_t cookie;
    };
    std::vector<Sent> sent;
    for (const quint8 keycode : grab.keycodes)
        for (const quint16 modifiers : grab.variants)
            sent.push_back({keycode, modifiers,
                            xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    int status = 0;
    std::vector<Sent> held;
    for (const Sent& s : sent) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, s.cookie));
        if (!error)
            held.push_back(s);
        else if (status == 0)
            status = error->error_code;
    }
    if (status == 0 && xcb_connection_has_error(m_connection))
        status = noConnection;
    drainLater();
    if (status != 0) {
        // Half a grab would swallow the key in some lock states and run
        // nothing: give back every variant that was granted.
        for (const Sent& s : held)
            xcb_ungrab_key(m_connection, s.keycode, m_root, s.modifiers);
        settle();
    }
    return status;
}

// Waits until the server has handled every request sent so far. A flush only
// hands the bytes to the socket; another client's grab may still be served
// first, so a released key would look taken for a moment after we said so.
void X11GlobalKeys::settle()
{
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    drainLater(); // events read while waiting never wake the notifier
}

void X11GlobalKeys::releaseVariants(const Grab& grab)
{
    if (m_lost)
        return;
    for (const quint8 keycode : grab.keycodes)
        for (const quint16 modifiers : grab.variants)
            xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
    settle();
}

void X11GlobalKeys::setHotKeyHandlers(std::function<void(quint32 id)> pressed,
                                      std::function<void(quint32 id, int status)> dropped)
{
    m_hotKeyPressed = std::move(pressed);
    m_hotKeyDropped = std::move(dropped);
}

void X11GlobalKeys::keyEvent(const void* event, bool press)
{
    // Key events reach this connection only through its passive grabs, and
    // while one is active (until its key comes up) for every key.
    const auto* key = static_cast<const xcb_key_press_event_t*>(event);
    const X11Keymap& keymap = m_decoder.keymap();
    const quint16 state = key->state & interestingState & ~(keymap.lockMask() | keymap.numLockMask());
    for (auto& [id, grab] : m_grabs) {
        if (!grab.keycodes.contains(key->detail))
            continue;
        if (!press) {
            grab.down = false;
            continue;
        }
        if (state != grab.mask || grab.down)
            continue;
        grab.down = true;
        if (m_hotKeyPressed)
            m_hotKeyPressed(id);
    }
}

// --- Losing the connection

void X11GlobalKeys::lose()
{
    m_lost = true;
    // A dead socket stays readable: leaving the notifier on would spin.
    m_notifier->setEnabled(false);
    m_grabs.clear();
    std::vector<Listener> listeners;
    listeners.swap(m_listeners);
    // Told from the event loop, not from here: a listener that lets go of
    // the last reference must not destroy this object under our feet.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [listeners = std::move(listeners)] {
            for (const Listener& listener : listeners)
                if (listener.id != 0 && listener.onLost)
                    listener.onLost();
        },
        Qt::QueuedConnection);
}

} // namespace tolvan
