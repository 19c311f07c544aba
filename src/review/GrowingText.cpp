/*
 * A plain-text field whose height follows its content, line by line. fit() runs on construction,
 * on each change of the document's size and on each resize, since wrapping depends on the width.
 * It fixes the height within the two line bounds.
 */
#include "review/GrowingText.h"

#include <QAbstractTextDocumentLayout>

#include <algorithm>
#include <cmath>

namespace tolvan {

GrowingText::GrowingText(int minLines, int maxLines, const QString& placeholder, QWidget* parent)
    : QPlainTextEdit(parent),
      m_min(minLines),
      m_max(maxLines)
{
    setPlaceholderText(placeholder);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fit(); });
    fit();
}

void GrowingText::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void GrowingText::fit()
{
    // The plain-text layout counts its height in lines, wrapped ones too.
    const int lines = std::clamp(int(std::ceil(document()->documentLayout()->documentSize().height())), m_min, m_max);
    // At the upper bound the scroll bar may appear. Below it the whole text is shown, so none is
    // needed.
    setVerticalScrollBarPolicy(lines >= m_max ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // For example, 3 lines at 17 px spacing with a 4 px document margin and a 1 px frame give 51 +
    // 8 + 2 = 61 px, plus the contents margins.
    const int height = lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2 * frameWidth()
                       + contentsMargins().top() + contentsMargins().bottom();
    // The fixed height is set only when it changes, so a repeated fit does not trigger a new
    // layout.
    if (height != this->height())
        setFixedHeight(height);
}

} // namespace tolvan
