#include "overlay/ViewerContent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvan::ViewerContent {

namespace {

constexpr int minimumRegion = 200;
constexpr int maximumGrid = 480;
constexpr float brighter = 0.1f;
constexpr int seedRadius = 4;
constexpr double smallestShare = 0.02;
constexpr double largestShare = 0.92;
constexpr double edgeInset = 0.15;
constexpr float minimumStep = 0.06f;
constexpr double minimumSide = 40;

// The whole pixels a rect touches.
QRect outward(const QRectF& r)
{
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    const int right = int(std::ceil(r.right()));
    const int bottom = int(std::ceil(r.bottom()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The pixels of `rect` (inside the image) without copying them where the
// format allows: a 4K window would otherwise be copied whole per look.
QImage cropped(const QImage& image, const QRect& rect)
{
    if (image.depth() != 32)
        return image.copy(rect);
    const uchar* first = image.constBits() + qsizetype(rect.y()) * image.bytesPerLine() + qsizetype(rect.x()) * 4;
    return QImage(first, rect.width(), rect.height(), image.bytesPerLine(), image.format());
}

// Where the brightness along a strip jumps most: the first of the largest
// steps; none when the strip is too short, cannot be read or has no step of
// at least minimumStep.
std::optional<int> sharpest(const QImage& image, const QRectF& strip, int n, bool horizontal)
{
    if (n < 3)
        return std::nullopt;
    const QRect pixels = outward(strip).intersected(image.rect());
    if (pixels.isEmpty())
        return std::nullopt;
    const std::optional<QList<float>> profile =
        luminance(cropped(image, pixels), horizontal ? n : 1, horizontal ? 1 : n);
    if (!profile || profile->size() != n)
        return std::nullopt;
    int best = 0;
    float step = -1;
    for (int i = 1; i < n; ++i) {
        const float d = std::fabs((*profile)[i] - (*profile)[i - 1]);
        if (d > step) {
            step = d;
            best = i;
        }
    }
    if (step < minimumStep)
        return std::nullopt;
    return best;
}

} // namespace

std::optional<QList<float>> luminance(const QImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    if (scaled.isNull() || scaled.width() != width || scaled.height() != height)
        return std::nullopt;
    QList<float> values;
    values.reserve(qsizetype(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            values.append((0.2126f * float(qRed(p)) + 0.7152f * float(qGreen(p)) + 0.0722f * float(qBlue(p))) / 255.0f);
        }
    }
    return values;
}

std::optional<QRectF> find(const QImage& image, const QRectF& region, QPointF point)
{
    if (image.isNull())
        return std::nullopt;
    // 1. The area.
    const QRect r = outward(region).intersected(image.rect());
    if (r.width() < minimumRegion || r.height() < minimumRegion)
        return std::nullopt;
    const QRectF rf(r);
    if (point.x() < rf.left() || point.x() >= rf.right() || point.y() < rf.top() || point.y() >= rf.bottom())
        return std::nullopt;

    // 2. The grid.
    const int W = std::min(r.width(), maximumGrid);
    const int H = std::max(1, int(std::lround(double(r.height()) * W / r.width())));
    const std::optional<QList<float>> lum = luminance(cropped(image, r), W, H);
    if (!lum)
        return std::nullopt;
    const double sx = double(r.width()) / W;
    const double sy = double(r.height()) / H;
    const auto at = [&](int col, int row) { return (*lum)[qsizetype(row) * W + col]; };

    // 3. The background: a three-cell frame, corners counted twice.
    std::vector<float> frame;
    for (int col = 0; col < W; ++col)
        for (const int row : {0, 1, 2, H - 3, H - 2, H - 1})
            if (row >= 0 && row < H)
                frame.push_back(at(col, row));
    for (int row = 0; row < H; ++row)
        for (const int col : {0, 1, 2, W - 3, W - 2, W - 1})
            if (col >= 0 && col < W)
                frame.push_back(at(col, row));
    std::sort(frame.begin(), frame.end());
    const float T = frame[size_t(std::floor(float(frame.size() - 1) * 0.9f))];

    // 4–5. Bright cells, widened by one cell.
    std::vector<char> bright(size_t(W) * H), content(size_t(W) * H);
    for (int i = 0; i < W * H; ++i)
        bright[size_t(i)] = (*lum)[i] > T + brighter;
    for (int row = 0; row < H; ++row)
        for (int col = 0; col < W; ++col) {
            bool any = false;
            for (int dy = -1; dy <= 1 && !any; ++dy)
                for (int dx = -1; dx <= 1 && !any; ++dx) {
                    const int c = col + dx, w = row + dy;
                    any = c >= 0 && c < W && w >= 0 && w < H && bright[size_t(w) * W + c];
                }
            content[size_t(row) * W + col] = any;
        }

    // 6. The seed near the pointer.
    const int pc = std::clamp(int(std::floor((point.x() - rf.left()) / sx)), 0, W - 1);
    const int pr = std::clamp(int(std::floor((point.y() - rf.top()) / sy)), 0, H - 1);
    std::optional<std::pair<int, int>> seed;
    for (int j = 0; j <= seedRadius && !seed; ++j)
        for (int row = pr - j; row <= pr + j && !seed; ++row)
            for (int col = pc - j; col <= pc + j && !seed; ++col)
                if (col >= 0 && col < W && row >= 0 && row < H && content[size_t(row) * W + col])
                    seed = std::pair{col, row};
    if (!seed)
        return std::nullopt;

    // 7. The region reachable through edge neighbours.
    std::vector<char> seen(size_t(W) * H);
    std::vector<std::pair<int, int>> todo{*seed};
    seen[size_t(seed->second) * W + seed->first] = 1;
    int minCol = seed->first, maxCol = seed->first, minRow = seed->second, maxRow = seed->second;
    while (!todo.empty()) {
        const auto [col, row] = todo.back();
        todo.pop_back();
        minCol = std::min(minCol, col);
        maxCol = std::max(maxCol, col);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int c = col + dx, w = row + dy;
            if (c < 0 || c >= W || w < 0 || w >= H)
                continue;
            const size_t k = size_t(w) * W + c;
            if (content[k] && !seen[k]) {
                seen[k] = 1;
                todo.emplace_back(c, w);
            }
        }
    }

    // 8. Neither a speck nor the whole window.
    const double f = double(maxCol - minCol + 1) * (maxRow - minRow + 1) / (double(W) * H);
    if (!(f > smallestShare && f < largestShare))
        return std::nullopt;

    // 9. The coarse box.
    const QRectF B(rf.left() + sx * minCol, rf.top() + sy * minRow, sx * (maxCol - minCol + 1),
                   sy * (maxRow - minRow + 1));

    // 10. Each edge where the brightness jumps most, within m of the box.
    const double m = 3 * std::max(sx, sy);
    const auto across = [&](double edge, int limit, double from, double to, bool horizontal) -> std::optional<double> {
        const int a = std::max(0, int(std::floor(edge - m)));
        const int end = std::min(int(std::ceil(edge + m)), limit);
        const int n = end - a;
        const QRectF strip = horizontal ? QRectF(a, from, n, to - from) : QRectF(from, a, to - from, n);
        const std::optional<int> i = sharpest(image, strip, n, horizontal);
        if (!i)
            return std::nullopt;
        return double(a + *i);
    };
    const double top = B.top() + edgeInset * B.height(), bottom = B.bottom() - edgeInset * B.height();
    const double left = B.left() + edgeInset * B.width(), right = B.right() - edgeInset * B.width();
    const std::optional<double> l = across(B.left(), image.width(), top, bottom, true);
    if (!l)
        return std::nullopt;
    const std::optional<double> rr = across(B.right(), image.width(), top, bottom, true);
    if (!rr)
        return std::nullopt;
    const std::optional<double> t = across(B.top(), image.height(), left, right, false);
    if (!t)
        return std::nullopt;
    const std::optional<double> b = across(B.bottom(), image.height(), left, right, false);
    if (!b)
        return std::nullopt;

    // 11. The picture.
    const QRectF picture(*l, *t, *rr - *l, *b - *t);
    if (!(picture.width() > minimumSide && picture.height() > minimumSide))
        return std::nullopt;
    return picture;
}

} // namespace tolvan::ViewerContent
