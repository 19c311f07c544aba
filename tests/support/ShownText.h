#pragma once

// What a label or a tool tip shows a person: Qt reads a text as rich text
// once it looks like markup (unless the label is set to plain text), and
// then shows only what the markup leaves, links included.
#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace tolvan::test {

inline bool readAsRichText(Qt::TextFormat format, const QString& text)
{
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

// The characters the label shows.
inline QString shownText(const QLabel& label)
{
    return readAsRichText(label.textFormat(), label.text())
               ? QTextDocumentFragment::fromHtml(label.text()).toPlainText()
               : label.text();
}

// The characters a tool tip of this text shows.
inline QString shownToolTip(const QString& tip)
{
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// Whether the label shows a link that a click follows.
inline bool showsALink(const QLabel& label)
{
    return readAsRichText(label.textFormat(), label.text()) && label.text().contains(u"href", Qt::CaseInsensitive)
           && (label.openExternalLinks() || (label.textInteractionFlags() & Qt::LinksAccessibleByMouse));
}

} // namespace tolvan::test
