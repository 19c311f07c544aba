#include "overlay/OverlayEdit.h"

namespace tolvan {

Qt::CursorShape cursorFor(const std::optional<EditGrip>& grip)
{
    if (!grip)
        return Qt::CrossCursor;
    switch (grip->kind) {
    case EditGrip::Kind::move:
    case EditGrip::Kind::tip: return Qt::OpenHandCursor;
    case EditGrip::Kind::handle: break;
    }
    // Handles 0–7 clockwise from the top-left corner: the diagonal of each
    // corner, up-down on the top and bottom edges, left-right on the sides.
    switch (((grip->handle % 8) + 8) % 8) {
    case 0:
    case 4: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeBDiagCursor;
    case 1:
    case 5: return Qt::SizeVerCursor;
    default: return Qt::SizeHorCursor;
    }
}

} // namespace tolvan
