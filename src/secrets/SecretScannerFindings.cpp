// Secrets on an image: hits placed as rectangles, values that wrap over
// lines, private-key blocks, values in table columns, and one finding per
// place. The pieces live in the files SecretFindingsParts.h names.
#include "secrets/SecretScanner.h"

#include "secrets/SecretFindingsParts.h"
#include "secrets/SecretLookAlikes.h"
#include "secrets/SecretText.h"
#include "secrets/SecretValidator.h"

#include <algorithm>

namespace tolvan::SecretScanner {

namespace {

double area(const QRectF& r)
{
    return r.width() * r.height();
}

// A finding at least half covered by a larger one is the same secret found
// twice; the larger stays.
QList<SecretFinding> deduplicated(QList<SecretFinding> all)
{
    std::stable_sort(all.begin(), all.end(),
                     [](const SecretFinding& a, const SecretFinding& b) { return area(a.rect) > area(b.rect); });
    QList<SecretFinding> kept;
    for (const SecretFinding& f : std::as_const(all)) {
        const double own = area(f.rect);
        const bool covered = std::any_of(kept.cbegin(), kept.cend(), [&](const SecretFinding& k) {
            const QRectF common = k.rect.intersected(f.rect);
            return !common.isNull() && area(common) >= own / 2;
        });
        if (!covered)
            kept << f;
    }
    return kept;
}

// A hit that runs to the end of its line may be the start of a stand-in
// the screen wrapped (the documented sample token, whose telling part is on
// the next row): judged with the row below joined on.
bool wrapsIntoStandIn(const QList<OCRLine>& lines, qsizetype l, const Hit& hit)
{
    const OCRLine& a = lines[l];
    // The one documented example long enough to be wrapped is the sample
    // web token.
    if (!QStringView(a.raw).sliced(hit.range.start).startsWith(u"eyJ"))
        return false;
    QStringView rest = QStringView(a.raw).sliced(hit.range.end());
    while (!rest.isEmpty() && QStringView(u"\"'` ").contains(rest.front()))
        rest = rest.sliced(1);
    if (!rest.isEmpty())
        return false;
    const std::optional<qsizetype> best = FindingParts::lineBelow(lines, l);
    if (!best)
        return false;
    const QString joined = scannedText(QStringView(a.raw).sliced(hit.range.start)) + scannedText(lines[*best].raw);
    return SecretValidator::isDocumentedExample(joined);
}

// A value found in one place may show elsewhere on the image only in part,
// where no rule knows it: in a window's title, which the window manager cut
// short in the middle ("API_KEY=sk-proj-abcde…56789ABCDEFGH"), or in a
// narrower copy of it. Every place that shows a found value, or a piece of
// it, is a finding of the same name, marked as the value's.
void echoes(const QList<OCRLine>& lines, const QList<QRectF>& ink, QSize imageSize, QList<SecretFinding>& found)
{
    QStringList values;
    QList<const SecretFinding*> of;
    for (const SecretFinding& f : std::as_const(found))
        if (f.kind != SecretFinding::Kind::privateKey) {
            values.append(f.text);
            of.append(&f);
        }
    if (values.isEmpty())
        return;
    const SecretText::ValueFinder finder(values);
    if (finder.isEmpty())
        return;
    QList<SecretFinding> more;
    for (const OCRLine& line : lines)
        for (const SecretText::Shown& s : finder.shown(line.raw)) {
            const SecretFinding& source = *of[s.value];
            if (auto f = FindingParts::findingAt(line, s.range.start, s.range.length, source.label, source.kind, ink,
                                                 imageSize)) {
                f->sameAs = source.id;
                more << *f;
            }
        }
    if (more.isEmpty())
        return;
    found << more;
    found = deduplicated(std::move(found));
}

} // namespace

QList<SecretFinding> findings(const QList<OCRLine>& lines, QSize imageSize)
{
    QList<SecretFinding> all;
    // The random look of a public key's or certificate's body is not a
    // secret's; only the rules that name a secret run there.
    const QList<bool> publicBody = FindingParts::publicBodies(lines);
    const QList<QRectF> ink = FindingParts::inkOf(lines);
    // A loose random token of a line comes after the named findings: where
    // it covers the same place as a wrapped value's piece, the piece's name
    // ("GitHub token (continued)") is the one kept.
    QList<SecretFinding> loose;
    QList<SecretFinding> wrapped;
    QList<TextRange> standIns;
    FindingParts::wrappedFindings(lines, publicBody, ink, imageSize, wrapped, standIns);
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const TextRange& standIn = standIns[l];
        for (const Hit& hit : hits(lines[l].raw)) {
            if ((publicBody[l] && hit.priority <= 1) || wrapsIntoStandIn(lines, l, hit))
                continue;
            if (standIn.length > 0 && hit.range.start < standIn.end() && hit.range.end() > standIn.start)
                continue;
            if (auto f = FindingParts::findingAt(lines[l], hit.range.start, hit.range.length, hit.label, hit.kind, ink,
                                                 imageSize))
                (hit.priority <= 1 ? loose : all) << *f;
        }
    }
    all << wrapped;
    FindingParts::privateKeyBlocks(lines, ink, imageSize, all);
    FindingParts::tableColumnFindings(lines, ink, imageSize, all);
    all << loose;
    QList<SecretFinding> found = deduplicated(std::move(all));
    echoes(lines, ink, imageSize, found);
    return found;
}

} // namespace tolvan::SecretScanner
