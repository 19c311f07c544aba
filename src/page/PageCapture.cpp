#include "page/PageCapture.h"

#include "core/Log.h"
#include "foundation/JsonNode.h"
#include "page/PageStitcher.h"
#include "platform/PageGrabber.h"
#include "platform/PointerControl.h"

#include <QPainter>
#include <QPromise>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <variant>

namespace tolvan {

namespace {

using Clock = std::chrono::steady_clock;
using Hint = ScriptableBrowser::Hint;

void logInfo(const QString& line)
{
    Log::write(Log::Level::info, Log::Category::capture, line);
}

QString reason(Hint hint)
{
    switch (hint) {
    case Hint::notAllowed: return QStringLiteral("no debugging port");
    case Hint::javascriptOff: return QStringLiteral("the page refused the script");
    case Hint::innerScroll: return QStringLiteral("the page scrolls inside a box");
    case Hint::failed: break;
    }
    return QStringLiteral("failed");
}

// Halves away from zero, as the page's own pixel sizes are taken.
qint64 nearest(double value)
{
    return qint64(std::round(value));
}

// The worker was told to end (the capture is being destroyed).
struct Quit {};
// A grab failed.
struct GrabFailed {
    ScreenGrabber::Error error;
};

} // namespace

// --- The run

// What the worker and the main thread share. The worker owns everything
// else; the main thread only sets the flags and fulfils its answers.
struct PageCapture::Run {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stop{false};
    bool quit = false;       // under mutex
    bool restoreOwed = false; // the browser page is scrolled or has hidden elements; under mutex
    std::thread thread;

    // Sleeps on the monotonic clock; throws Quit when told to end.
    void sleep(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(mutex);
        if (wake.wait_for(lock, duration, [this] { return quit; }))
            throw Quit{};
    }
    void checkQuit()
    {
        std::lock_guard lock(mutex);
        if (quit)
            throw Quit{};
    }
};

namespace {

// A value the main thread hands to the worker.
template <typename T>
struct Box {
    std::optional<T> value;
    bool done = false;
};

// Everything the worker does, in the order the capture takes it.
class Worker {
public:
    using Run = PageCapture::Run;
    using Result = PageCapture::Result;
    using Ending = PageCapture::Ending;
    using Way = PageCapture::Way;
    using Outcome = std::variant<Result, Hint>;

    Worker(Run& run, QObject* context, const PageCapture::Parts& parts, QRectF rect, QRectF screen, double scale)
        : m_run(run)
        , m_context(context)
        , m_parts(parts)
        , m_rect(rect)
        , m_screen(screen)
        , m_scale(scale > 0 && std::isfinite(scale) ? scale : 1)
    {
        // The area made integral outward in points, then its device pixels.
        const QRectF local = rect.translated(-screen.topLeft());
        const QRectF whole(std::floor(local.left()), std::floor(local.top()),
                           std::ceil(local.right()) - std::floor(local.left()),
                           std::ceil(local.bottom()) - std::floor(local.top()));
        m_pixelSize = QSize(int(m_scale * whole.width()), int(m_scale * whole.height()));
        const QPointF origin = screen.topLeft() + whole.topLeft() * m_scale;
        m_pixels = QRect(QPoint(int(std::round(origin.x())), int(std::round(origin.y()))), m_pixelSize);
    }

    // Calls `make` on the main thread and waits for its future's value;
    // none when it was cancelled. Throws Quit.
    template <typename T>
    std::optional<T> await(std::function<QFuture<T>()> make)
    {
        auto box = std::make_shared<Box<T>>();
        Run* run = &m_run;
        // The run outlives every call: the capture joins the worker before
        // it goes, and the worker waits here until the answer or the end.
        const auto settle = [box, run](std::optional<T> value) {
            std::lock_guard lock(run->mutex);
            box->value = std::move(value);
            box->done = true;
            run->wake.notify_all();
        };
        QMetaObject::invokeMethod(
            m_context,
            [make, settle, context = m_context] {
                make().then(context, [settle](T value) { settle(std::move(value)); }).onCanceled(context, [settle] {
                    settle(std::nullopt);
                });
            },
            Qt::QueuedConnection);
        std::unique_lock lock(m_run.mutex);
        m_run.wake.wait(lock, [&] { return box->done || m_run.quit; });
        if (!box->done)
            throw Quit{};
        return std::move(box->value);
    }

    // Runs `fn` on the main thread and waits until it ran.
    void onMain(std::function<void()> fn)
    {
        (void)await<bool>([fn] {
            fn();
            return QtFuture::makeReadyFuture(true);
        });
    }

    // Runs `fn` on the main thread without waiting.
    void post(std::function<void()> fn)
    {
        QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
    }

    ScriptableBrowser::Answer script(const QString& text)
    {
        if (!m_parts.script)
            return std::unexpected(Hint::failed);
        const auto parts = m_parts.script;
        const std::optional<ScriptableBrowser::Answer> answer =
            await<ScriptableBrowser::Answer>([parts, text] { return parts(text); });
        return answer ? *answer : ScriptableBrowser::Answer(std::unexpected(Hint::failed));
    }

    QPoint toDesktop(QPointF point) const
    {
        const QPointF p = m_screen.topLeft() + (point - m_screen.topLeft()) * m_scale;
        return QPoint(int(std::round(p.x())), int(std::round(p.y())));
    }

    bool stopped() const { return m_run.stop.load(); }

    // --- Grabs

    void prepare()
    {
        const PageGrabber::Setup setup = m_parts.grabber->prepare(m_pixels, m_parts.own);
        m_rootWay = setup.way == PageGrabber::Way::root;
        if (m_rootWay)
            logInfo(QStringLiteral("page: grabbing the desktop, own windows hidden for each frame (%1)").arg(setup.why));
    }

    QImage grab()
    {
        m_run.checkQuit();
        if (m_rootWay && m_parts.ownWindows) {
            const auto own = m_parts.ownWindows;
            onMain([own] { own(true); });
        }
        std::expected<QImage, ScreenGrabber::Error> image = m_parts.grabber->grab();
        if (m_rootWay && m_parts.ownWindows) {
            const auto own = m_parts.ownWindows;
            post([own] { own(false); });
        }
        if (!image)
            throw GrabFailed{image.error()};
        return *image;
    }

    // The row hashes of a grab; the last few are kept, since every poll
    // compares the newest grab with one read before.
    std::optional<QList<quint64>> rowsOf(const QImage& image)
    {
        for (const auto& [key, rows] : m_rows)
            if (key == image.cacheKey())
                return rows;
        std::optional<PageStitcher::Frame> frame = PageStitcher::read(image);
        if (!frame)
            return std::nullopt;
        if (m_rows.size() >= 3)
            m_rows.removeFirst();
        m_rows.append({image.cacheKey(), frame->rows});
        return frame->rows;
    }

    bool sameScreen(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return false;
        const std::optional<QList<quint64>> ra = rowsOf(a);
        const std::optional<QList<quint64>> rb = rowsOf(b);
        return ra && rb && PageStitcher::nearlySame(*ra, *rb);
    }

    QImage settled(std::chrono::milliseconds after)
    {
        m_run.sleep(after);
        QImage prev = grab();
        const auto deadline = Clock::now() + m_parts.waits.settleFor;
        while (Clock::now() < deadline) {
            m_run.sleep(m_parts.waits.settlePoll);
            QImage cur = grab();
            if (sameScreen(prev, cur))
                return cur;
            prev = cur;
        }
        return prev;
    }

    // The first settled grab that differs from `from`; none when the area
    // stays the same for `moveFor`, or up to `until` when given.
    std::optional<QImage> moved(const QImage& from, std::optional<Clock::time_point> until = std::nullopt)
    {
        const auto deadline = until ? *until : Clock::now() + m_parts.waits.moveFor;
        for (;;) {
            m_run.sleep(m_parts.waits.movePoll);
            const QImage cur = grab();
            if (sameScreen(from, cur)) {
                if (Clock::now() < deadline)
                    continue;
                return std::nullopt;
            }
            return settled(std::chrono::milliseconds(0));
        }
    }

    // --- Pointer

    void park()
    {
        m_run.checkQuit();
        QPointF spot;
        if (m_parkSpot) {
            spot = *m_parkSpot;
        } else {
            spot = PageCapture::parkPoint(m_rect, m_screen);
        }
        m_parts.pointer->move(toDesktop(spot));
    }

    void progress(int frames)
    {
        if (m_progressUpdate)
            post([update = m_progressUpdate, frames] { update(frames); });
    }

    // Scrolls on and stitches frame after frame from `last` until the page
    // ends, the stitch loses its place, the user stops or a limit is
    // reached; `n` counts the frames taken. `scroll` makes one step (false:
    // nothing left to scroll) and hears how many rows the last frame moved.
    Ending frames(PageStitcher& stitcher, QImage last, int& n,
                  const std::function<bool(std::optional<int> measured)>& scroll)
    {
        if (stopped())
            return Ending::stopped;
        if (stitcher.pageHeight() >= PageCapture::rowLimit)
            return Ending::limit;
        std::optional<int> measured;
        for (;;) {
            if (!scroll(measured))
                return Ending::end;
            const auto shownBy = Clock::now() + m_parts.waits.shownFor;
            std::optional<QImage> img = moved(last);
            PageStitcher::Added added;
            for (;;) {
                if (!img)
                    return Ending::end;
                added = stitcher.add(*img);
                if (added.kind != PageStitcher::Added::Kind::same || Clock::now() >= shownBy || stopped())
                    break;
                // The area changed but the page did not move in it: a scroll
                // bar's thumb, a caret or a hover moved first and the page is
                // still being repainted. A step shown late is no end of the
                // page, so it gets until `shownBy` to show.
                img = moved(*img, shownBy);
            }
            if (added.kind == PageStitcher::Added::Kind::same)
                return stopped() ? Ending::stopped : Ending::end;
            if (added.kind == PageStitcher::Added::Kind::lost)
                return Ending::changed;
            if (added.kind == PageStitcher::Added::Kind::moved)
                measured = added.rows;
            ++n;
            progress(n);
            if (stopped())
                return Ending::stopped;
            last = *img;
            if (n >= PageCapture::frameLimit || stitcher.pageHeight() >= PageCapture::rowLimit)
                return Ending::limit;
        }
    }

    // --- Browser way

    void restore(double y0)
    {
        (void)script(PageCapture::restoreScript);
        (void)script(PageCapture::scrollScript(y0));
        std::lock_guard lock(m_run.mutex);
        m_run.restoreOwed = false;
    }

    void owe(double y0)
    {
        std::lock_guard lock(m_run.mutex);
        m_run.restoreOwed = true;
        m_y0 = y0;
    }

    Outcome viaBrowser()
    {
        if (m_parts.activate) {
            const auto activate = m_parts.activate;
            onMain([activate] { activate(); });
            m_run.sleep(m_parts.waits.activation);
        }
        const ScriptableBrowser::Answer answer = script(PageCapture::metricsScript);
        if (!answer)
            return answer.error();
        // The page's answer is five numbers; a few dozen values are plenty.
        const std::optional<JsonNode> metrics = JsonNode::parse(answer->toUtf8(), JsonNode::Limits{64});
        if (!metrics || metrics->type != JsonNode::Type::object)
            return Hint::failed;
        for (const auto& [key, value] : metrics->members)
            if (value.type != JsonNode::Type::number)
                return Hint::failed;
        const auto number = [&](const char* key, double fallback) {
            const JsonNode* value = metrics->member(QLatin1StringView(key));
            return value ? value->number : fallback;
        };
        if (!metrics->member(QLatin1StringView("h")) || !metrics->member(QLatin1StringView("vh")))
            return Hint::failed;
        const double h = number("h", 0);
        const double vh = number("vh", 0);
        if (!std::isfinite(h) || !std::isfinite(vh) || vh <= 0)
            return Hint::failed;
        const double y0 = number("y", 0);
        if (h <= 1.05 * vh)
            return Hint::innerScroll;
        // Not a number where the metrics lack the value.
        const double vw = number("vw", std::nan(""));
        const double r = number("r", std::nan(""));

        owe(y0);
        (void)script(PageCapture::scrollScript(0));
        try {
            Outcome outcome = browserFrames(h, vh, vw, r);
            restore(y0);
            return outcome;
        } catch (const GrabFailed& failed) {
            logInfo(QStringLiteral("page: browser grab failed: ") + failed.error.caseName());
            restore(y0);
            return Hint::failed;
        }
    }

    Outcome browserFrames(double h, double vh, double vw, double r)
    {
        const QImage first = settled(m_parts.waits.firstSettle);
        std::optional<PageStitcher> stitcher = PageStitcher::make(first.width(), first.height());
        if (!stitcher)
            return fallback(h, vh, vw, r, first, 1);
        stitcher->add(first);
        int n = 1;
        double y = 0;
        bool hidden = false;
        const Ending ending = frames(*stitcher, first, n, [&](std::optional<int>) {
            if (!hidden)
                (void)script(PageCapture::hideScript);
            hidden = true;
            if (!(y < (h - vh) - 1))
                return false;
            y = std::min(h - vh, y + 0.75 * vh);
            (void)script(PageCapture::scrollScript(y));
            return true;
        });
        const std::optional<QImage> page = stitcher->image();
        if (!page)
            return Hint::failed;
        logInfo(QStringLiteral("page: browser, %1 frame(s), %2×%3 px, stopped: %4")
                    .arg(n)
                    .arg(page->width())
                    .arg(page->height())
                    .arg(PageCapture::toString(ending)));
        if (ending == Ending::changed && n <= 2)
            return fallback(h, vh, vw, r, *page, n);
        return Result{*page, ending, n, Way::browser};
    }

    Outcome fallback(double h, double vh, double vw, double r, const QImage& kept, int keptFrames)
    {
        if (!std::isnan(vw) && !std::isnan(r))
            if (std::optional<Result> placed = this->placed(h, vw, vh, r))
                return *placed;
        return Result{kept, Ending::changed, keptFrames, Way::browser};
    }

    std::optional<Result> placed(double pageH, double viewW, double viewH, double ratio)
    {
        const qint64 W = nearest(ratio * viewW);
        const qint64 H = nearest(ratio * viewH);
        if (W < 1 || H < 1)
            return std::nullopt;
        if (m_pixelSize.width() < W - 4 || m_pixelSize.height() < H - 4)
            return std::nullopt;
        const int w = int(std::min<qint64>(m_pixelSize.width(), W));
        const int hh = int(std::min<qint64>(m_pixelSize.height(), H));
        const QRect crop(m_pixelSize.width() - w, m_pixelSize.height() - hh, w, hh);
        const qint64 total = std::min<qint64>(nearest(ratio * pageH), PageCapture::rowLimit);
        if (hh >= total)
            return std::nullopt;
        QImage canvas(w, int(total), QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull())
            return std::nullopt;
        canvas.fill(Qt::transparent);
        logInfo(QStringLiteral("page: the stitch gave up; laying frames out by scroll position"));
        (void)script(PageCapture::restoreScript);
        (void)script(PageCapture::scrollScript(0));
        if (stopped())
            return std::nullopt;
        int n = 0;
        int bottom = 0;
        Ending ending = Ending::end;
        for (;;) {
            const QImage frame = settled(m_parts.waits.placedSettle);
            const ScriptableBrowser::Answer answer = script(QStringLiteral("String(scrollY)"));
            bool ok = false;
            const double y = answer ? answer->trimmed().toDouble(&ok) : 0;
            if (!answer || !ok || answer->trimmed() != *answer || !std::isfinite(y)) {
                ending = Ending::end;
                break;
            }
            const qint64 top = nearest(ratio * y);
            if (top < total && frame.width() >= crop.right() + 1 && frame.height() >= crop.bottom() + 1) {
                QPainter painter(&canvas);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPoint(0, int(top)), frame, crop);
                painter.end();
                bottom = int(std::max<qint64>(bottom, std::min<qint64>(top + hh, total)));
            }
            ++n;
            progress(n);
            if (n == 1)
                (void)script(PageCapture::hideScript);
            if (pageH - 1 <= y + viewH || bottom >= total) {
                ending = Ending::end;
                break;
            }
            if (n == PageCapture::frameLimit) {
                ending = Ending::limit;
                break;
            }
            const double next = std::min(pageH - viewH, y + 0.85 * viewH);
            (void)script(PageCapture::scrollScript(next));
            if (stopped()) {
                ending = Ending::stopped;
                break;
            }
        }
        if (n <= 1 || bottom < 1)
            return std::nullopt;
        QImage image = canvas.copy(0, 0, w, bottom).convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            return std::nullopt;
        logInfo(QStringLiteral("page: browser by position, %1 frame(s), %2×%3 px, stopped: %4")
                    .arg(n)
                    .arg(w)
                    .arg(bottom)
                    .arg(PageCapture::toString(ending)));
        return Result{image, ending, n, Way::browser};
    }

    // --- Wheel way

    double wheel(double delta)
    {
        m_run.checkQuit();
        const double posted = m_parts.pointer->wheel(toDesktop(m_rect.center()), delta);
        park();
        return posted;
    }

    Result viaWheel()
    {
        QImage last = grab();
        for (int burst = 0; burst < 30 && !stopped(); ++burst) {
            for (int i = 0; i < 4; ++i)
                (void)wheel(double(qint64(3 * m_rect.height())));
            const std::optional<QImage> img = moved(last);
            if (!img)
                break;
            last = *img;
        }
        return collect(0.3 * m_rect.height(), 0.5 * m_rect.height());
    }

    Result collect(double step, double target)
    {
        const QImage first = settled(m_parts.waits.firstSettle);
        std::optional<PageStitcher> stitcher = PageStitcher::make(first.width(), first.height());
        if (!stitcher)
            return Result{first, Ending::changed, 1, Way::wheel};
        stitcher->add(first);
        int n = 1;
        const Ending ending = frames(*stitcher, first, n, [&](std::optional<int> measured) {
            const double amount = PageCapture::wheelStep(step, measured, m_scale, target, m_rect.height());
            const double posted = wheel(-double(qint64(amount)));
            step = posted != 0 ? std::abs(posted) : amount;
            return true;
        });
        const std::optional<QImage> page = stitcher->image();
        if (!page)
            throw GrabFailed{{ScreenGrabber::Error::Kind::requestFailed, QStringLiteral("no page image")}};
        logInfo(QStringLiteral("page: wheel, %1 frame(s), %2×%3 px, stopped: %4")
                    .arg(n)
                    .arg(page->width())
                    .arg(page->height())
                    .arg(PageCapture::toString(ending)));
        return Result{*page, ending, n, Way::wheel};
    }

    Run& m_run;
    QObject* m_context;
    const PageCapture::Parts& m_parts;
    QRectF m_rect;
    QRectF m_screen;
    double m_scale;
    QSize m_pixelSize;
    QRect m_pixels;
    bool m_rootWay = false;
    double m_y0 = 0;
    std::optional<QPointF> m_parkSpot;
    std::function<void(int)> m_progressUpdate;
    QList<std::pair<qint64, QList<quint64>>> m_rows;
};

} // namespace

PageCapture::PageCapture(const QRectF& rect, const QRectF& screen, double scale,
                         std::optional<ScriptableBrowser> browser, Parts parts)
    : m_rect(rect)
    , m_screen(screen)
    , m_scale(scale)
    , m_browser(std::move(browser))
    , m_parts(std::move(parts))
    , m_run(std::make_shared<Run>())
    , m_context(std::make_unique<QObject>())
{
    if (!m_parts.grabber)
        m_parts.grabber = PageGrabber::refusing();
    if (!m_parts.pointer)
        m_parts.pointer = PointerControl::refusing();
}

PageCapture::~PageCapture()
{
    bool owed = false;
    {
        std::lock_guard lock(m_run->mutex);
        m_run->quit = true;
        m_run->wake.notify_all();
    }
    if (m_run->thread.joinable())
        m_run->thread.join();
    {
        std::lock_guard lock(m_run->mutex);
        owed = m_run->restoreOwed;
    }
    // Ended inside the browser way: the page goes back as the user had it.
    // Nobody waits for these answers; the scripts only have to reach it.
    if (owed && m_parts.script) {
        (void)m_parts.script(restoreScript);
        (void)m_parts.script(scrollScript(m_restoreY0));
    }
    if (m_progress)
        m_progress->close();
}

void PageCapture::requestStop()
{
    m_run->stop = true;
}

bool PageCapture::stopRequested() const
{
    return m_run->stop.load();
}

QFuture<PageCapture::Outcome> PageCapture::run()
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    QFuture<Outcome> future = promise->future();
    if (m_started) {
        promise->addResult(std::unexpected(Error{Error::Kind::grabFailed, QStringLiteral("run twice")}));
        promise->finish();
        return future;
    }
    m_started = true;

    std::shared_ptr<Run> run = m_run;
    if (m_parts.progress) {
        m_progress = m_parts.progress([run] {
            logInfo(QStringLiteral("page: stop requested"));
            run->stop = true;
        });
    }
    const std::optional<QPointF> parkSpot = m_progress ? m_progress->parkSpot() : std::nullopt;

    QObject* context = m_context.get();
    Progress* progress = m_progress.get();
    auto finish = [promise, context, this, progress](Outcome outcome) {
        // Back on the main thread: the progress closes before the answer.
        QMetaObject::invokeMethod(
            context,
            [promise, outcome = std::move(outcome), this, progress] {
                if (progress && m_progress.get() == progress) {
                    m_progress->close();
                    m_progress.reset();
                }
                promise->addResult(outcome);
                promise->finish();
            },
            Qt::QueuedConnection);
    };

    m_run->thread = std::thread([this, run, context, parkSpot, finish, progress] {
        Worker worker(*run, context, m_parts, m_rect, m_screen, m_scale);
        worker.m_parkSpot = parkSpot;
        if (progress)
            worker.m_progressUpdate = [this, progress](int frames) {
                if (m_progress.get() == progress)
                    progress->update(frames);
            };
        const std::optional<QPoint> before = m_parts.pointer->position();
        std::optional<Outcome> outcome;
        try {
            worker.prepare();
            worker.park();
            if (m_browser) {
                const Worker::Outcome way = worker.viaBrowser();
                if (const Result* result = std::get_if<Result>(&way)) {
                    outcome = *result;
                } else {
                    const Hint hint = std::get<Hint>(way);
                    logInfo(QStringLiteral("page: browser way unavailable (%1)").arg(reason(hint)));
                    if (hint == Hint::notAllowed && askToContinue) {
                        const auto ask = askToContinue;
                        const ScriptableBrowser browser = *m_browser;
                        worker.onMain([this, progress] {
                            if (progress && m_progress.get() == progress)
                                progress->setShown(false);
                        });
                        const std::optional<bool> goOn =
                            worker.await<bool>([ask, browser, hint] { return ask(browser, hint); });
                        if (!goOn || !*goOn)
                            outcome = std::unexpected(Error{Error::Kind::cancelled, {}});
                        else
                            worker.onMain([this, progress] {
                                if (progress && m_progress.get() == progress)
                                    progress->setShown(true);
                            });
                    }
                }
            }
            if (!outcome) {
                logInfo(QStringLiteral("page: scrolling with the wheel"));
                worker.park();
                outcome = worker.viaWheel();
            }
        } catch (const Quit&) {
            m_restoreY0 = worker.m_y0;
            outcome = std::unexpected(Error{Error::Kind::grabFailed, QStringLiteral("ended")});
        } catch (const GrabFailed& failed) {
            const bool none = failed.error.kind == ScreenGrabber::Error::Kind::noConnection
                || failed.error.kind == ScreenGrabber::Error::Kind::outsideRoot;
            outcome = std::unexpected(
                Error{none ? Error::Kind::noDisplay : Error::Kind::grabFailed, failed.error.caseName()});
        }
        m_parts.grabber->finish();
        if (before)
            m_parts.pointer->warp(*before);
        finish(*std::move(outcome));
    });
    return future;
}

} // namespace tolvan
