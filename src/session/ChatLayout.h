#pragma once

#include "session/ChatPicture.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class QPainter;
class QTextDocument;

namespace tolvan {

// Where everything of a chat picture goes, in pixels of the picture (origin
// top-left), with its texts laid out. Measuring only: nothing is drawn here.
struct ChatLayout {
    struct Text {
        std::shared_ptr<QTextDocument> document;
        QRectF rect;
        void draw(QPainter& painter) const;
    };
    struct Slot {
        std::optional<Text> label;
        QRectF image;
        std::optional<Text> caption;
    };

    QSizeF size;
    double captionPixels = 24;
    double margin = 24;
    std::optional<Text> title;
    std::optional<Slot> overview;
    QList<Slot> areas; // one per block, in block order

    // overview: a null image counts as none.
    static ChatLayout make(const QList<ChatPicture::Block>& blocks, const std::optional<QImage>& overview,
                           const std::optional<QString>& title, bool captions, bool labelled, double captionPixels);

    // The colours of the picture, opaque sRGB.
    static QColor background();
    static QColor ink();
    static QColor dim();
    static QColor edge();
};

} // namespace tolvan
