/*
 * These functions estimate the tokens an area will cost from sizes and texts alone. price adds
 * four parts: the note's text estimate, the image tokens from the budget, the caller's screen-text
 * tokens, and the service text. The service text is counted by filling a sample SessionEntry with
 * the area's fitted size, context, number, mark shapes and covers, then estimating SessionFormat's
 * text for it at the agent's rates. overviewPrice prices the overview picture of a multi-area shot
 * the same way. The remaining helpers turn counts and prices into the strings of the total line,
 * the chips and the badge.
 */
#include "overlay/OverlayPrices.h"

#include "session/MarkShape.h"
#include "session/SessionEntry.h"
#include "session/SessionFormat.h"
#include "session/TextTokens.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace tolvan::OverlayPrices {

namespace {

qint64 rounded(double value)
{
    // NaN or an infinite product, for example from a bad scale, becomes 0 instead of an undefined
    // cast.
    return std::isfinite(value) ? qint64(std::round(value)) : 0;
}

// The image as session.md would describe it: the size it is stored at.
QSizeF stored(QSizeF pixels, const ImageBudget& budget)
{
    return budget.fittedSize(pixels);
}

SessionEntry sample(QSizeF fitted, const Inputs& inputs)
{
    SessionEntry entry;
    // The sample entry's index, file and zero tokens are fixed values, so the text estimate varies
    // only with what the callers fill in.
    entry.index = 10;
    entry.file = QStringLiteral("10.webp");
    // An invalid time falls back to the current UTC time.
    entry.capturedAt = inputs.now.isValid() ? inputs.now : QDateTime::currentDateTimeUtc();
    entry.pixelWidth = rounded(fitted.width());
    entry.pixelHeight = rounded(fitted.height());
    entry.sourceScale = inputs.pixelScale;
    entry.tokens = 0;
    return entry;
}

} // namespace

QSize pixelSize(const QRectF& rect, double pixelScale)
{
    // std::round rounds halves away from zero.
    return QSize(int(rounded(rect.width() * pixelScale)), int(rounded(rect.height() * pixelScale)));
}

qint64 serviceTokens(const SelectedRegion& area, std::optional<int> number,
    const std::optional<CaptureContext>& context, const Inputs& inputs)
{
    if (!inputs.pricesLines)
        return 0;
    // The view rect is rounded to pixels first, and the budget then fits that size; the fitted
    // size is what the entry records.
    const QSizeF fitted = stored(QSizeF(pixelSize(area.rect, inputs.pixelScale)), inputs.budget);
    SessionEntry entry = sample(fitted, inputs);
    if (context) {
        entry.app = context->app;
        entry.windowTitle = context->windowTitle;
    }
    if (number)
        entry.area = *number;
    // Marks are scaled from the view width to the fitted image width.
    entry.markShapes = MarkShape::of(area.marks, area.rect.width(), fitted.width());
    entry.covered = area.covers.size();
    // The rates follow the budget's agent.
    return TextTokens::estimate(SessionFormat::serviceText(entry, {}), TextTokens::rates(inputs.budget.agent));
}

Price price(const SelectedRegion& area, std::optional<int> number, qint64 textTokens,
            const std::optional<CaptureContext>& context, const Inputs& inputs)
{
    const qint64 note = TextTokens::estimate(area.note, TextTokens::rates(inputs.budget.agent));
    const qint64 image = inputs.budget.tokens(QSizeF(pixelSize(area.rect, inputs.pixelScale)));
    const qint64 service = serviceTokens(area, number, context, inputs);
    Price result;
    result.tokens = note + image + textTokens + service;
    // Any text part makes the price approximate. An image alone is exact unless the budget itself
    // is approximate.
    result.approximate = note > 0 || textTokens > 0 || service > 0 || inputs.budget.isApproximate();
    return result;
}

qint64 overviewPrice(qsizetype count, QSizeF view, const Inputs& inputs)
{
    // The negated comparisons also reject NaN sides.
    if (count < 2 || !(view.width() > 0) || !(view.height() > 0))
        return 0;
    // The longest side is scaled to at most 768 and never enlarged: 1920×1080 gives s = 0.4 and
    // 768×432, while 400×300 keeps s = 1.
    const double s = std::min(768.0 / std::max(view.width(), view.height()), 1.0);
    const QSizeF size(rounded(view.width() * s), rounded(view.height() * s));
    qint64 tokens = inputs.budget.tokens(size);
    if (!inputs.pricesLines)
        return tokens;
    SessionEntry entry = sample(stored(size, inputs.budget), inputs);
    entry.kind = QStringLiteral("overview");
    QList<qint64> covers;
    // One cover per area, numbered upwards from 11.
    for (qsizetype i = 0; i < count; ++i)
        covers.append(11 + i);
    entry.covers = covers;
    tokens += TextTokens::estimate(SessionFormat::serviceText(entry, {}), TextTokens::rates(inputs.budget.agent));
    return tokens;
}

QString areasLine(qsizetype count, qint64 tokens, bool approximate, bool review)
{
    // Each count with its noun in the right number ("1 area", "2 areas").
    const QString areas = QCoreApplication::translate("tolvan::OverlayPrices", "%n areas", nullptr, int(count));
    if (review)
        return areas;
    // Clamped because %n takes an int.
    const int n = int(std::min<qint64>(tokens, std::numeric_limits<int>::max()));
    return areas + QStringLiteral(" · ")
        + (approximate ? QCoreApplication::translate("tolvan::OverlayPrices", "≈%n tokens", nullptr, n)
                       : QCoreApplication::translate("tolvan::OverlayPrices", "%n tokens", nullptr, n));
}

AreasLines areasLines(qsizetype count, qint64 total, bool approximate, bool review)
{
    // The widest line rounds down to tens and adds 5: both 1234 and 1239 give 1235.
    return {areasLine(count, total, approximate, review),
            areasLine(count, total - total % 10 + 5, approximate, review)};
}

QString sizeText(QSize pixels)
{
    return QString::number(pixels.width()) + u'\u00D7' + QString::number(pixels.height());
}

QString tokenText(const Price& price)
{
    return (price.approximate ? QStringLiteral("\u2248") : QString()) + QString::number(price.tokens)
           + QStringLiteral(" tok");
}

QString badgeText(const QRectF& rect, qint64 textTokens, const Inputs& inputs)
{
    const QSize pixels = pixelSize(rect, inputs.pixelScale);
    if (inputs.review)
        return sizeText(pixels);
    // The badge leaves out the note and the service text, so only screen text or an approximate
    // budget makes it approximate.
    const bool approximate = textTokens >= 1 || inputs.budget.isApproximate();
    const qint64 tokens = textTokens + inputs.budget.tokens(QSizeF(pixels));
    return sizeText(pixels) + QStringLiteral(" · ") + (approximate ? QStringLiteral("\u2248") : QString())
           + QString::number(tokens) + QStringLiteral(" tok");
}

} // namespace tolvan::OverlayPrices
