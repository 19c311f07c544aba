// Saving a whole page: a stitched page is far taller than an agent's image
// budget allows, and resized as one image it would become unreadably
// narrow. It is saved as overlapping parts, each cut so that the agent's
// resizing keeps nearly the full width, and, with two parts or more, an
// overview of the whole page with the parts framed and numbered. Every image
// is an entry of the session like the areas of a shot.
//
// The page flows themselves run elsewhere (PageFlows); this starts and
// stops them as the shot flow does its shots.
#include "capture/PageShots.h"

#include "capture/LastShotActions.h"
#include "capture/PageFlows.h"
#include "capture/SecretStep.h"
#include "capture/SelectionOverlay.h"
#include "capture/ShotFlow.h"
#include "capture/ShotText.h"
#include "capture/StoredContext.h"
#include "core/AppMode.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "session/ClipboardSummary.h"
#include "session/OverviewRenderer.h"
#include "session/PasteboardWriter.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

// The width the agent's resizing leaves to a slice of `rows` rows of the
// page; the page's own width for the "document" preset, which is not resized.
double fittedWidth(int width, int rows, const ImageBudget& budget)
{
    return std::max(1.0, budget.fittedSize(QSizeF(width, rows)).width());
}

std::optional<QStringList> unlessEmpty(const QStringList& list)
{
    return list.isEmpty() ? std::nullopt : std::optional<QStringList>(list);
}

// Rows top ..< bottom of the page as an image over the page's own pixels,
// keeping the page's data alive for as long as the part lives (text jobs
// read it later). Null when the rows are not on the page.
QImage partOf(const QImage& page, const PageShots::Slice& slice)
{
    if (page.isNull() || slice.top < 0 || slice.bottom > page.height() || slice.bottom <= slice.top)
        return {};
    auto* keep = new QImage(page);
    return QImage(
        keep->constScanLine(slice.top), keep->width(), slice.bottom - slice.top, keep->bytesPerLine(), keep->format(),
        [](void* info) { delete static_cast<QImage*>(info); }, keep);
}

} // namespace

PageShots::PageShots(ShotFlow& flow, SessionStore& sessions, Preferences& prefs, ShotStatus& status,
                     LastShotActions& last, ShotText& text)
    : m_flow(flow)
    , m_sessions(sessions)
    , m_prefs(prefs)
    , m_status(status)
    , m_last(last)
    , m_text(text)
{
}

bool PageShots::beginPageFlow(const QString& request, const QString& launcherUse)
{
    Log::write(Log::Level::info, Log::Category::capture, QStringLiteral("request: ") + request);
    if (m_launcherUse)
        m_launcherUse(launcherUse);
    if (!pageFlowsAvailable())
        return false;
    return m_flow.beginCapture();
}

std::function<void()> PageShots::capturingDone()
{
    return [status = QPointer(&m_status)] {
        if (status)
            status->setCapturing(false);
    };
}

bool PageShots::pageFlowsAvailable()
{
    if (m_pageFlows)
        return true;
    Log::write(Log::Level::info, Log::Category::capture, QStringLiteral("page: not available"));
    return false;
}

void PageShots::capturePage(double delay)
{
    if (m_status.isCapturing()) {
        stopCapture();
        return;
    }
    if (!beginPageFlow(QStringLiteral("page"), QStringLiteral("page")))
        return;
    m_pageFlows->runCapture(delay, capturingDone());
}

void PageShots::startPageReview(double delay)
{
    if (m_status.isCapturing() || (m_pageFlows && m_pageFlows->reviewOpen()))
        return;
    if (!beginPageFlow(QStringLiteral("page review"), QStringLiteral("pageNotes")))
        return;
    m_pageFlows->openReview(delay, capturingDone());
}

std::function<void()> PageShots::beginPageStep()
{
    if (m_status.isCapturing())
        return {};
    m_status.setCapturing(true);
    return capturingDone();
}

void PageShots::reviewStop()
{
    if (!m_flow.canCapture())
        return;
    m_status.setCapturing(true);
    SelectionOverlay::firstAreaNumber = m_pageFlows->placesMarked() + 1;
    m_pageFlows->takeStop([status = QPointer(&m_status)] {
        SelectionOverlay::firstAreaNumber = 1;
        if (status)
            status->setCapturing(false);
    });
}

bool PageShots::stopCapture()
{
    if (!m_pageFlows || !m_pageFlows->captureRunning())
        return false;
    m_pageFlows->requestStop();
    Log::write(Log::Level::info, Log::Category::capture, QStringLiteral("page: stop requested"));
    return true;
}

bool PageShots::reviewOpen() const
{
    return m_pageFlows && m_pageFlows->reviewOpen();
}

QList<PageShots::Slice> PageShots::pageSlices(int width, int height, const ImageBudget& budget)
{
    if (width < 1 || height < 1)
        return {Slice{0, std::max(height, 0)}};
    // The tallest slice (up to twice the width) that the resizing leaves at
    // 98 % or more of the width it leaves to a short one.
    int lo = width < 4 ? 1 : width / 4;
    int hi = 2 * width;
    const double target = 0.98 * fittedWidth(width, lo, budget);
    while (lo < hi) {
        const int mid = int((qint64(lo) + hi + 1) / 2);
        if (fittedWidth(width, mid, budget) >= target)
            lo = mid;
        else
            hi = mid - 1;
    }
    int rows = lo;
    if (rows < 200) {
        if (height <= 200)
            return {Slice{0, height}};
        rows = 200;
    }
    if (rows >= height)
        return {Slice{0, height}};

    QList<Slice> slices;
    for (int start = 0;;) {
        const int end = int(std::min<qint64>(qint64(start) + rows, height));
        slices.append({start, end});
        if (qint64(start) + rows >= height)
            break;
        start = end - sliceOverlap;
    }
    // A sliver at the end joins the slice before it.
    if (slices.size() >= 2 && slices.back().bottom - slices.back().top < rows / 4) {
        slices.removeLast();
        slices.back().bottom = height;
    }
    return slices;
}

std::expected<int, PageShots::Failure> PageShots::savePage(const QImage& page,
                                                                            const QList<SecretFinding>& hidden,
                                                                            const CaptureContext& context,
                                                                            double scale, int screens, double took)
{
    const ImageBudget budget = ImageBudget::of(m_prefs);
    const QList<Slice> slices = pageSlices(page.width(), page.height(), budget);
    const int R = int(slices.size());
    const bool review = m_prefs.mode() == AppMode::review;
    const CaptureContext stored = StoredContext::of(context, review, m_prefs, SecretStep::foundValues(hidden));
    const std::optional<bool> secretsScanned = review ? std::optional<bool>(m_prefs.hidesSecrets()) : std::nullopt;
    const double pointScale = scale > 0 ? scale : 1.0;

    QElapsedTimer started;
    started.start();

    // Every part is cut, and the overview drawn, before anything is written,
    // so the overview frames and lists exactly the parts that follow it.
    struct Part {
        int number = 0; // from 1, in slice order
        Slice slice;
        QImage image;
    };
    QList<Part> parts;
    for (int k = 1; k <= R; ++k) {
        const QImage image = partOf(page, slices[k - 1]);
        if (!image.isNull())
            parts.append({k, slices[k - 1], image});
    }
    std::optional<QImage> overview;
    if (R >= 2 && !parts.isEmpty()) {
        QList<OverviewRenderer::Frame> frames;
        for (const Part& part : parts)
            frames.append({QRectF(0, part.slice.top / pointScale, page.width() / pointScale,
                                  (part.slice.bottom - part.slice.top) / pointScale),
                           part.number});
        const QSizeF screen(page.width() / pointScale, page.height() / pointScale);
        // An overview that cannot be drawn is left out; the parts still go.
        overview = OverviewRenderer::render(page, screen, frames, pageOverviewEdge);
    }

    // The page's images hold their numbers from here on; a page saved only
    // in part is rolled back as `shot` goes, so that no overview frames a
    // part that is not there.
    std::expected<SessionStore::Shot, SessionStore::Error> shot =
        m_sessions.beginShot((overview ? 1 : 0) + parts.size());
    if (!shot)
        return std::unexpected(ShotSave::storeFailure(shot.error()));
    const qint64 first = shot->first();

    QList<SessionStore::Saved> saved;
    QByteArray lastData;
    ImageFormat lastFormat = ImageFormat::webp;
    QSize lastSize;
    const auto addImage = [&](const ImagePipeline::Result& encoded,
                              SessionEntry entry) -> std::expected<void, Failure> {
        entry.app = stored.app;
        entry.windowTitle = stored.windowTitle;
        entry.pixelWidth = encoded.pixelSize.width();
        entry.pixelHeight = encoded.pixelSize.height();
        entry.sourceScale = scale;
        entry.tokens = budget.tokens(QSizeF(encoded.pixelSize));
        entry.page = true;
        entry.secretsScanned = secretsScanned;
        std::expected<SessionStore::Saved, SessionStore::Error> written =
            shot->addImage(encoded.data, fileExtension(encoded.format), entry);
        if (!written)
            return std::unexpected(ShotSave::storeFailure(written.error()));
        saved.append(*std::move(written));
        lastData = encoded.data;
        lastFormat = encoded.format;
        lastSize = encoded.pixelSize;
        return {};
    };

    const bool withOverview = overview.has_value();
    if (overview) {
        const std::expected<ImagePipeline::Result, ImagePipeline::Error> encoded =
            m_pipeline.process(*overview, budget);
        if (!encoded)
            return std::unexpected(ShotSave::pipelineFailure(encoded.error()));
        SessionEntry entry;
        entry.kind = QStringLiteral("overview");
        QList<qint64> covers;
        for (qsizetype i = 1; i <= parts.size(); ++i)
            covers.append(first + i);
        entry.covers = covers;
        entry.hidden = unlessEmpty(SecretStep::kinds(hidden, std::nullopt));
        if (const std::expected<void, Failure> added = addImage(*encoded, entry); !added)
            return std::unexpected(added.error());
    }

    QList<ShotText::TextJob> textJobs;
    for (const Part& part : parts) {
        const std::expected<ImagePipeline::Result, ImagePipeline::Error> encoded = m_pipeline.process(part.image, budget);
        if (!encoded)
            return std::unexpected(ShotSave::pipelineFailure(encoded.error()));
        const QRectF rect(0, part.slice.top, page.width(), part.slice.bottom - part.slice.top);
        QList<SecretFinding> touching;
        QList<QRectF> inPart;
        for (const SecretFinding& finding : hidden)
            if (finding.rect.intersects(rect)) {
                touching.append(finding);
                inPart.append(finding.rect.intersected(rect).translated(0, -part.slice.top));
            }
        SessionEntry entry;
        if (R >= 2)
            entry.area = part.number;
        entry.hidden = unlessEmpty(SecretStep::kinds(touching, std::nullopt));
        entry.parts = R;
        if (const std::expected<void, Failure> added = addImage(*encoded, entry); !added)
            return std::unexpected(added.error());
        textJobs.append(ShotText::TextJob{part.image, inPart, saved.back().entry.index, saved.back().directory});
    }

    shot->commit();
    if (saved.isEmpty())
        return 0;

    qint64 tokens = 0;
    for (const SessionStore::Saved& one : saved)
        tokens += one.entry.tokens;
    const double c = 10.0 * std::max(screens, 1) + 15.0;
    const double base = took < 0 ? c : std::max(c - took, 0.0);
    if (m_countShot)
        m_countShot(0, 0, base + 13.0 * double(hidden.size()), 0);

    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("page saved: %1×%2 px → %3 part(s) + %4 overview into %5 · %6 ms")
                   .arg(page.width())
                   .arg(page.height())
                   .arg(R)
                   .arg(withOverview ? 1 : 0)
                   .arg(saved.back().session.id)
                   .arg(started.elapsed()));

    std::optional<quint64> clipboardChange;
    if (m_prefs.copiesToClipboard()) {
        if (saved.size() == 1)
            PasteboardWriter::write(lastData, saved.back().url, lastFormat);
        else
            PasteboardWriter::writeText(ClipboardSummary::text(saved));
        clipboardChange = PasteboardWriter::ownGeneration();
    }

    m_last.saved(saved, clipboardChange);

    m_status.setLastResult(ShotStatus::Saved{saved.back().url, lastSize, lastData.size(), tokens});
    if (m_prefs.textFromImage())
        m_text.readText(textJobs);
    return R;
}

} // namespace tolvan
