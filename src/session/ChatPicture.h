#pragma once

#include "session/AreaMark.h"
#include "session/ImageBudget.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tolvan {

// The one picture an ordinary chat gets instead of a session folder: an
// optional title, an optional whole-screen overview, and per area a label,
// the area's image with its marks and its note as a caption, on a light
// background. Also the notes as plain text, and whether an overview helps.
class ChatPicture {
    Q_DECLARE_TR_FUNCTIONS(ChatPicture)

public:
    ChatPicture() = delete;

    // One area to show.
    struct Block {
        QImage image;          // the area's pixels, without marks
        QList<AreaMark> marks; // in points of the area
        double pointScale = 1; // image pixels per point of the area
        QString note;          // empty: none
        std::optional<int> number; // shown number; none: the block's 1-based position
    };

    // The composed picture, or for a single block that needs no composition
    // its image with the marks drawn in (not resized). None without blocks or
    // when the picture cannot be made (too big for memory, no image at all).
    static std::optional<QImage> render(const QList<Block>& blocks, const std::optional<QImage>& overview,
                                        const std::optional<QString>& title, bool captions,
                                        const ImageBudget& budget);

    // A single block's note as it is; otherwise "Area N: note" per block with
    // a note, separated by blank lines. None when no block has a note.
    static std::optional<QString> notesText(const QList<Block>& blocks);

    // Whether a whole-screen overview adds something for these areas (points).
    static bool overviewHelps(const QList<QRectF>& areas, QSizeF screen);

    // The factor by which the caller will shrink a picture of that size to
    // the budget: fitted width / width, at most 1; 1 for a width that is not
    // positive.
    static double budgetScale(QSizeF size, const ImageBudget& budget);

    // "Area N" and "Whole screen", as the labels read.
    static QString areaLabel(int number);
    static QString wholeScreenLabel();
};

} // namespace tolvan
