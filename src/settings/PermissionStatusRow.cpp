#include "settings/PermissionStatusRow.h"

#include "settings/SettingsGlyphs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>

#include <cmath>

namespace tolvan {

namespace {

const QColor green(52, 168, 83);
const QColor orange(242, 140, 40);

// "On" with a check in green.
QWidget* onLabel()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel;
    const double ratio = box->devicePixelRatioF();
    QImage image(int(std::ceil(14 * ratio)), int(std::ceil(14 * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.scale(ratio, ratio);
        SettingsGlyphs::checkCircle(p, QRectF(0, 0, 14, 14), green);
    }
    image.setDevicePixelRatio(ratio);
    icon->setPixmap(QPixmap::fromImage(image));
    row->addWidget(icon);
    auto* text = new QLabel(QCoreApplication::translate("PermissionStatusRow", "On"));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, green);
    text->setPalette(pal);
    row->addWidget(text);
    return box;
}

} // namespace

PermissionStatusRow::PermissionStatusRow(const QString& title, const QString& detail, State state,
                                         const QString& allowTitle, std::function<void()> onAllow,
                                         std::function<void()> onRestart, QWidget* parent)
    : SettingsRow(title, detail, new QStackedWidget, parent), m_state(state)
{
    m_stack = static_cast<QStackedWidget*>(control());
    m_on = onLabel();
    m_allow = new QPushButton(allowTitle);
    m_needsRestart = new QWidget;
    auto* restartRow = new QHBoxLayout(m_needsRestart);
    restartRow->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(QCoreApplication::translate("PermissionStatusRow", "Needs restart"));
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, orange);
    note->setPalette(pal);
    restartRow->addWidget(note);
    m_restart = new QPushButton(QCoreApplication::translate("PermissionStatusRow", "Restart"));
    restartRow->addWidget(m_restart);
    m_stack->addWidget(m_on);
    m_stack->addWidget(m_allow);
    m_stack->addWidget(m_needsRestart);
    if (onAllow)
        connect(m_allow, &QPushButton::clicked, this, [onAllow = std::move(onAllow)] { onAllow(); });
    if (onRestart)
        connect(m_restart, &QPushButton::clicked, this, [onRestart = std::move(onRestart)] { onRestart(); });
    setState(state);
}

void PermissionStatusRow::setState(State state)
{
    m_state = state;
    m_stack->setCurrentWidget(currentControl());
    // The stack is as large as the control it shows, not its largest page.
    for (QWidget* page : {m_on, static_cast<QWidget*>(m_allow), m_needsRestart})
        page->setSizePolicy(page == currentControl() ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            page == currentControl() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_stack->setFixedSize(currentControl()->sizeHint());
}

void PermissionStatusRow::setAllowTitle(const QString& title)
{
    m_allow->setText(title);
    setState(m_state);
}

QWidget* PermissionStatusRow::currentControl() const
{
    switch (m_state) {
    case State::on: return m_on;
    case State::off: return m_allow;
    case State::needsRestart: return m_needsRestart;
    }
    return m_on;
}

} // namespace tolvan
