#pragma once

#include <QString>

class QLabel;
class QMessageBox;

// Text from elsewhere (a reviewer's name, an invite's label, a note, a
// service's code, a file's name) shown as the characters it holds. Qt reads
// the text of a label, an alert or a tool tip as rich text once it looks like
// markup, and then a name such as "<b>Shop</b>. Key: …<!--" can hide or fake
// what stands beside it, or become a link that opens.
namespace tolvan::PlainText {

// The label shows its text as written, with no link to follow.
void set(QLabel& label);
// The alert's message and informative text, as written.
void set(QMessageBox& box);
// A tool tip that shows `text` as written, line breaks kept; empty (no
// tip) stays empty.
QString toolTip(const QString& text);

} // namespace tolvan::PlainText
