#pragma once

// What a window shows of a text that came from outside (a name, a label, a
// note, a file name) written as markup: every label and tool tip that holds
// it must show its characters as they stand, never render them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace tolvan::test {

// A text that reads differently as markup: bold, then a comment that would
// swallow whatever follows it.
inline const QString hostileMarkup = QStringLiteral("<b>x</b><!--");

// The characters a label shows: its text, or what its markup renders to.
inline QString shownText(const QString& text, bool rich)
{
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
inline bool richLabel(const QLabel& label)
{
    return label.textFormat() == Qt::RichText || label.textFormat() == Qt::MarkdownText
           || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

// Expects each label and tool tip under `root` that holds `hostile` to
// show it literally, and at least `atLeast` labels to show it at all.
inline void expectPlainTexts(QWidget& root, const QString& hostile = hostileMarkup, int atLeast = 1)
{
    QApplication::processEvents();
    int shown = 0;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        const QString name = QString::fromLatin1(widget->metaObject()->className()) + " " + widget->objectName();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const bool rich = richLabel(*label);
            if (label->text().contains(hostile) || (rich && label->text().contains(hostile.left(3)))) {
                EXPECT_TRUE(shownText(label->text(), rich).contains(hostile))
                    << name.toStdString() << " shows " << shownText(label->text(), rich).toStdString();
                ++shown;
            }
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text().contains(hostile))
            ++shown; // a button's text is never markup
        const QString tip = widget->toolTip();
        if (tip.contains(hostile.left(3)) || tip.contains(QStringLiteral("&lt;b&gt;"))) {
            const QString tipShown = shownText(tip, Qt::mightBeRichText(tip));
            EXPECT_TRUE(tipShown.contains(hostile)) << name.toStdString() << " tool tip shows " << tipShown.toStdString();
        }
    }
    EXPECT_GE(shown, atLeast) << "labels showing " << hostile.toStdString();
}

} // namespace tolvan::test
