#include "capture/HotKey.h"

#include "core/Log.h"
#include "platform/GlobalKeys.h"

#include <QCoreApplication>

#include <map>

namespace tolvan {
namespace {

struct Filed {
    HotKeyChoice choice;
    std::function<void()> action;
};

// The actions of the registered hot keys by id, shared by every HotKey and
// read by the one press handler. Main thread only.
std::map<quint32, Filed>& actions()
{
    static std::map<quint32, Filed> filed;
    return filed;
}

GlobalKeys::Chord chordOf(HotKeyChoice choice)
{
    switch (choice) {
    case HotKeyChoice::optionCommandN: return {KeySym::n, quint8(KeyMod::super | KeyMod::alt)};
    case HotKeyChoice::controlOptionCommandN:
        return {KeySym::n, quint8(KeyMod::control | KeyMod::super | KeyMod::alt)};
    case HotKeyChoice::controlCommandN: return {KeySym::n, quint8(KeyMod::control | KeyMod::super)};
    case HotKeyChoice::off: break;
    }
    return {};
}

void logRefused(HotKeyChoice choice, int status)
{
    Log::write(Log::Level::error, Log::Category::trigger,
               QStringLiteral("hot key %1 refused (%2)").arg(toString(choice)).arg(status));
}

void pressed(quint32 id)
{
    auto it = actions().find(id);
    if (it == actions().end() || !it->second.action)
        return;
    // After the key event is handled, never from inside the key stream.
    QMetaObject::invokeMethod(QCoreApplication::instance(), it->second.action, Qt::QueuedConnection);
}

void dropped(quint32 id, int status)
{
    // The keymap moved the key and its new place is taken: no action stays.
    auto it = actions().find(id);
    if (it == actions().end())
        return;
    logRefused(it->second.choice, status);
    actions().erase(it);
}

} // namespace

HotKey::HotKey(KeysSource keys, quint32 id) : m_source(std::move(keys)), m_id(id) {}

HotKey::~HotKey()
{
    unregister();
}

void HotKey::unregister()
{
    if (m_keys) {
        m_keys->ungrab(m_id);
        m_keys.reset();
    }
    actions().erase(m_id);
}

bool HotKey::registerKey(Choice choice, std::function<void()> action)
{
    unregister();
    if (choice == Choice::off)
        return true;

    std::shared_ptr<GlobalKeys> keys = m_source ? m_source() : nullptr;
    if (!keys) {
        logRefused(choice, GlobalKeys::noConnection);
        return false;
    }
    keys->setHotKeyHandlers(pressed, dropped);
    actions()[m_id] = {choice, std::move(action)};
    const int status = keys->grab(m_id, chordOf(choice));
    if (status != 0) {
        logRefused(choice, status);
        actions().erase(m_id);
        return false;
    }
    m_keys = std::move(keys);
    Log::write(Log::Level::info, Log::Category::trigger, QStringLiteral("hot key: %1").arg(toString(choice)));
    return true;
}

} // namespace tolvan
