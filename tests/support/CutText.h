#pragma once

// Whether a picture of the island's message shows its light content cut by
// the island's dark outline, over a light desktop.
#include <QImage>

#include <algorithm>

namespace tolvan::test {

inline bool darkPixel(QRgb p)
{
    return std::max({qRed(p), qGreen(p), qBlue(p)}) < 40;
}

// The first row, if any, where the message's light content (text, the
// thumbnail) reaches the edge of the island's dark body: content cut by the
// island's outline. `strip` is centred on the island. Rows of the shoulders
// at the top and of the rounded corners at the bottom are left out.
inline int rowWithCutText(const QImage& strip)
{
    const int centre = strip.width() / 2;
    int bottom = -1;
    for (int y = 0; y < strip.height(); ++y)
        if (darkPixel(strip.pixel(centre, y)) || darkPixel(strip.pixel(centre - 20, y)))
            bottom = y;
    for (int y = 12; y < bottom - 18; ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < strip.width(); ++x)
            if (darkPixel(strip.pixel(x, y))) {
                right = x;
                if (left < 0)
                    left = x;
            }
        if (left < 0)
            continue;
        for (int d = 0; d < 6; ++d)
            for (const int x : {left + d, right - d}) {
                const QRgb p = strip.pixel(x, y);
                if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 120)
                    return y;
            }
    }
    return -1;
}

} // namespace tolvan::test
