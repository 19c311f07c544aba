#include "secrets/OCRLine.h"

namespace tolvan {

OCRLine OCRLine::shifted(QPointF offset) const
{
    OCRLine moved = *this;
    moved.rect = rect.translated(offset);
    if (box) {
        moved.box = [source = box, offset](qsizetype start, qsizetype length) -> std::optional<QRectF> {
            if (auto r = source(start, length))
                return r->translated(offset);
            return std::nullopt;
        };
    }
    return moved;
}

} // namespace tolvan
