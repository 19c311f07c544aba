// Fuzz target of the secret scanner: arbitrary bytes become UTF-16 lines with
// made-up rectangles, and the scan must keep its promises whatever they hold.
//
// Layout of an input: two bytes choose the image size, the rest is UTF-16
// (little endian, unpaired surrogates and NULs welcome) split at line feeds.
#include "secrets/SecretScanner.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace tolvan;

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "SecretScannerFuzz: %s (line of %lld units)\n", what, static_cast<long long>(text.size()));
    std::abort();
}

void checkHits(const QString& text)
{
    qsizetype previousEnd = 0;
    for (const SecretScanner::Hit& hit : SecretScanner::hits(text)) {
        if (hit.range.start < 0 || hit.range.length <= 0 || hit.range.end() > text.size())
            fail("hit range outside the text", text);
        if (hit.range.start < previousEnd)
            fail("merged hits overlap or are out of order", text);
        previousEnd = hit.range.end();
    }
}

OCRLine lineAt(const QString& raw, qsizetype index, int width)
{
    OCRLine line;
    line.raw = raw;
    const double x = double((index * 37) % (width + 40)) - 20;
    const double y = double(index) * 18 - 5;
    line.rect = QRectF(x, y, 7.0 * double(raw.size()), 16);
    if (index % 7 == 6)
        line.rect.setWidth(std::numeric_limits<double>::quiet_NaN());
    else if (index % 5 == 4)
        line.rect.setHeight(0);
    if (index % 3 == 0) {
        const QRectF rect = line.rect;
        line.box = [rect](qsizetype start, qsizetype length) -> std::optional<QRectF> {
            if (start % 4 == 3)
                return std::nullopt;
            return QRectF(rect.x() + 7.0 * double(start), rect.y(), 7.0 * double(length), rect.height());
        };
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int width = 40 + data[0] * 8;
    const int height = 40 + data[1] * 8;
    QString text;
    for (size_t i = 2; i + 1 < size; i += 2)
        text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));

    QList<OCRLine> lines;
    for (const QString& part : text.split(QChar(u'\n'))) {
        checkHits(part);
        lines << lineAt(part, lines.size(), width);
    }
    checkHits(text); // the whole input as one line, up to the length limit

    const QRectF image(0, 0, width, height);
    for (const SecretFinding& f : SecretScanner::findings(lines, QSize(width, height))) {
        const QRectF& r = f.rect;
        if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
            fail("finding rectangle not finite", f.text);
        if (!(r.width() > 0) || !(r.height() > 0))
            fail("empty or inverted finding rectangle", f.text);
        if (r.left() < image.left() || r.top() < image.top() || r.right() > image.right()
            || r.bottom() > image.bottom())
            fail("finding rectangle outside the image", f.text);
    }
    return 0;
}
