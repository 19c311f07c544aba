#pragma once

#include "session/AreaMark.h"

#include <QList>
#include <QString>

// What each area of the chat picture benchmarks carries, in points of a
// 640 × 400 area.
namespace tolvan::bench {

// A box and an oval with their badges, and a point whose badge sits apart
// from its tip.
inline QList<AreaMark> threeMarks()
{
    AreaMark box(1, AreaMark::Shape::box({40, 40, 200, 120}));
    box.badge = {300, 200};
    AreaMark oval(2, AreaMark::Shape::oval({300, 60, 160, 90}));
    AreaMark point(3, AreaMark::Shape::point());
    point.badge = {100, 300};
    point.tip = QPointF(200, 360);
    return {box, oval, point};
}

// A note of two lines, the second one long.
inline QString twoLineNote()
{
    return QStringLiteral("Make the header stick to the top when scrolling.\n"
                          "And give the search field a clearer border, it is hard to see.");
}

} // namespace tolvan::bench
