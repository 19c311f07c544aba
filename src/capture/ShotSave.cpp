// Saving a shot into the session: the overview parts and the areas, each
// encoded for the agent's budget and written as the session's next numbered
// image, then the statistics, the clipboard, the last result and the
// history record, and the message that tells the user where the shot went.
//
// Drawing the marks in, resizing and encoding run on worker threads, every
// image of the shot at once; the main thread writes each image into the
// session in the shot's order as soon as it and those before it are ready,
// and serves other events between the writes. What is written, and in what
// order, is the same as if the images were made one after another here.
#include "capture/ShotSave.h"

#include "capture/ChatCopy.h"
#include "capture/LastShotActions.h"
#include "capture/OverviewChunks.h"
#include "capture/ShotText.h"
#include "capture/StoredContext.h"
#include "core/AppMode.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "session/ClipboardSummary.h"
#include "session/ContextProbe.h"
#include "session/Delivery.h"
#include "session/MarkRenderer.h"
#include "session/MarkShape.h"
#include "session/PasteboardWriter.h"
#include "session/SessionFormat.h"
#include "session/TextTokens.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <limits>
#include <system_error>

namespace tolvan {

namespace {

void logInfo(Log::Category category, const QString& message)
{
    Log::write(Log::Level::info, category, message);
}

// An overview part that cannot be drawn fails like a file that cannot be written.
ShotStatus::Failure overviewFailure()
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

// Whether `folder` is `project` or lies inside it.
bool inside(const QString& folder, const QString& project)
{
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(project).absoluteFilePath());
    return f == p || f.startsWith(p + QLatin1Char('/'));
}

// Where an area was taken, as its entries may keep it: in review mode the
// title leaves the computer only where the user allows it. Every entry of
// the shot, overviews included, takes its context from here.
CaptureContext storedContext(const Captured::Region& region, const Captured& captured, bool review,
                             const Preferences& prefs)
{
    const CaptureContext context =
        region.context ? *region.context : ContextProbe::context(region.globalRect, captured.scale);
    return StoredContext::of(context, review, prefs, captured.foundSecrets);
}

// One image of the shot made ready for the session.
struct Prepared {
    // The file's bytes, or why there are none: the pipeline's error, or
    // none when an overview part could not be drawn at all.
    std::expected<ImagePipeline::Result, std::optional<ImagePipeline::Error>> encoded =
        std::unexpected(std::nullopt);
    // An area's picture as captured in memory of its own, for reading its
    // text later: an area cut out of the frozen screen reads it in place,
    // and the whole screen would otherwise stay until the reading is done.
    // Null when not needed, or when the area is most of the screen and its
    // reading keeps the screen's pixels.
    QImage forReading;
};

Prepared encoded(const ImagePipeline& pipeline, const QImage& image, const ImageBudget& budget)
{
    std::expected<ImagePipeline::Result, ImagePipeline::Error> result = pipeline.process(image, budget);
    Prepared prepared;
    if (!result)
        prepared.encoded = std::unexpected(result.error());
    else
        prepared.encoded = *std::move(result);
    return prepared;
}

// One image's preparation as queued on the workers. Its inputs (pictures
// that may share the frozen screen's pixels) live here rather than in the
// pool's task: a failed shot lets go of them at once, though the pool may
// reach the task much later, and the task then does nothing.
class Preparation {
public:
    explicit Preparation(std::function<Prepared()> work) : m_work(std::move(work)) {}

    Prepared run()
    {
        std::function<Prepared()> work;
        {
            const QMutexLocker lock(&m_lock);
            work.swap(m_work);
        }
        return work ? work() : Prepared{};
    }

    void drop()
    {
        std::function<Prepared()> gone; // let go of outside the lock
        const QMutexLocker lock(&m_lock);
        gone.swap(m_work);
    }

private:
    QMutex m_lock;
    std::function<Prepared()> m_work;
};

} // namespace

ShotSave::ShotSave(SessionStore& sessions, Preferences& prefs, ShotStatus& status, ChatCopy& chat,
                   LastShotActions& last, ShotText& text, QObject* parent)
    : QObject(parent)
    , m_sessions(sessions)
    , m_prefs(prefs)
    , m_status(status)
    , m_chat(chat)
    , m_last(last)
    , m_text(text)
{
}

ShotSave::~ShotSave() = default;

struct ShotSave::SaveRun {
    Captured captured;
    std::chrono::steady_clock::time_point started;
    bool alongPage = false;
    ImageBudget budget;
    bool review = false;
    std::optional<bool> secretsScanned;
    qint64 first = 0;
    bool withOverview = false;
    QList<OverviewPart> parts;
    std::optional<CaptureContext> pageContext;
    // The folder and the numbers the shot's images go to, until it is
    // committed or rolled back.
    std::optional<SessionStore::Shot> shot;

    // The overview parts, then the areas, in writing order; `next` is the
    // first not yet written.
    QList<std::shared_ptr<Preparation>> preparations;
    QList<QFuture<Prepared>> images;
    qsizetype next = 0;
    bool counted = false;

    QList<SessionStore::Saved> saved;
    QByteArray lastData;
    ImageFormat lastFormat = ImageFormat::webp;
    QSize lastSize;
    QList<ShotText::TextJob> textJobs;
    QList<ShotText::FigmaJob> figmaJobs;
    qint64 imageTokens = 0;
    qint64 serviceTokens = 0;
    QPromise<std::expected<void, Failure>> promise;

    bool answered = false;

    void answer(const std::expected<void, Failure>& result)
    {
        answered = true;
        promise.addResult(result);
        promise.finish();
    }
    // A failed shot: its images are taken back before the caller hears of
    // it, images still to be prepared are neither waited for nor made, and
    // the pictures (the frozen screen among them) are let go at once.
    void fail(const Failure& failure)
    {
        if (shot)
            shot->rollback();
        for (qsizetype i = next; i < images.size(); ++i) {
            images[i].cancel();
            preparations[i]->drop();
        }
        captured = {};
        parts.clear();
        answer(std::unexpected(failure));
    }
};

ShotSave::Failure ShotSave::storeFailure(const SessionStore::Error& error)
{
    return {Log::errorText(error), error.message()};
}

ShotSave::Failure ShotSave::pipelineFailure(const ImagePipeline::Error& error)
{
    return {Log::errorText(error),
            QCoreApplication::translate("ScreenshotService", "The screenshot could not be encoded.")};
}

QImage ShotSave::marked(const Captured::Region& region, const ImageBudget& budget)
{
    const QImage& image = region.image;
    if (region.marks.isEmpty() || !(region.localRect.width() > 0) || image.width() <= 0)
        return image;
    const double fitWidth = budget.fittedSize(QSizeF(image.size())).width();
    const double pointScale = image.width() / region.localRect.width();
    const double outputScale = std::min(fitWidth / image.width(), 1.0);
    return MarkRenderer::render(region.marks, image, pointScale, outputScale);
}

QFuture<std::expected<void, ShotSave::Failure>>
ShotSave::save(const Captured& captured, std::chrono::steady_clock::time_point started, bool alongPage)
{
    auto run = std::make_shared<SaveRun>();
    run->promise.start();
    QFuture<std::expected<void, Failure>> answer = run->promise.future();
    run->captured = captured;
    run->started = started;
    run->alongPage = alongPage;
    run->budget = ImageBudget::of(m_prefs);
    run->review = m_prefs.mode() == AppMode::review;
    run->secretsScanned = run->review ? std::optional<bool>(captured.scanned) : std::nullopt;
    const qsizetype n = captured.regions.size();

    run->withOverview = alongPage || n >= 2;
    if (run->withOverview) {
        QList<QRectF> areas;
        for (const Captured::Region& region : captured.regions)
            areas.append(region.localRect);
        run->parts = overviewParts(captured.frozen, captured.screenSize, areas, alongPage);
        const Captured::Region* lead = n > 0 ? &captured.regions.front() : nullptr;
        if (alongPage && lead && lead->context)
            run->pageContext = storedContext(*lead, captured, run->review, m_prefs);
    }

    // Every image of the shot holds its number from here on, in one folder,
    // so the overview's `covers` name the areas that follow it whatever
    // reaches the session between the writes.
    std::expected<SessionStore::Shot, SessionStore::Error> shot = m_sessions.beginShot(run->parts.size() + n);
    if (!shot) {
        run->answer(std::unexpected(storeFailure(shot.error())));
        return answer;
    }
    run->first = shot->first();
    run->shot = std::move(*shot);

    // Every preparation is queued at once; the pool's threads, as many as
    // there are cores, bound how many full-size pictures are worked on at
    // a time. The scaler shares its rows out over the global pool, which
    // never waits on this one.
    if (!m_saveWorkers) {
        m_saveWorkers = std::make_unique<QThreadPool>();
        m_saveWorkers->setMaxThreadCount(std::max(QThread::idealThreadCount(), 1));
    }
    QThreadPool* workers = m_saveWorkers.get();
    const ImagePipeline pipeline = m_pipeline;
    const ImageBudget& budget = run->budget;

    const auto queue = [&](std::function<Prepared()> work) {
        auto preparation = std::make_shared<Preparation>(std::move(work));
        run->preparations.append(preparation);
        // At the usual niceness: the user waits for these files from the
        // moment of Return, and a lowered thread gives way to every other
        // program too (on a busy machine a 4K area's encode took twice as
        // long). The main thread keeps answering beside it: it sleeps
        // between its events, and the scheduler runs a waking thread first.
        run->images.append(QtConcurrent::run(workers, [preparation] { return preparation->run(); }));
    };
    for (const OverviewPart& part : std::as_const(run->parts)) {
        queue([pipeline, part, budget]() -> Prepared {
            const std::optional<QImage> picture = renderOverviewPart(part);
            if (!picture)
                return Prepared{};
            return encoded(pipeline, *picture, budget);
        });
    }
    const bool reads = m_prefs.textFromImage();
    const uchar* const frozenStart = captured.frozen.constBits();
    const uchar* const frozenEnd = frozenStart ? frozenStart + captured.frozen.sizeInBytes() : nullptr;
    for (const Captured::Region& region : captured.regions) {
        const uchar* pixels = region.image.constBits();
        // An area of most of the screen keeps the screen's pixels for its
        // reading instead: its copy would hold nearly as much, and making it
        // would hold up the file's write.
        const bool small = qint64(region.image.width()) * region.image.height() * 2
                           <= qint64(captured.frozen.width()) * captured.frozen.height();
        const bool inFrozen = reads && small && pixels && frozenStart && pixels >= frozenStart && pixels < frozenEnd;
        queue([pipeline, region, budget, inFrozen]() -> Prepared {
            Prepared prepared = encoded(pipeline, marked(region, budget), budget);
            if (inFrozen && prepared.encoded)
                prepared.forReading = region.image.copy();
            return prepared;
        });
    }

    // Held here while it waits on its images; let go once it has answered.
    m_saves.append(run);
    saveNext(run);
    return answer;
}

// Writes what is ready, in order, and waits for the rest on the main
// thread's event loop. The event loop runs between any two images, so no
// write of the shot holds up the events queued meanwhile for longer than
// one image takes.
void ShotSave::saveNext(const std::shared_ptr<SaveRun>& run)
{
    // Every step that answers returns straight here: the runs that have
    // answered are let go on the way out.
    const auto prune = qScopeGuard([this] {
        m_saves.removeIf([](const std::shared_ptr<SaveRun>& one) { return one->answered; });
    });
    // A continuation of one of the run's own futures holds the run weakly:
    // a strong hold would be kept by the future the run itself keeps.
    const auto resume = [this, weak = std::weak_ptr<SaveRun>(run)] {
        if (const std::shared_ptr<SaveRun> held = weak.lock())
            saveNext(held);
    };
    const auto later = [this, run] {
        QMetaObject::invokeMethod(this, [this, run] { saveNext(run); }, Qt::QueuedConnection);
    };
    if (run->next < run->images.size()) {
        QFuture<Prepared> image = run->images[run->next];
        if (!image.isFinished()) {
            image.then(this, [resume](const QFuture<Prepared>&) { resume(); });
            return;
        }
        if (!saveImage(*run))
            return;
        ++run->next;
        later();
        return;
    }
    if (!run->counted) {
        run->counted = true;
        saveCounted(*run);
        if (run->saved.isEmpty())
            return;
    }
    saveFinished(*run);
}

// Writes the next image of the shot with its entry; false when the shot
// failed there.
bool ShotSave::saveImage(SaveRun& run)
{
    const qsizetype i = run.next;
    const Prepared prepared = run.images[i].result();
    const qsizetype partCount = run.withOverview ? run.parts.size() : 0;
    const bool overview = i < partCount;
    if (!prepared.encoded) {
        const std::optional<ImagePipeline::Error>& error = prepared.encoded.error();
        run.fail(error ? pipelineFailure(*error) : overviewFailure());
        return false;
    }
    const ImagePipeline::Result& result = *prepared.encoded;
    const ImageBudget& budget = run.budget;
    const qint64 tokens = budget.tokens(QSizeF(result.pixelSize));
    const Captured& captured = run.captured;

    SessionEntry entry;
    std::optional<CaptureContext> context;
    const Captured::Region* region = nullptr;
    if (overview) {
        const OverviewPart& part = run.parts[i];
        if (run.pageContext) {
            entry.app = run.pageContext->app;
            entry.windowTitle = run.pageContext->windowTitle;
        }
        entry.pixelWidth = result.pixelSize.width();
        entry.pixelHeight = result.pixelSize.height();
        entry.sourceScale = run.pageContext ? run.pageContext->scale : captured.scale;
        entry.tokens = tokens;
        entry.kind = QStringLiteral("overview");
        QList<qint64> covers;
        for (int offset : part.members)
            covers.append(run.first + partCount + offset);
        entry.covers = covers;
        entry.hidden = unlessEmpty(captured.overviewHidden);
        if (partCount > 1) {
            entry.parts = partCount;
            entry.overviewPart = part.number;
        }
        entry.alongPage = run.alongPage;
        entry.secretsScanned = run.secretsScanned;
    } else {
        const qsizetype offset = i - partCount;
        region = &captured.regions[offset];
        context = storedContext(*region, captured, run.review, m_prefs);
        entry.app = context->app;
        entry.windowTitle = context->windowTitle;
        entry.pixelWidth = result.pixelSize.width();
        entry.pixelHeight = result.pixelSize.height();
        entry.sourceScale = context->scale;
        entry.tokens = tokens;
        entry.note = trimmedNote(region->note);
        if (run.withOverview)
            entry.area = offset + 1;
        if (!region->marks.isEmpty()) {
            QList<qint64> numbers;
            for (const AreaMark& mark : region->marks)
                numbers.append(mark.number);
            std::sort(numbers.begin(), numbers.end());
            entry.marks = numbers;
        }
        entry.hidden = unlessEmpty(region->hidden);
        if (const QList<MarkShape> shapes =
                MarkShape::of(region->marks, region->localRect.width(), result.pixelSize.width());
            !shapes.isEmpty())
            entry.markShapes = shapes;
        if (!region->covers.isEmpty())
            entry.covered = region->covers.size();
        entry.secretsScanned = run.secretsScanned;
    }

    std::expected<SessionStore::Saved, SessionStore::Error> written =
        run.shot->addImage(result.data, fileExtension(result.format), entry);
    if (!written) {
        run.fail(storeFailure(written.error()));
        return false;
    }
    run.saved.append(*std::move(written));
    run.lastData = result.data;
    run.lastFormat = result.format;
    run.lastSize = result.pixelSize;

    if (overview) {
        logInfo(Log::Category::pipeline, QStringLiteral("overview %1/%2 %3×%4 %5 KB · %6 tokens")
                                             .arg(run.parts[i].number)
                                             .arg(partCount)
                                             .arg(result.pixelSize.width())
                                             .arg(result.pixelSize.height())
                                             .arg(kilobytes(result.data))
                                             .arg(tokens));
        return true;
    }
    const SessionStore::Saved& last = run.saved.back();
    // The area as captured, without marks, is read once the shot is saved.
    run.textJobs.append(ShotText::TextJob{prepared.forReading.isNull() ? region->image : prepared.forReading,
                                region->hiddenRects, last.entry.index, last.directory});
    if (const std::optional<ScriptableBrowser> browser = ContextProbe::figmaBrowser(*context);
        browser && context->windowTitle)
        run.figmaJobs.append(ShotText::FigmaJob{*browser, *context->windowTitle, last.entry.index, last.directory});
    logInfo(Log::Category::pipeline,
            QStringLiteral("%1/%2: %3×%4 → %5×%6 %7 %8 KB · %9 tokens · note %10 chars · %11 mark(s)")
                .arg(toString(budget.agent), budget.preset.id)
                .arg(region->image.width())
                .arg(region->image.height())
                .arg(result.pixelSize.width())
                .arg(result.pixelSize.height())
                .arg(toString(result.format))
                .arg(kilobytes(result.data))
                .arg(tokens)
                .arg(region->note.toUcs4().size())
                .arg(region->marks.size()));
    return true;
}

// Every image is written: the shot is whole, and counted.
void ShotSave::saveCounted(SaveRun& run)
{
    run.shot->commit();
    if (run.saved.isEmpty()) {
        run.answer({});
        return;
    }
    const QList<SessionStore::Saved>& saved = run.saved;
    const Captured& captured = run.captured;
    const ImageBudget& budget = run.budget;
    const qsizetype n = captured.regions.size();
    m_last.setLastShot(saved);

    // What the shot saved the user and the agent.
    const QList<SessionEntry>& among = saved.back().session.entries;
    const TextTokens::Rates rates = TextTokens::rates(budget.agent);
    for (const SessionStore::Saved& one : saved) {
        run.imageTokens += one.entry.tokens;
        run.serviceTokens += TextTokens::estimate(SessionFormat::serviceText(one.entry, among), rates);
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
    const qint64 tokensSaved = budget.agent != Agent::chat && !run.alongPage
        ? wholeScreen - (run.imageTokens + run.serviceTokens + textTokens)
        : 0;
    const double seconds = 9.0 * areasCounted + 8.0 * marks + 12.0 * covers + 13.0 * hidden
        + (run.alongPage ? 8.0 * areasCounted : 0.0);
    if (m_countShot)
        m_countShot(n, tokensSaved, seconds, hidden);

    const qint64 took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - run.started).count();
    logInfo(Log::Category::output, QStringLiteral("saved %1 image(s) into %2 · processing took %3 ms")
                                       .arg(saved.size())
                                       .arg(saved.back().session.id)
                                       .arg(took));
}

// The clipboard, the last result, the history record and the follow-ups.
void ShotSave::saveFinished(SaveRun& run)
{
    const QList<SessionStore::Saved>& saved = run.saved;
    const Captured& captured = run.captured;
    const qsizetype n = captured.regions.size();

    std::optional<quint64> clipboardChange;
    // Notes of an earlier chat picture no longer wait for its paste.
    m_chat.dropNotes();
    LastShotActions::ShotRecord record;
    record.directory = saved.back().directory;
    for (const SessionStore::Saved& one : saved)
        record.indices.append(one.entry.index);
    const auto addRecord = [&] {
        record.clipboardChange = clipboardChange;
        m_last.record(record);
    };
    const bool copies = m_prefs.copiesToClipboard();
    if (copies) {
        const bool hasNote = std::any_of(captured.regions.begin(), captured.regions.end(),
                                         [](const Captured::Region& r) { return !r.note.trimmed().isEmpty(); });
        if (const std::optional<ChatOutput> chat = m_prefs.chatPicture()) {
            // A picture that could not be drawn copied nothing: the record
            // then names no clipboard write, so undoing the shot cannot
            // empty what an earlier shot put there.
            const std::expected<bool, ImagePipeline::Error> copied = m_chat.copyForChat(captured, *chat);
            if (!copied) {
                addRecord();
                run.answer(std::unexpected(pipelineFailure(copied.error())));
                return;
            }
            if (*copied)
                clipboardChange = PasteboardWriter::ownGeneration();
        } else if (n == 1 && !hasNote) {
            // Its PNG is made only when a program asks the clipboard for it.
            PasteboardWriter::write(run.lastData, saved.back().url, run.lastFormat);
            logInfo(Log::Category::output, QStringLiteral("clipboard: image + path"));
            clipboardChange = PasteboardWriter::ownGeneration();
        } else {
            PasteboardWriter::writeText(ClipboardSummary::text(saved));
            logInfo(Log::Category::output,
                    QStringLiteral("clipboard: text with %1 path(s) and notes").arg(saved.size()));
            clipboardChange = PasteboardWriter::ownGeneration();
        }
    }

    m_status.setLastResult(ShotStatus::Saved{saved.back().url, run.lastSize, run.lastData.size(), run.imageTokens});

    addRecord();
    if (m_prefs.textFromImage())
        m_text.readText(run.textJobs);
    m_text.readFigmaLinks(run.figmaJobs);
    if (!run.alongPage && !m_status.lastError())
        announce(captured.regions, run.imageTokens + run.serviceTokens, copies);
    run.answer({});
}

QString ShotSave::leadText(const QString& projectName)
{
    const QList<uint> codePoints = projectName.toUcs4();
    if (codePoints.size() <= 26)
        return projectName;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), 25) + QStringLiteral("…");
}

void ShotSave::announce(const QList<Captured::Region>& areas, qint64 tokens, bool copied)
{
    const bool review = m_prefs.mode() == AppMode::review;
    const bool chatPicture = m_prefs.chatPicture().has_value();

    QString title;
    if (review)
        title = QCoreApplication::translate("ScreenshotService", "Saved to the draft");
    else if (copied && !chatPicture)
        title = Delivery::afterShot(Delivery::current(m_prefs), m_prefs)
                    .value_or(QCoreApplication::translate("ScreenshotService", "In the clipboard"));
    else if (copied)
        title = QCoreApplication::translate("ScreenshotService", "Picture for the chat in the clipboard");
    else
        title = QCoreApplication::translate("ScreenshotService", "Saved");

    std::optional<QString> detail;
    std::optional<QString> lead;
    if (review) {
        detail = QCoreApplication::translate("ScreenshotService",
                                             "When you are done — Review and send… in the Tolvan menu");
    } else if (!chatPicture) {
        const qint64 count = std::max<qint64>(areas.size(), 1);
        const ImageBudget budget = ImageBudget::of(m_prefs);
        const TextTokens::Rates rates = TextTokens::rates(budget.agent);
        qint64 textTokens = 0;
        for (const Captured::Region& region : areas)
            textTokens += TextTokens::estimate(region.note, rates) + region.textTokens;
        const qint64 total = tokens + textTokens;
        const bool approximate = textTokens >= 1 || budget.isApproximate();
        // Each count with its noun in the form the count wants.
        const int tokenCount = int(std::min<qint64>(total, std::numeric_limits<int>::max()));
        detail = QCoreApplication::translate("ScreenshotService", "%n areas", nullptr, int(count))
            + QStringLiteral(" · ")
            + (approximate ? QCoreApplication::translate("ScreenshotService", "≈%n tokens", nullptr, tokenCount)
                           : QCoreApplication::translate("ScreenshotService", "%n tokens", nullptr, tokenCount));
        // The project is named only when the shot went into it: a shot for a
        // chat goes to the save folder even while a project is chosen.
        const std::optional<QString> project = m_prefs.projectURL();
        if (project && !m_last.lastShot().isEmpty() && inside(m_last.lastShot().back().directory, *project)) {
            lead = leadText(QFileInfo(QDir::cleanPath(*project)).fileName());
            detail = *lead + QStringLiteral(" · ") + *detail;
        }
    }

    HudMessage message;
    message.title = title;
    message.detail = detail;
    if (!areas.isEmpty())
        message.thumbnail = areas.back().image;
    message.check = true;
    message.lead = lead;
    constexpr double seconds = 2.5;
    if (m_hud && m_hud(message, seconds))
        return;
    // Without the island the message still shows, as a toast.
    Toast::show(detail ? title + QStringLiteral(" · ") + *detail : title, seconds);
}

} // namespace tolvan
