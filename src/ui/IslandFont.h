#pragma once

#include <QFont>

namespace tolvan {

// The system font at `points` view points (one point is one logical pixel,
// fractions kept) and the given weight: the type of every island surface.
QFont islandFont(double points, QFont::Weight weight = QFont::Normal);

} // namespace tolvan
