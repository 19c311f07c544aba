#include "capture/MenuTracker.h"

#include "core/Log.h"

#include <QGuiApplication>
#include <QPromise>
#include <QTimer>

namespace tolvan {

namespace {

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::capture, message);
}

// A wait on a precise timer of the event loop (a monotonic clock). The
// promise is finished even when the tracker goes first, so no waiter hangs.
QFuture<void> sleepOnTimer(std::chrono::milliseconds wait)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QTimer::singleShot(wait, Qt::PreciseTimer, qApp, [promise] { promise->finish(); });
    return future;
}

} // namespace

MenuTracker::MenuTracker(QObject* parent)
    : QObject(parent)
    , m_sleep(sleepOnTimer)
{
}

void MenuTracker::registerPanel(QWindow* window)
{
    if (!window)
        return;
    m_panels.removeAll(nullptr);
    if (!m_panels.contains(window))
        m_panels.append(window);
}

QList<QWindow*> MenuTracker::openMenus() const
{
    QList<QWindow*> menus;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Popup && window->isVisible() && !m_panels.contains(window))
            menus.append(window);
    }
    return menus;
}

QFuture<void> MenuTracker::closeAndSettle()
{
    QList<QWindow*> shown;
    for (const QPointer<QWindow>& panel : m_panels)
        if (panel && panel->isVisible())
            shown.append(panel);
    if (shown.isEmpty())
        return closeMenus();
    logInfo(QStringLiteral("menu panel was open — closing it before capture"));
    for (QWindow* panel : shown)
        panel->close();
    return m_sleep(settle).then(this, [this] { return closeMenus(); }).unwrap();
}

QFuture<void> MenuTracker::closeMenus()
{
    const QList<QWindow*> menus = openMenus();
    if (menus.isEmpty())
        return QtFuture::makeReadyFuture();
    logInfo(QStringLiteral("menu was open — closing it before capture"));
    // Closing the outermost menu closes its submenus too; closing all of them
    // covers menus that are not nested.
    for (QWindow* menu : menus)
        menu->close();
    return pollMenus(polls);
}

QFuture<void> MenuTracker::pollMenus(int left)
{
    if (left == 0 || openMenus().isEmpty())
        return m_sleep(settle);
    return m_sleep(poll).then(this, [this, left] { return pollMenus(left - 1); }).unwrap();
}

} // namespace tolvan
