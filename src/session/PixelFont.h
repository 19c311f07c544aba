#pragma once

#include <QFont>

class QPaintDevice;

namespace tolvan {

// The system font at a size in (fractional) pixels of the given device.
// QFont takes whole pixel sizes only, so the size is set in points converted
// with the device's own resolution.
QFont pixelFont(qreal pixels, QFont::Weight weight, const QPaintDevice* device);

} // namespace tolvan
