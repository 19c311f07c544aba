#include "ui/TextFit.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace tolvan::TextFit {

namespace {

// The wrapped lines of `text`, none beyond `limit` + 1.
QStringList wrap(const QString& text, const QFont& font, int width, int limit)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    while (out.size() <= limit) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

} // namespace

QString oneLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x2028) || c == QChar(0x2029)
            || c == QChar(0x0b) || c == QChar(0x0c) || c == QChar(0x85))
            c = u' ';
    return out;
}

QStringList lines(const QString& text, const QFont& font, int width, int count)
{
    const QString flat = oneLine(text);
    count = std::max(1, count);
    width = std::max(1, width);
    if (count == 1)
        return {QFontMetrics(font).elidedText(flat, Qt::ElideMiddle, width)};
    QStringList wrapped = wrap(flat, font, width, count);
    if (wrapped.size() <= count)
        return wrapped;
    // Keep as much of both ends as still fits in `count` lines.
    const QString ellipsis = QStringLiteral("…");
    qsizetype low = 0, high = flat.size();
    QStringList best{ellipsis};
    while (low <= high) {
        const qsizetype keep = (low + high) / 2;
        const qsizetype head = (keep + 1) / 2, tail = keep / 2;
        const QString candidate = flat.left(head) + ellipsis + flat.right(tail);
        QStringList fitted = wrap(candidate, font, width, count);
        if (fitted.size() <= count) {
            best = fitted;
            low = keep + 1;
        } else {
            high = keep - 1;
        }
    }
    return best;
}

} // namespace tolvan::TextFit
