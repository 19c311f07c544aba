#pragma once

// Whether a picture of the island's message shows its light content cut by
// the island's dark outline.
#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace tolvan::test {

inline bool darkPixel(QRgb p)
{
    return std::max({qRed(p), qGreen(p), qBlue(p)}) < 40;
}

// The first row, if any, where light content (min channel above 120)
// lies within 6 pixels of the island's edge: the first and last pixel of
// the row that `island` takes for the island's. The island's bottom is the
// last such row in the middle column; rows of the shoulders at the top and
// of the rounded corners at the bottom are left out.
template <typename IslandPixel>
int rowWithLightAtTheEdge(const QImage& strip, const IslandPixel& island)
{
    const int centre = strip.width() / 2;
    int bottom = -1;
    for (int y = 0; y < strip.height(); ++y)
        if (island(strip.pixel(centre, y)) || island(strip.pixel(centre - 20, y)))
            bottom = y;
    for (int y = 12; y < bottom - 18; ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < strip.width(); ++x)
            if (island(strip.pixel(x, y))) {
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

// Over a light desktop: the first row where the message's light text
// reaches the edge of the island's dark body. `strip` is centred on the
// island.
inline int rowWithCutText(const QImage& strip)
{
    return rowWithLightAtTheEdge(strip, darkPixel);
}

// Over a desktop of one colour, `page`, that is no light colour itself (no
// channel above 120): the island's edge is where the page ends, so content
// cut where it meets the page shows too, where no dark edge lies between.
inline int rowWithCutContent(const QImage& strip, QColor page)
{
    return rowWithLightAtTheEdge(strip, [&](QRgb p) {
        return std::abs(qRed(p) - page.red()) > 30 || std::abs(qGreen(p) - page.green()) > 30
            || std::abs(qBlue(p) - page.blue()) > 30;
    });
}

} // namespace tolvan::test
