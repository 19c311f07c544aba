/*
 * A frameless, always-on-top window covers one screen and catches the overlay's Ctrl shortcuts.
 * showOn installs an application-wide event filter, shows the window and, on the xcb platform,
 * asks for keyboard and pointer grabs, retrying on a timer until both are held or the patience
 * runs out. dismiss and the destructor remove the filter and give the grabs back. Every key event
 * passes through eventFilter into route, which claims Ctrl+Z and the Ctrl+digit tool keys for the
 * callbacks. readyFor prepares the window and its backing store before the first show.
 */
#include "overlay/OverlayPanel.h"

#include "session/MarkKind.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace tolvan {

namespace {

// Milliseconds between two grab attempts while another client still holds the keyboard or the
// pointer.
constexpr int grabRetryMs = 15;

// Ctrl with no other modifier, as the overlay's own shortcuts want it.
bool ctrlAlone(const QKeyEvent* key)
{
    // Equality, not a mask test, so Ctrl+Shift+Z or Ctrl+Alt+1 do not count.
    return key->modifiers() == Qt::ControlModifier;
}

// Ctrl+1 … for the tools of the strip, one digit per mark kind.
bool isToolKey(const QKeyEvent* key)
{
    // Capped at 9 because only Key_1 to Key_9 exist. With six mark kinds, Key_1 to Key_6 match and
    // Key_7 does not.
    const qsizetype tools = std::min<qsizetype>(MarkKind::all().size(), 9);
    return key->key() >= Qt::Key_1 && key->key() < Qt::Key_1 + tools;
}

bool isOverlayShortcut(const QKeyEvent* key)
{
    return ctrlAlone(key) && (key->key() == Qt::Key_Z || isToolKey(key));
}

} // namespace

OverlayPanel::OverlayPanel(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    // The widget paints every pixel itself, so Qt neither erases nor fills a background first.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setWindowTitle(QStringLiteral("Tolvan selection"));
    m_grabRetry.setInterval(grabRetryMs);
    // Each timeout runs another round of tryGrabs.
    connect(&m_grabRetry, &QTimer::timeout, this, &OverlayPanel::tryGrabs);
}

OverlayPanel::~OverlayPanel()
{
    // The flag guards against removing a filter that dismiss has already removed.
    if (m_filtering)
        qApp->removeEventFilter(this);
    releaseGrabs();
}

bool OverlayPanel::usesGrabs()
{
    // Grabs are used only on the xcb (X11) platform plugin.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void OverlayPanel::showOn(QScreen* screen, int grabPatienceMs)
{
    // create() makes the native window first, so windowHandle() can be given the screen before the
    // widget is shown.
    create();
    if (QWindow* window = windowHandle(); window && screen)
        window->setScreen(screen);
    if (screen)
        setGeometry(screen->geometry());
    // Repeated showOn calls install the filter only once.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    show();
    raise();
    activateWindow();

    if (!usesGrabs()) {
        // Without grabs both flags are set, so hasGrabs() is true and releaseGrabs has nothing to
        // undo.
        m_keyboardGrabbed = m_pointerGrabbed = true;
        return;
    }
    m_grabPatienceMs = grabPatienceMs;
    // Patience is measured from here, before the first attempt.
    m_grabClock.start();
    tryGrabs();
}

void OverlayPanel::readyFor(QScreen* screen)
{
    // A shown window is never repainted here, and a store already sized for this screen is left as
    // it is.
    if (!screen || isVisible())
        return;
    const QRect geometry = screen->geometry();
    if (backingStore() && backingStore()->size() == geometry.size())
        return;
    create();
    if (QWindow* window = windowHandle())
        window->setScreen(screen);
    setGeometry(geometry);
    QBackingStore* store = backingStore();
    if (!store)
        return;
    store->resize(geometry.size());
    const QRect whole(QPoint(0, 0), geometry.size());
    store->beginPaint(whole);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        // Source mode writes every pixel opaque black, whatever the store held before.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, Qt::black);
    }
    store->endPaint();
}

void OverlayPanel::tryGrabs()
{
    QWindow* window = windowHandle();
    // Dismissed or not yet shown: stop retrying instead of grabbing for a hidden window.
    if (!window || !isVisible()) {
        m_grabRetry.stop();
        return;
    }
    // A grab already held is not asked for again; only the missing one is retried.
    if (!m_keyboardGrabbed)
        m_keyboardGrabbed = window->setKeyboardGrabEnabled(true);
    if (!m_pointerGrabbed)
        m_pointerGrabbed = window->setMouseGrabEnabled(true);
    if (hasGrabs()) {
        m_grabRetry.stop();
        // The keyboard focus too, so that the window's own key handling and
        // its text fields see the keys as the focused window's.
        window->requestActivate();
        return;
    }
    if (m_grabClock.elapsed() >= m_grabPatienceMs) {
        m_grabRetry.stop();
        // When both grabs are missing, the keyboard is the one reported.
        const QString held = !m_keyboardGrabbed ? QStringLiteral("keyboard") : QStringLiteral("pointer");
        if (onGrabRefused)
            onGrabRefused(held);
        return;
    }
    // The timer is started on the first failure only; later rounds reuse it.
    if (!m_grabRetry.isActive())
        m_grabRetry.start();
}

void OverlayPanel::releaseGrabs()
{
    m_grabRetry.stop();
    QWindow* window = windowHandle();
    // Only grabs actually held are released, and only where grabs are used.
    if (window && usesGrabs()) {
        if (m_keyboardGrabbed)
            window->setKeyboardGrabEnabled(false);
        if (m_pointerGrabbed)
            window->setMouseGrabEnabled(false);
    }
    // Flags are cleared on every platform, so hasGrabs() stays false until the next showOn.
    m_keyboardGrabbed = m_pointerGrabbed = false;
}

void OverlayPanel::dismiss()
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    releaseGrabs();
    // The filter goes first, so no key reaches route while the window hides.
    hide();
}

bool OverlayPanel::route(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the overlay's combinations for the key press that follows,
        // so no shortcut elsewhere in the program fires in their place.
        if (isOverlayShortcut(static_cast<QKeyEvent*>(event))) {
            // An accepted ShortcutOverride makes Qt deliver the combination as an ordinary key
            // press instead of matching it against shortcuts.
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!ctrlAlone(key))
        return false;
    // The callback's answer decides; an unset callback or false lets the key go on as usual.
    if (key->key() == Qt::Key_Z)
        return undoMark && undoMark();
    if (isToolKey(key))
        return toolKey && toolKey(key->key() - Qt::Key_1);
    return false;
}

bool OverlayPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        // At the window, before the focused child gets it.
        if (watched == windowHandle() && route(event))
            return true;
    } else if (type == QEvent::ShortcutOverride) {
        // The override is taken from the window or from any widget whose top-level window is this
        // panel, such as a focused text field.
        const auto* widget = qobject_cast<QWidget*>(watched);
        if ((watched == windowHandle() || (widget && widget->window() == this)) && route(event))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvan
