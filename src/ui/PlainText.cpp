#include "ui/PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace tolvan::PlainText {

void set(QLabel& label)
{
    label.setTextFormat(Qt::PlainText);
    label.setOpenExternalLinks(false);
    label.setTextInteractionFlags(label.textInteractionFlags()
                                  & ~(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
}

void set(QMessageBox& box)
{
    // The message's label takes the box's format; the informative text has a
    // label of its own that opens links unless told otherwise.
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (name == u"qt_msgbox_label" || name == u"qt_msgbox_informativelabel")
            set(*label);
    }
}

QString toolTip(const QString& text)
{
    // A tool tip has no format of its own: it is rich text when it looks
    // like markup. Written out as a paragraph of escaped text, it always
    // does, and shows exactly these characters.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace tolvan::PlainText
