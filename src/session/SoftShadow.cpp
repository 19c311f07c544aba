#include "session/SoftShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace tolvan::SoftShadow {

namespace {
// Widths of three box filters whose succession approximates a Gaussian of
// that sigma.
std::array<int, 3> boxRadii(qreal sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double mIdeal = (12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// The 16.16 reciprocal of a box width: (sum × it + ½) >> 16 is the rounded
// average, and for widths below 257 it never exceeds 255.
uint32_t reciprocalOf(int width)
{
    return static_cast<uint32_t>(std::lround(65536.0 / width));
}

// One box pass over a line; outside it is transparent.
void boxLine(const uchar* __restrict in, uchar* __restrict out, int length, int radius)
{
    if (radius <= 0) {
        std::memcpy(out, in, static_cast<size_t>(length));
        return;
    }
    const uint32_t reciprocal = reciprocalOf(2 * radius + 1);
    uint32_t sum = 0;
    for (int x = 0; x < std::min(radius, length); ++x)
        sum += in[x];
    for (int x = 0; x < length; ++x) {
        if (x + radius < length)
            sum += in[x + radius];
        if (x > radius)
            sum -= in[x - radius - 1];
        out[x] = static_cast<uchar>((sum * reciprocal + 32768) >> 16);
    }
}

// Three box passes along every row of a tightly packed buffer. Only the
// stretches around coverage are worked on: an outline's mask is mostly
// empty, and stretches further apart than the blur's reach do not meet.
void blurRows(std::vector<uchar>& data, int width, int height, const std::array<int, 3>& radii)
{
    const int reach = radii[0] + radii[1] + radii[2];
    std::vector<uchar> a(static_cast<size_t>(width));
    std::vector<uchar> b(a.size());
    for (int y = 0; y < height; ++y) {
        uchar* row = data.data() + static_cast<size_t>(y) * width;
        int x = 0;
        while (x < width) {
            while (x + 8 <= width) {
                uint64_t eight;
                std::memcpy(&eight, row + x, 8);
                if (eight != 0)
                    break;
                x += 8;
            }
            while (x < width && row[x] == 0)
                ++x;
            if (x == width)
                break;
            // A stretch from the first covered pixel to the last one that is
            // followed by more than twice the reach of emptiness.
            const int first = x;
            int last = x;
            int empty = 0;
            for (++x; x < width; ++x) {
                if (row[x] != 0) {
                    last = x;
                    empty = 0;
                } else if (++empty > 2 * reach) {
                    break;
                }
            }
            const int from = std::max(first - reach, 0);
            const int to = std::min(last + reach + 1, width);
            const int length = to - from;
            // Row → a → b → row: no copies on the way.
            boxLine(row + from, a.data(), length, radii[0]);
            boxLine(a.data(), b.data(), length, radii[1]);
            boxLine(b.data(), row + from, length, radii[2]);
            x = to;
        }
    }
}

// Three box passes down every column, worked row by row so that memory is
// read in order and the inner loops vectorize. Sums fit 16 bits for radii up
// to 128.
void addRow(uint16_t* __restrict sums, const uchar* __restrict in, int width)
{
    for (int x = 0; x < width; ++x)
        sums[x] = static_cast<uint16_t>(sums[x] + in[x]);
}

void subtractRow(uint16_t* __restrict sums, const uchar* __restrict in, int width)
{
    for (int x = 0; x < width; ++x)
        sums[x] = static_cast<uint16_t>(sums[x] - in[x]);
}

void averageRow(const uint16_t* __restrict sums, uchar* __restrict out, int width, uint16_t reciprocal)
{
    for (int x = 0; x < width; ++x)
        out[x] = static_cast<uchar>((uint32_t(sums[x]) * reciprocal + 32768) >> 16);
}

void blurColumns(std::vector<uchar>& data, int width, int height, const std::array<int, 3>& radii)
{
    std::vector<uint16_t> sums(static_cast<size_t>(width));
    std::vector<uchar> out(data.size());
    for (int radius : radii) {
        if (radius <= 0)
            continue; // a box of one pixel changes nothing
        const auto reciprocal = static_cast<uint16_t>(reciprocalOf(2 * radius + 1));
        const uchar* in = data.data();
        uchar* target = out.data();
        const auto row = [width](const uchar* base, int y) { return base + static_cast<size_t>(y) * width; };
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = 0; y < std::min(radius, height); ++y)
            addRow(sums.data(), row(in, y), width);
        for (int y = 0; y < height; ++y) {
            if (y + radius < height)
                addRow(sums.data(), row(in, y + radius), width);
            if (y > radius)
                subtractRow(sums.data(), row(in, y - radius - 1), width);
            averageRow(sums.data(), target + static_cast<size_t>(y) * width, width, reciprocal);
        }
        data.swap(out);
    }
}
} // namespace

void blur(std::vector<uchar>& coverage, int width, int height, qreal sigma)
{
    if (width <= 0 || height <= 0 || coverage.size() != static_cast<size_t>(width) * height || !(sigma > 0)
        || !std::isfinite(sigma))
        return;
    // Radii stay within what 16-bit column sums hold.
    const std::array<int, 3> radii = boxRadii(std::min<qreal>(sigma, 80));
    blurRows(coverage, width, height, radii);
    blurColumns(coverage, width, height, radii);
}

void paint(QPainter& painter, const MarkStyle::Shadow& shadow, const QRectF& bounds,
           const std::function<void(QPainter&)>& draw)
{
    QPaintDevice* device = painter.device();
    if (device && shadow.color.alpha() > 0 && bounds.isValid()) {
        const QTransform toDevice = painter.deviceTransform();
        const qreal scale = std::sqrt(std::abs(toDevice.determinant()));
        const qreal radius = std::max<qreal>(shadow.blur * scale, 0);
        const QPointF offset = toDevice.map(shadow.offset) - toDevice.map(QPointF(0, 0));
        const qreal ratio = device->devicePixelRatioF();
        const QRectF target(0, 0, device->width() * ratio, device->height() * ratio);

        // The mask covers the drawing grown by the blur, and only as much of
        // it as can cast a shadow onto the device.
        const int grow = static_cast<int>(std::ceil(radius)) + 1;
        const QRect maskRect =
            toDevice.mapRect(bounds)
                .toAlignedRect()
                .adjusted(-grow, -grow, grow, grow)
                .intersected(target.translated(-offset).toAlignedRect().adjusted(-grow, -grow, grow, grow));
        // Painting into ARGB32 is many times faster than into an 8-bit alpha
        // image; the same image then takes the tinted shadow.
        QImage mask = maskRect.isEmpty() ? QImage() : QImage(maskRect.size(), QImage::Format_ARGB32_Premultiplied);
        if (!mask.isNull()) {
            mask.fill(Qt::transparent);
            {
                QPainter maskPainter(&mask);
                // Edges need no smoothing: the blur smooths them anyway.
                maskPainter.setRenderHints(painter.renderHints() & ~QPainter::Antialiasing);
                maskPainter.setTransform(toDevice * QTransform::fromTranslate(-maskRect.x(), -maskRect.y()));
                draw(maskPainter);
            }
            const int width = mask.width();
            const int height = mask.height();
            std::vector<uchar> coverage(static_cast<size_t>(width) * height);
            for (int y = 0; y < height; ++y) {
                const auto* in = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
                uchar* out = coverage.data() + static_cast<size_t>(y) * width;
                for (int x = 0; x < width; ++x)
                    out[x] = static_cast<uchar>(qAlpha(in[x]));
            }
            blur(coverage, width, height, radius / 2);

            // Every coverage value maps to one premultiplied pixel of the shadow colour.
            const QColor color = shadow.color.toRgb();
            std::array<QRgb, 256> tint{};
            for (int value = 0; value < 256; ++value) {
                const int a = (value * color.alpha() + 127) / 255;
                tint[value] = qRgba((color.red() * a + 127) / 255, (color.green() * a + 127) / 255,
                                    (color.blue() * a + 127) / 255, a);
            }
            for (int y = 0; y < height; ++y) {
                const uchar* in = coverage.data() + static_cast<size_t>(y) * width;
                auto* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
                for (int x = 0; x < width; ++x)
                    out[x] = tint[in[x]];
            }
            mask.setDevicePixelRatio(ratio);
            painter.save();
            painter.setWorldTransform(QTransform());
            painter.drawImage((QPointF(maskRect.topLeft()) + offset) / ratio, mask);
            painter.restore();
        }
    }
    draw(painter);
}

} // namespace tolvan::SoftShadow
