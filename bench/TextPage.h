#pragma once

#include <QImage>

namespace tolvan::bench {

// An integer hash that spreads neighbouring inputs far apart: the page's
// word lengths and ink, the same on every run.
inline quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

// A white page with lines of dark words, 24 rows a line, as text (and a
// long document) looks.
inline QImage textPage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    for (int y = 0; y < height; ++y) {
        if (y % 24 >= 16)
            continue;
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 24; x < width - 24;) {
            const quint32 h = mix(quint32((y / 24) * 7919 + x));
            const int word = 20 + int(h % 90);
            for (int i = 0; i < word && x + i < width - 24; ++i)
                if ((mix(h + quint32(i) + quint32(y % 24) * 131u) & 3) != 0)
                    row[x + i] = 0xFF202020u + (h & 0x0F0F0F);
            x += word + 12;
        }
    }
    return image;
}

} // namespace tolvan::bench
