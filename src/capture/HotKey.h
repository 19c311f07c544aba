#pragma once

#include "core/HotKeyChoice.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace tolvan {

class GlobalKeys;

// The note key: N with a chosen set of modifiers as a global shortcut that
// works in every application, grabbed from the desktop (with Caps Lock and
// Num Lock on too). The app owns one, id 1.
//
// Lives on the main thread; the action runs there from the event loop,
// once per press however long the key is held.
class HotKey {
public:
    using Choice = HotKeyChoice;

    // Where the desktop's keyboard comes from, asked at every registration
    // (the program hands the platform's, which opens a new one after a
    // lost connection).
    using KeysSource = std::function<std::shared_ptr<GlobalKeys>()>;

    explicit HotKey(KeysSource keys, quint32 id = 1);
    // Gives the key back: a shortcut that outlives its owner would swallow
    // the combination.
    ~HotKey();

    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    // Drops the previous grab and action, then grabs `choice` and files
    // `action` under this key's id. `off` grabs nothing and returns true.
    // False, with the reason in the log, when the desktop refuses the
    // combination (another application holds it) or there is no desktop.
    bool registerKey(Choice choice, std::function<void()> action);

    bool isRegistered() const { return m_keys != nullptr; }
    quint32 id() const { return m_id; }

private:
    void unregister();

    KeysSource m_source;
    quint32 m_id;
    std::shared_ptr<GlobalKeys> m_keys; // set while the grab is held
};

} // namespace tolvan
