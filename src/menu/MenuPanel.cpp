#include "menu/MenuPanel.h"

#include "menu/MenuBarContent.h"
#include "menu/MenuLook.h"
#include "ui/PanelCut.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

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
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_content(content)
{
    // The press that closes the popup is not handed on to the window under
    // it: on the tray icon it would open the panel again.
    setAttribute(Qt::WA_NoMouseReplay);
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
    m_content->opened();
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
}

void MenuPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    shape();
}

} // namespace tolvan
