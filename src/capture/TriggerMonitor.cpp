#include "capture/TriggerMonitor.h"

#include "core/Log.h"
#include "platform/GlobalKeys.h"

#include <QPointer>

#include <chrono>

namespace tolvan {
namespace {

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void logTrigger(Log::Level level, const QString& message)
{
    Log::write(level, Log::Category::trigger, message);
}

} // namespace

TriggerMonitor::TriggerMonitor(KeysSource keys, QObject* parent)
    : QObject(parent), m_source(std::move(keys)), m_clock(steadyMilliseconds)
{
}

TriggerMonitor::~TriggerMonitor()
{
    stop();
}

bool TriggerMonitor::start(const Trigger& trigger, std::function<void(bool otherHeld)> onFire)
{
    stop();
    m_machine.setTrigger(trigger);
    m_onFire = std::move(onFire);

    std::shared_ptr<GlobalKeys> keys = m_source ? m_source() : nullptr;
    int listener = 0;
    if (keys && keys->canListen()) {
        QPointer<TriggerMonitor> self(this);
        // The id is known only after listen() returns; the lost handler
        // reads it from the monitor and compares it with its own.
        auto id = std::make_shared<int>(0);
        listener = keys->listen([this](const KeyEvent& event) { handle(event); },
                                [self, id] {
                                    if (self)
                                        self->connectionLost(*id);
                                });
        *id = listener;
    }
    if (listener == 0) {
        logTrigger(Log::Level::error, QStringLiteral("event tap could not be created for %1").arg(trigger.logName()));
        return false;
    }
    m_keys = std::move(keys);
    m_listener = listener;
    logTrigger(Log::Level::info, QStringLiteral("listening: %1 maxHold=%2ms maxGap=%3ms")
                                     .arg(trigger.logName())
                                     .arg(maxHold)
                                     .arg(maxGap));
    return true;
}

void TriggerMonitor::stop()
{
    if (m_listener != 0) {
        logTrigger(Log::Level::info, QStringLiteral("stopped"));
        m_keys->unlisten(m_listener);
        m_listener = 0;
        m_keys.reset();
    }
    m_machine.reset();
}

void TriggerMonitor::connectionLost(int listener)
{
    // A loss reported for an earlier start has nothing left to stop.
    if (listener == 0 || listener != m_listener)
        return;
    logTrigger(Log::Level::error, QStringLiteral("key events lost: X connection closed"));
    stop();
}

void TriggerMonitor::handle(const KeyEvent& event)
{
    const TriggerMachine::Effects effects = m_machine.handle(event, m_clock());
    if (effects.fire)
        fire(effects.otherHeld);
    if (effects.tap && onTap)
        post(onTap);
    if (effects.paste && onPaste)
        post(onPaste);
    if (effects.escape && onEscape)
        post(onEscape);
}

void TriggerMonitor::fire(bool otherHeld)
{
    logTrigger(Log::Level::info, QStringLiteral("fired: %1%2")
                                     .arg(m_machine.trigger().logName(),
                                          otherHeld ? QStringLiteral(" +modifier") : QString()));
    if (m_onFire)
        post([onFire = m_onFire, otherHeld] { onFire(otherHeld); });
}

void TriggerMonitor::post(const std::function<void()>& callback)
{
    // Queued, so the callback runs after the key event is handled and never
    // inside the key stream's own call; dropped if the monitor goes first.
    QMetaObject::invokeMethod(this, callback, Qt::QueuedConnection);
}

} // namespace tolvan
