#include "app/TaskbarPresence.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "menu/IconPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWidget>

namespace tolvan {

namespace {

// The taskbar's handle on the program. It is only ever seen as an entry:
// whenever it is restored or activated it reports that and minimizes again.
class TaskbarWindow : public QWidget {
public:
    explicit TaskbarWindow(std::function<void()> restored)
        : m_restored(std::move(restored))
    {
        setWindowTitle(QStringLiteral("Tolvan"));
        setWindowIcon(QApplication::windowIcon().isNull() ? QIcon::fromTheme(QStringLiteral("tolvan"))
                                                          : QApplication::windowIcon());
        setObjectName(QStringLiteral("tolvanTaskbarWindow"));
        resize(240, 80);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized) && isVisible())
            later();
        else if (event->type() == QEvent::ActivationChange && isActiveWindow())
            later();
        QWidget::changeEvent(event);
    }

private:
    // After the window system has finished the restore: the reopen, then
    // back into the taskbar.
    void later()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            showMinimized();
            m_restored();
        });
    }

    std::function<void()> m_restored;
    bool m_pending = false;
};

} // namespace

TaskbarPresence::TaskbarPresence(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    m_preferences.onChanged(Preferences::Setting::iconPlaceRaw, this, &TaskbarPresence::apply);
}

TaskbarPresence::~TaskbarPresence()
{
    delete m_window.data();
}

void TaskbarPresence::apply()
{
    const QString raw = m_preferences.iconPlaceRaw();
    const bool wanted = IconPlacement::wantsTaskbar(raw);
    if (wanted == present())
        return;
    if (wanted) {
        m_window = new TaskbarWindow([this] { restored(); });
        m_window->showMinimized();
    } else {
        delete m_window.data();
    }
    Log::write(Log::Level::info, Log::Category::app,
               QStringLiteral("icon: ") + toString(IconPlacement::placeOf(raw)));
}

void TaskbarPresence::restored()
{
    if (onReopen)
        onReopen();
}

} // namespace tolvan
