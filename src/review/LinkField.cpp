#include "review/LinkField.h"

#include "ui/PlainText.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tolvan {

LinkField::LinkField(const QString& link, QWidget* parent)
    : QLineEdit(parent),
      m_link(link)
{
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(link);
    setToolTip(PlainText::toolTip(link));
    showElided();
}

void LinkField::focusInEvent(QFocusEvent* event)
{
    setText(m_link);
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        selectAll();
}

void LinkField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu takes the keyboard for a moment; its copy needs the
    // whole link still there.
    if (event->reason() != Qt::PopupFocusReason)
        showElided();
}

void LinkField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    if (!hasFocus())
        showElided();
}

void LinkField::showElided()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect inside = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The few pixels the field keeps on each side of its text.
    const int width = qMax(0, inside.width() - 8);
    setText(fontMetrics().elidedText(m_link, Qt::ElideMiddle, width));
    setCursorPosition(0);
}

} // namespace tolvan
