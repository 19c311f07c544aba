#include "voice/NoteBarField.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace tolvan {
namespace {

// Enough text to fill four lines of the widest field many times over.
constexpr qsizetype measuredChars = 4000;

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

NoteBarField::NoteBarField(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundVisible(false);
    setPlaceholderText(tr("Note — optional"));
}

void NoteBarField::setText(const QString& text)
{
    setPlainText(oneLine(text));
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

double NoteBarField::fittingHeight(double width) const
{
    const QFontMetricsF metrics(font());
    const QString text = toPlainText().left(measuredChars);
    if (text.isEmpty() || width <= 0)
        return std::ceil(metrics.lineSpacing());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    return std::ceil(std::max(bounds.height(), metrics.lineSpacing()));
}

void NoteBarField::setColors(const QColor& text, const QColor& placeholder, const QColor& caret)
{
    QPalette colors = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colors.setColor(group, QPalette::Text, text);
        colors.setColor(group, QPalette::PlaceholderText, placeholder);
        colors.setColor(group, QPalette::Base, Qt::transparent);
    }
    setPalette(colors);
    m_caret = caret;
}

void NoteBarField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit submitted();
        return;
    case Qt::Key_Escape:
        emit cancelled();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

void NoteBarField::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    emit focused();
}

void NoteBarField::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        insertPlainText(oneLine(source->text()));
}

void NoteBarField::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    // The caret in the bar's accent, drawn over the default one's place.
    if (hasFocus() && m_caret.isValid()) {
        QPainter painter(viewport());
        painter.fillRect(cursorRect().adjusted(0, 0, 1, 0), m_caret);
    }
}

} // namespace tolvan
