#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace tolvan {

// One line of text recognized on an image.
struct OCRLine {
    // Rectangle of the UTF-16 range [start, start + length) of `raw`, or
    // nothing when the characters cannot be placed. It owns whatever it needs,
    // is pure and may be called from any thread.
    using Box = std::function<std::optional<QRectF>(qsizetype start, qsizetype length)>;

    // The recognizer's best candidate, exactly as read.
    QString raw;
    // Bounding rectangle in pixels of the recognized image (origin top left).
    QRectF rect;
    // The recognizer's confidence in `raw`, 0 to 1.
    float confidence = 0;
    // True for a line read from one tile of a large image that touches an
    // inner edge of its tile: possibly a fragment of a longer line.
    bool cut = false;
    Box box;

    // A copy moved by `offset`, rectangles from `box` included; used to bring
    // lines read from a tile into the coordinates of the whole image.
    OCRLine shifted(QPointF offset) const;
};

} // namespace tolvan
