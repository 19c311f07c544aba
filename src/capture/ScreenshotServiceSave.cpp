// Saving a shot into the session: the overview parts and the areas, each
// encoded for the agent's budget and written as the session's next numbered
// image, then the statistics, the clipboard, the last result and the
// history record.
#include "capture/OverviewChunks.h"
#include "capture/ScreenshotService.h"
#include "core/AppMode.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "session/ClipboardSummary.h"
#include "session/ContextProbe.h"
#include "session/MarkRenderer.h"
#include "session/MarkShape.h"
#include "session/PasteboardWriter.h"
#include "session/SessionFormat.h"
#include "session/TextTokens.h"

#include <QCoreApplication>

#include <algorithm>
#include <system_error>

namespace tolvan {

namespace {

void logInfo(Log::Category category, const QString& message)
{
    Log::write(Log::Level::info, category, message);
}

ScreenshotService::Failure storeFailure(const SessionStore::Error& error)
{
    return {Log::errorText(error), error.message()};
}

ScreenshotService::Failure pipelineFailure(const ImagePipeline::Error& error)
{
    return {Log::errorText(error),
            QCoreApplication::translate("ScreenshotService", "The screenshot could not be encoded.")};
}

// An overview part that cannot be drawn fails like a file that cannot be written.
ScreenshotService::Failure overviewFailure()
{
    return {Log::errorText(std::make_error_code(std::errc::io_error)),
            QCoreApplication::translate("ScreenshotService", "The screenshot could not be saved.")};
}

std::optional<QString> trimmedNote(const QString& note)
{
    const QString trimmed = note.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QStringList> unlessEmpty(const QStringList& list)
{
    return list.isEmpty() ? std::nullopt : std::optional<QStringList>(list);
}

qint64 kilobytes(const QByteArray& data)
{
    return data.size() / 1024;
}

// Keeps the session the shot's first image chose until the shot is over,
// however it ends. A shot is saved whole or not at all: unless it was
// marked whole, the images it did save are taken back.
struct ShotPin {
    SessionStore& sessions;
    bool whole = false;
    ~ShotPin()
    {
        if (!whole)
            sessions.takeBackShot();
        sessions.endShot();
    }
};

} // namespace

QImage ScreenshotService::marked(const Captured::Region& region, const ImageBudget& budget)
{
    const QImage& image = region.image;
    if (region.marks.isEmpty() || !(region.localRect.width() > 0) || image.width() <= 0)
        return image;
    const double fitWidth = budget.fittedSize(QSizeF(image.size())).width();
    const double pointScale = image.width() / region.localRect.width();
    const double outputScale = std::min(fitWidth / image.width(), 1.0);
    return MarkRenderer::render(region.marks, image, pointScale, outputScale);
}

std::expected<void, ScreenshotService::Failure> ScreenshotService::save(const Captured& captured,
                                                                        std::chrono::steady_clock::time_point started,
                                                                        bool alongPage)
{
    const ImageBudget budget = ImageBudget::of(m_prefs);
    const qsizetype n = captured.regions.size();
    const bool review = m_prefs.mode() == AppMode::review;
    const std::optional<bool> secretsScanned = review ? std::optional<bool>(captured.scanned) : std::nullopt;

    // The first index pins the session: every image of the shot goes into
    // it, so the overview's `covers` name images of the same folder.
    const std::expected<qint64, SessionStore::Error> first = m_sessions->nextIndex();
    if (!first)
        return std::unexpected(storeFailure(first.error()));
    ShotPin pin{*m_sessions};

    // Where an area was taken, as its entries may keep it: in review mode
    // the title leaves the computer only where the user allows it. Every
    // entry of the shot, overviews included, takes its context from here.
    const auto storedContext = [&](const Captured::Region& region) {
        CaptureContext context =
            region.context ? *region.context : ContextProbe::context(region.globalRect, captured.scale);
        if (review)
            context = ContextProbe::forReview(context, m_prefs.reviewSendWindowTitles());
        return context;
    };

    QList<SessionStore::Saved> saved;
    QByteArray lastData;
    ImageFormat lastFormat = ImageFormat::webp;
    QSize lastSize;
    const bool withOverview = alongPage || n >= 2;
    // Adds one encoded image to the session and remembers it as the shot's
    // latest.
    const auto addImage = [&](const ImagePipeline::Result& encoded,
                              const SessionEntry& entry) -> std::expected<void, Failure> {
        std::expected<SessionStore::Saved, SessionStore::Error> written =
            m_sessions->addImage(encoded.data, fileExtension(encoded.format), entry);
        if (!written)
            return std::unexpected(storeFailure(written.error()));
        saved.append(*std::move(written));
        lastData = encoded.data;
        lastFormat = encoded.format;
        lastSize = encoded.pixelSize;
        return {};
    };

    if (withOverview) {
        QList<QRectF> areas;
        for (const Captured::Region& region : captured.regions)
            areas.append(region.localRect);
        const QList<OverviewPart> parts = overviewParts(captured.frozen, captured.screenSize, areas, alongPage);
        const qint64 count = parts.size();
        const Captured::Region* lead = n > 0 ? &captured.regions.front() : nullptr;
        const std::optional<CaptureContext> pageContext =
            alongPage && lead && lead->context ? std::optional<CaptureContext>(storedContext(*lead)) : std::nullopt;
        for (const OverviewPart& part : parts) {
            const std::optional<QImage> picture = renderOverviewPart(part);
            if (!picture)
                return std::unexpected(overviewFailure());
            const std::expected<ImagePipeline::Result, ImagePipeline::Error> encoded = m_pipeline.process(*picture, budget);
            if (!encoded)
                return std::unexpected(pipelineFailure(encoded.error()));
            const qint64 tokens = budget.tokens(QSizeF(encoded->pixelSize));

            SessionEntry entry;
            if (pageContext) {
                entry.app = pageContext->app;
                entry.windowTitle = pageContext->windowTitle;
            }
            entry.pixelWidth = encoded->pixelSize.width();
            entry.pixelHeight = encoded->pixelSize.height();
            entry.sourceScale = pageContext ? pageContext->scale : captured.scale;
            entry.tokens = tokens;
            entry.kind = QStringLiteral("overview");
            QList<qint64> covers;
            for (int offset : part.members)
                covers.append(*first + count + offset);
            entry.covers = covers;
            entry.hidden = unlessEmpty(captured.overviewHidden);
            if (count > 1) {
                entry.parts = count;
                entry.overviewPart = part.number;
            }
            entry.alongPage = alongPage;
            entry.secretsScanned = secretsScanned;

            if (const std::expected<void, Failure> added = addImage(*encoded, entry); !added)
                return added;
            logInfo(Log::Category::pipeline, QStringLiteral("overview %1/%2 %3×%4 %5 KB · %6 tokens")
                                                 .arg(part.number)
                                                 .arg(count)
                                                 .arg(encoded->pixelSize.width())
                                                 .arg(encoded->pixelSize.height())
                                                 .arg(kilobytes(encoded->data))
                                                 .arg(tokens));
        }
    }

    QList<TextJob> textJobs;
    QList<FigmaJob> figmaJobs;
    for (qsizetype offset = 0; offset < n; ++offset) {
        const Captured::Region& region = captured.regions[offset];
        const QImage image = marked(region, budget);
        const std::expected<ImagePipeline::Result, ImagePipeline::Error> encoded = m_pipeline.process(image, budget);
        if (!encoded)
            return std::unexpected(pipelineFailure(encoded.error()));
        const qint64 tokens = budget.tokens(QSizeF(encoded->pixelSize));
        const CaptureContext context = storedContext(region);

        SessionEntry entry;
        entry.app = context.app;
        entry.windowTitle = context.windowTitle;
        entry.pixelWidth = encoded->pixelSize.width();
        entry.pixelHeight = encoded->pixelSize.height();
        entry.sourceScale = context.scale;
        entry.tokens = tokens;
        entry.note = trimmedNote(region.note);
        if (withOverview)
            entry.area = offset + 1;
        if (!region.marks.isEmpty()) {
            QList<qint64> numbers;
            for (const AreaMark& mark : region.marks)
                numbers.append(mark.number);
            std::sort(numbers.begin(), numbers.end());
            entry.marks = numbers;
        }
        entry.hidden = unlessEmpty(region.hidden);
        if (const QList<MarkShape> shapes =
                MarkShape::of(region.marks, region.localRect.width(), encoded->pixelSize.width());
            !shapes.isEmpty())
            entry.markShapes = shapes;
        if (!region.covers.isEmpty())
            entry.covered = region.covers.size();
        entry.secretsScanned = secretsScanned;

        if (const std::expected<void, Failure> added = addImage(*encoded, entry); !added)
            return added;
        // The area as captured, without marks, is read once the shot is saved.
        textJobs.append(TextJob{region.image, region.hiddenRects, saved.back().entry.index, saved.back().directory});
        if (const std::optional<ScriptableBrowser> browser = ContextProbe::figmaBrowser(context);
            browser && context.windowTitle)
            figmaJobs.append(FigmaJob{*browser, *context.windowTitle, saved.back().entry.index, saved.back().directory});
        logInfo(Log::Category::pipeline,
                QStringLiteral("%1/%2: %3×%4 → %5×%6 %7 %8 KB · %9 tokens · note %10 chars · %11 mark(s)")
                    .arg(toString(budget.agent), budget.preset.id)
                    .arg(region.image.width())
                    .arg(region.image.height())
                    .arg(encoded->pixelSize.width())
                    .arg(encoded->pixelSize.height())
                    .arg(toString(encoded->format))
                    .arg(kilobytes(encoded->data))
                    .arg(tokens)
                    .arg(region.note.toUcs4().size())
                    .arg(region.marks.size()));
    }

    pin.whole = true;
    if (saved.isEmpty())
        return {};
    m_lastShot = saved;

    // What the shot saved the user and the agent.
    const QList<SessionEntry>& among = saved.back().session.entries;
    const TextTokens::Rates rates = TextTokens::rates(budget.agent);
    qint64 imageTokens = 0;
    qint64 serviceTokens = 0;
    for (const SessionStore::Saved& one : saved) {
        imageTokens += one.entry.tokens;
        serviceTokens += TextTokens::estimate(SessionFormat::serviceText(one.entry, among), rates);
    }
    qint64 textTokens = 0;
    qint64 marks = 0;
    qint64 covers = 0;
    qint64 hidden = 0;
    for (const Captured::Region& region : captured.regions) {
        textTokens += region.textTokens;
        marks += region.marks.size();
        covers += region.covers.size();
        hidden += region.hidden.size();
    }
    const qint64 wholeScreen = budget.tokens(QSizeF(captured.frozen.size()));
    const qint64 areasCounted = n > 0 ? n : 1;
    const qint64 tokensSaved =
        budget.agent != Agent::chat && !alongPage ? wholeScreen - (imageTokens + serviceTokens + textTokens) : 0;
    const double seconds = 9.0 * areasCounted + 8.0 * marks + 12.0 * covers + 13.0 * hidden
        + (alongPage ? 8.0 * areasCounted : 0.0);
    if (m_countShot)
        m_countShot(n, tokensSaved, seconds, hidden);

    const qint64 took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    logInfo(Log::Category::output, QStringLiteral("saved %1 image(s) into %2 · processing took %3 ms")
                                       .arg(saved.size())
                                       .arg(saved.back().session.id)
                                       .arg(took));

    std::optional<quint64> clipboardChange;
    // Notes of an earlier chat picture no longer wait for its paste.
    m_chatNotes.reset();
    ShotRecord record;
    record.directory = saved.back().directory;
    for (const SessionStore::Saved& one : saved)
        record.indices.append(one.entry.index);
    const auto addRecord = [&] {
        record.clipboardChange = clipboardChange;
        if (m_shotHistory.size() >= historyLimit)
            m_shotHistory.removeFirst();
        m_shotHistory.append(record);
    };
    const bool copies = m_prefs.copiesToClipboard();
    if (copies) {
        const bool hasNote = std::any_of(captured.regions.begin(), captured.regions.end(),
                                         [](const Captured::Region& r) { return !r.note.trimmed().isEmpty(); });
        if (const std::optional<ChatOutput> chat = m_prefs.chatPicture()) {
            // A picture that could not be drawn copied nothing: the record
            // then names no clipboard write, so undoing the shot cannot
            // empty what an earlier shot put there.
            const std::expected<bool, ImagePipeline::Error> copied = copyForChat(captured, *chat);
            if (!copied) {
                addRecord();
                return std::unexpected(pipelineFailure(copied.error()));
            }
            if (*copied)
                clipboardChange = PasteboardWriter::ownGeneration();
        } else if (n == 1 && !hasNote) {
            PasteboardWriter::write(lastData, saved.back().url, lastFormat);
            logInfo(Log::Category::output, QStringLiteral("clipboard: image + path"));
            clipboardChange = PasteboardWriter::ownGeneration();
        } else {
            PasteboardWriter::writeText(ClipboardSummary::text(saved));
            logInfo(Log::Category::output,
                    QStringLiteral("clipboard: text with %1 path(s) and notes").arg(saved.size()));
            clipboardChange = PasteboardWriter::ownGeneration();
        }
    }

    setLastResult(Saved{saved.back().url, lastSize, lastData.size(), imageTokens});

    addRecord();
    if (m_prefs.textFromImage())
        readText(textJobs);
    readFigmaLinks(figmaJobs);
    if (!alongPage && !m_lastError)
        announce(captured.regions, imageTokens + serviceTokens, copies);
    return {};
}

} // namespace tolvan
