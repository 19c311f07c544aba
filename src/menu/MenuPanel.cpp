#include "menu/MenuPanel.h"

#include "menu/MenuBarContent.h"
#include "menu/MenuLook.h"
#include "ui/PanelCut.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace tolvan {

namespace {

// A click on the tray icon while the panel is open first closes the panel
// (the popup sees the press); the icon's own report of that click, if it
// still comes, arrives this soon after.
constexpr qint64 closingClickMs = 400;

} // namespace

MenuPanel::Placement MenuPanel::place(QSize size, const QRect& anchor, const QRect& available, bool clearOfAnchor)
{
    const int w = size.width(), h = size.height();
    int x = anchor.x() + anchor.width() / 2 - w / 2;
    x = std::max(x, available.left() + screenMargin);
    // When the panel is wider than the area allows, the right bound wins.
    x = std::min(x, available.x() + available.width() - w - screenMargin);
    const int anchorY = anchor.y() + anchor.height() / 2;
    const bool upper = anchorY < available.y() + available.height() / 2;
    Placement placed;
    if (upper) {
        placed.edge = Placement::Edge::top;
        placed.y = available.y() + edgeGap;
        if (clearOfAnchor)
            placed.y = std::max(placed.y, anchor.y() + anchor.height() + edgeGap);
        placed.frame = QRect(x, placed.y, w, h);
    } else {
        placed.edge = Placement::Edge::bottom;
        placed.y = available.y() + available.height() - edgeGap;
        if (clearOfAnchor)
            placed.y = std::min(placed.y, anchor.y() - edgeGap);
        placed.frame = QRect(x, placed.y - h, w, h);
    }
    return placed;
}

MenuPanel::MenuPanel(MenuBarContent* content, QWidget* parent)
    // Not a Qt::Popup: Qt leaves popups out of the accessibility tree, and a
    // screen reader could not reach the rows. An undecorated tool window
    // the window manager leaves alone (no taskbar entry, exactly where it
    // is put) that grabs the pointer and the keyboard while it is open
    // behaves as the popup did.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Tolvan"));
    m_content->setParent(this);
    m_content->move(0, 0);
    resize(m_content->size());
    connect(m_content, &MenuBarContent::heightChanged, this, [this](int height) { follow(height); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            close();
    });
}

MenuPanel::~MenuPanel() = default;

void MenuPanel::toggle(const QRect& anchor)
{
    if (isVisible()) {
        close();
        return;
    }
    if (m_closedByPress.isValid() && m_closedByPress.elapsed() < closingClickMs
        && (anchor.isEmpty() || anchor.adjusted(-4, -4, 4, 4).contains(m_closingPress))) {
        m_closedByPress.invalidate();
        return;
    }
    open(anchor);
}

void MenuPanel::open(const QRect& anchor)
{
    m_closedByPress.invalidate();
    const QPoint pointer = QCursor::pos();
    const QRect at = anchor.isEmpty() ? QRect(pointer, QSize(1, 1)) : anchor;
    QScreen* screen = QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_content->rebuild();
    if (screen) {
        m_placement = place(m_content->size(), at, screen->availableGeometry(), !anchor.isEmpty());
        setGeometry(m_placement->frame);
    }
    show();
    raise();
    activateWindow();
    takeInput();
    m_content->opened();
}

void MenuPanel::takeInput()
{
    QWindow* window = windowHandle();
    if (!window || !isVisible() || QApplication::activePopupWidget())
        return;
    // Every press then comes here, outside ones too: they close the panel
    // and reach nothing else, on the tray icon no more than elsewhere.
    window->setKeyboardGrabEnabled(true);
    window->setMouseGrabEnabled(true);
}

void MenuPanel::returnInput()
{
    if (QWindow* window = windowHandle()) {
        window->setMouseGrabEnabled(false);
        window->setKeyboardGrabEnabled(false);
    }
}

bool MenuPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A menu of a row takes the grabs while it is open and releases them
    // as it closes: the panel takes them back once no menu is left.
    if (event->type() == QEvent::Hide && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
        // isAncestorOf() stops at window borders, and a menu is a window.
        for (const QWidget* up = static_cast<QWidget*>(watched)->parentWidget(); up; up = up->parentWidget())
            if (up == this) {
                QTimer::singleShot(0, this, [this] { takeInput(); });
                break;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void MenuPanel::follow(int height)
{
    QRect frame = geometry();
    frame.setHeight(height);
    if (m_placement && m_placement->edge == Placement::Edge::bottom)
        frame.moveTop(m_placement->y - height);
    else if (m_placement && m_placement->edge == Placement::Edge::top)
        frame.moveTop(m_placement->y);
    if (m_placement)
        m_placement->frame = frame;
    setGeometry(frame);
}

void MenuPanel::shape()
{
    if (!isVisible())
        return;
    // Without a compositor the translucent corners would show black.
    PanelCut::apply(*this, PanelCut::rounded(QRectF(rect()), radius));
}

void MenuPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    p.fillPath(path, MenuLook::background(pal));
    p.setPen(QPen(MenuLook::primary(pal, MenuLook::isDark(pal) ? 0.22 : 0.16), 1));
    p.drawPath(path);
}

void MenuPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuPanel::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint())) {
        m_closedByPress.start();
        m_closingPress = event->globalPosition().toPoint();
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MenuPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_content->scheduleRebuild();
}

void MenuPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shape();
    qApp->installEventFilter(this);
}

void MenuPanel::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    returnInput();
    QWidget::hideEvent(event);
}

void MenuPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    shape();
}

} // namespace tolvan
