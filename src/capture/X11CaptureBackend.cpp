#include "capture/X11CaptureBackend.h"

#include "capture/CaptureExclusions.h"
#include "capture/ReadingThreads.h"
#include "capture/ScreenGeometry.h"
#include "capture/ScreenScan.h"
#include "capture/TextRecognizer.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/ScreenGrabber.h"
#include "secrets/SecretScanner.h"
#include "session/ImageBudget.h"

#include <QColorSpace>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tolvan {

namespace {

void logInfo(Log::Category category, const QString& message)
{
    Log::write(Log::Level::info, category, message);
}

// What one reading of the frozen screen yields for both of its users.
struct Reading {
    Captured::SecretScan findings; // or why the screen was not read
    QList<TextTokens::FrameWord> words;
};

// The pixels of `rect` (inside the picture) read in place, without a copy
// of what may be most of a 4K screen on the main thread: the part keeps the
// picture alive, and a write to the part copies it first, as a shared image
// always does. Formats whose pixels are not whole bytes are copied.
QImage inPlace(const QImage& picture, const QRect& rect)
{
    if (picture.depth() % 8 != 0 || picture.colorCount() > 0)
        return picture.copy(rect);
    const uchar* first = picture.constScanLine(rect.y()) + qsizetype(rect.x()) * (picture.depth() / 8);
    auto* kept = new QImage(picture);
    QImage part(first, rect.width(), rect.height(), picture.bytesPerLine(), picture.format(),
                [](void* held) { delete static_cast<QImage*>(held); }, kept);
    if (part.isNull()) {
        delete kept;
        return picture.copy(rect);
    }
    part.setColorSpace(picture.colorSpace());
    part.setDevicePixelRatio(picture.devicePixelRatio());
    part.setDotsPerMeterX(picture.dotsPerMeterX());
    part.setDotsPerMeterY(picture.dotsPerMeterY());
    return part;
}

QString scaleText(double scale)
{
    QString text = QString::number(scale, 'g', 6);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

X11CaptureBackend::X11CaptureBackend(Desktop desktop, DictationController* dictation, Preferences* prefs,
                                     QObject* parent)
    : QObject(parent)
    , m_dictation(dictation)
    , m_prefs(prefs ? prefs : &Preferences::shared())
    , m_grabber(std::move(desktop.grabber))
    , m_syncApplicationConnection(std::move(desktop.syncApplicationConnection))
{
    m_grabs.setMaxThreadCount(1);
    m_memory.setMaxThreadCount(1);
    m_idle.setSingleShot(true);
    m_idle.setInterval(desktop.keepWarm);
    connect(&m_idle, &QTimer::timeout, this, &X11CaptureBackend::releaseIdleMemory);
    // A panel is added before it is mapped where it can be: what lies below
    // it is kept before it covers it.
    CaptureExclusions::setWatcher([self = QPointer<X11CaptureBackend>(this)](quint64 window) {
        if (self)
            self->keepBelowPanel(window);
    });
}

X11CaptureBackend::~X11CaptureBackend()
{
    // A run still open ends here, while every part of this is whole, not
    // among the members as they go: the overlay dropped cancels its run, so
    // none of the continuations above (which use this object and the
    // capture's owners) runs on.
    std::unique_ptr<SelectionOverlay> open = std::move(m_activeOverlay);
    open.reset();
    m_finishedOverlay.reset();
}

void X11CaptureBackend::setOverlayMaker(OverlayMaker maker)
{
    m_overlayMaker = std::move(maker);
}

void X11CaptureBackend::setTextRecognizer(std::shared_ptr<TextRecognizer> recognizer)
{
    m_recognizer = std::move(recognizer);
}

void X11CaptureBackend::setIdleRelease(std::function<void()> release)
{
    m_idleRelease = std::move(release);
}

void X11CaptureBackend::setOverlayReady(std::function<void(QScreen*)> ready)
{
    m_overlayReady = std::move(ready);
}

void X11CaptureBackend::releaseIdleMemory()
{
    m_idle.stop();
    if (m_grabber) {
        m_grabber->releaseKept();
        // No window of another program stays kept, not even below a panel
        // that stays: the display holds a picture of each kept window, as
        // large as the window (a maximized one lies below the resting
        // island), and a GPU display copies it at every frame and no longer
        // flips to it. The first freeze after idling waits for what the
        // panels cover to repaint instead.
        m_grabber->keepContentsOnlyBelow({});
    }
    m_warm = false;
    if (m_idleRelease)
        m_idleRelease();
    if (m_recognizer)
        m_recognizer->releaseIdle();
    // From the event loop: windows let go of above are deleted by then.
    QTimer::singleShot(0, this, [] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        logInfo(Log::Category::capture, QStringLiteral("idle: memory kept for the next shot given back"));
    });
}

QScreen* X11CaptureBackend::screenUnderCursor()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

void X11CaptureBackend::keepBelowPanel(quint64 id)
{
    // While the program idles the windows below its panels are left as
    // they are (see releaseIdleMemory()).
    if (!m_grabber || !m_warm)
        return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Only a window made native has an id; asking another for one would make it.
        if (!window->handle() || quint64(window->winId()) != id)
            continue;
        const QRect area = ScreenGeometry::devicePixels(window->frameGeometry(), window->devicePixelRatio());
        m_grabber->keepContentsBelow(area, CaptureExclusions::windowNumbers());
        return;
    }
}

X11CaptureBackend::Hidden X11CaptureBackend::hideExcluded(const QRect& device)
{
    Hidden hidden;
    const QSet<quint64>& excluded = CaptureExclusions::windowNumbers();
    if (excluded.isEmpty())
        return hidden;
    QList<QWindow*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Only windows on screen have a native window to compare.
        if (window->isVisible() && excluded.contains(quint64(window->winId())))
            shown.append(window);
    }
    for (QWindow* window : shown)
        hidden.ids.insert(quint64(window->winId()));
    if (!hidden.ids.isEmpty())
        hidden.tops = m_grabber->topLevelsOf(hidden.ids);
    for (QWindow* window : shown) {
        const QRect area = ScreenGeometry::devicePixels(window->frameGeometry(), window->devicePixelRatio()) & device;
        // Where the display paints what the panel covered itself (the
        // desktop's background, windows whose contents it keeps), there is
        // nothing to wait for, nor to compare with.
        if (!area.isEmpty() && !m_grabber->showsBelowAtOnce(area, hidden.ids))
            if (auto before = m_grabber->grab(area))
                hidden.covered.append({area, *before});
        window->hide();
        hidden.windows.append(window);
    }
    // The grab reads the root on another connection: the unmaps sent on
    // Qt's must have been done by the server before it.
    if (!hidden.windows.isEmpty() && m_syncApplicationConnection)
        m_syncApplicationConnection();
    return hidden;
}

X11CaptureBackend::Repainted X11CaptureBackend::awaitRepaint(ScreenGrabber& grabber,
                                                             const QList<std::pair<QRect, QImage>>& covered,
                                                             RepaintWait wait)
{
    // Without a compositor the server leaves a hidden window's pixels on
    // the screen until the windows below repaint what it exposed, unless it
    // keeps their contents; a grab before that would keep the panel in the
    // picture. The first change is not the end of it: the server may clear
    // the exposed parts to the window's background first, and a window
    // below redraws them one exposed rectangle after another, so a grab at
    // the first change can hold the background where text stood, or the
    // rest of the panel, and the reading of the screen then sees other
    // lines than the picture shows. So the wait ends once every covered
    // area shows something else and has held still for a moment, or after
    // a limit when a window below does not repaint (or looks just like the
    // panel) or never holds still. What the display shows at once (its own
    // background, painted as it handled the hide, which the program's
    // connection has waited for; windows whose contents it keeps) is
    // settled already.
    QElapsedTimer waited;
    waited.start();
    Repainted repainted;
    for (const auto& [area, before] : covered) {
        if (grabber.showsBelowAtOnce(area, {}))
            continue;
        ++repainted.awaited;
        QImage last = before;
        bool changed = false;
        qint64 stillSince = waited.elapsed();
        while (waited.elapsed() < wait.limit.count()) {
            const auto now = grabber.grab(area);
            if (!now)
                break;
            if (*now != last) {
                changed = changed || *now != before;
                last = *now;
                stillSince = waited.elapsed();
            } else if (changed && waited.elapsed() - stillSince >= wait.still.count()) {
                repainted.settled.append(area);
                break;
            }
            QThread::msleep(4);
        }
    }
    return repainted;
}

void X11CaptureBackend::showAgain(const QList<QPointer<QWindow>>& windows)
{
    static const char* const withoutActivating = "_q_showWithoutActivating";
    for (const QPointer<QWindow>& window : windows) {
        if (!window)
            continue;
        // A panel coming back must not take the focus from the user's window.
        const QVariant before = window->property(withoutActivating);
        window->setProperty(withoutActivating, true);
        window->show();
        window->setProperty(withoutActivating, before);
    }
}

void X11CaptureBackend::prepareFreeze()
{
    std::shared_ptr<ScreenGrabber> grabber = m_grabber;
    if (!grabber)
        return;
    (void)QtConcurrent::run(&m_grabs, [grabber] {
        if (const QSize size = grabber->desktopSize(); !size.isEmpty())
            grabber->prepare(QRect(QPoint(0, 0), size));
    });
    // Made ready at start too: it goes once the program idles, as what a
    // shot leaves warm does (the display has the segment mapped as well).
    m_idle.start();
}

QFuture<std::expected<QImage, CaptureBackend::Error>> X11CaptureBackend::freeze(QScreen* screen)
{
    using Result = std::expected<QImage, Error>;
    if (!screen || !m_grabber)
        return QtFuture::makeReadyFuture<Result>(std::unexpected(Error{Error::Kind::noDisplay, {}}));
    QElapsedTimer timer;
    timer.start();
    const QPointer<QScreen> guard(screen);
    const QString name = screen->name();
    const double scale = screen->devicePixelRatio();
    const QRect device = ScreenGeometry::devicePixels(screen->geometry(), scale);
    // Shots come in bursts: until the program idles again, what lies below
    // its panels is kept, and the next freeze does not wait for it.
    m_warm = true;
    // After idling the picture's memory is made afresh: made ready here on
    // a thread of its own, it is paid for while the panels go and what
    // they covered repaints, not after.
    std::shared_ptr<ScreenGrabber> ready = m_grabber;
    (void)QtConcurrent::run(&m_memory, [ready, device] { ready->readyMemory(device); });
    const Hidden hidden = hideExcluded(device);
    std::shared_ptr<ScreenGrabber> grabber = m_grabber;
    // How long the windows below were waited for, when they were.
    const auto awaited = std::make_shared<std::pair<int, qint64>>(0, 0);
    return QtConcurrent::run(&m_grabs, [grabber, device, covered = hidden.covered, ids = hidden.ids,
                                        tops = hidden.tops, awaited] {
               QElapsedTimer waiting;
               waiting.start();
               // A panel the window manager framed is off the screen once
               // the manager has taken its frame away too.
               if (!tops.isEmpty() && !grabber->awaitUnmapped(tops, RepaintWait{}.limit))
                   logInfo(Log::Category::capture, QStringLiteral("freeze: a hidden panel's frame is still on the screen"));
               const Repainted repainted = awaitRepaint(*grabber, covered, RepaintWait{});
               awaited->first = repainted.awaited;
               awaited->second = waiting.elapsed();
               std::expected<QImage, ScreenGrabber::Error> grabbed = grabber->grab(device);
               // The panels are still away and what they covered holds
               // still: kept from now on, it shows at once at the next
               // freeze.
               for (const QRect& area : repainted.settled)
                   grabber->keepContentsBelow(area, ids);
               return grabbed;
           })
        .then(this, [guard, name, scale, timer, windows = hidden.windows, awaited](std::expected<QImage, ScreenGrabber::Error> grabbed) -> Result {
            showAgain(windows);
            if (awaited->first > 0)
                logInfo(Log::Category::capture,
                        QStringLiteral("freeze: waited %1 ms for what %2 hidden panel(s) covered to repaint")
                            .arg(awaited->second)
                            .arg(awaited->first));
            // The screen went away while it was read: its picture may be of
            // whatever the root shows there now, so it is never used.
            if (!guard)
                return std::unexpected(Error{Error::Kind::noDisplay, {}});
            if (!grabbed) {
                const ScreenGrabber::Error& e = grabbed.error();
                if (e.kind == ScreenGrabber::Error::Kind::outsideRoot || e.kind == ScreenGrabber::Error::Kind::noConnection)
                    return std::unexpected(Error{Error::Kind::noDisplay, e.caseName()});
                return std::unexpected(Error{Error::Kind::grabFailed, e.caseName()});
            }
            logInfo(Log::Category::capture, QStringLiteral("frozen display %1: %2×%3 px @%4x in %5 ms")
                                                .arg(name)
                                                .arg(grabbed->width())
                                                .arg(grabbed->height())
                                                .arg(scaleText(scale))
                                                .arg(timer.elapsed()));
            return *grabbed;
        });
}

QFuture<CaptureBackend::Outcome> X11CaptureBackend::capture(const CaptureRequest& request, bool multiRegion)
{
    QScreen* screen = screenUnderCursor();
    if (request.kind == CaptureRequest::Kind::region) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QList<QRectF> frames;
        for (QScreen* s : screens)
            frames.append(QRectF(s->geometry()));
        if (const std::optional<qsizetype> i = ScreenGeometry::screen(request.rect.center(), frames))
            screen = screens[*i];
    }
    const QPointer<QScreen> guard(screen);
    // Warm while a capture runs; the wait for idling starts when it ends.
    m_idle.stop();

    QFuture<std::expected<QImage, Error>> freezing = freeze(screen);
    // The main thread has nothing else to do until the picture comes.
    if (request.kind == CaptureRequest::Kind::interactive && m_overlayMaker && m_overlayReady && guard)
        m_overlayReady(guard);
    return freezing.then(this, [this, request, multiRegion, guard](std::expected<QImage, Error> frozen) {
        if (!frozen)
            return QtFuture::makeReadyFuture<Outcome>(std::unexpected(frozen.error()));
        if (!guard)
            return QtFuture::makeReadyFuture<Outcome>(std::unexpected(Error{Error::Kind::noDisplay, {}}));
        const QImage picture = *frozen;
        const QRectF geometry = QRectF(guard->geometry());
        const double scale = guard->devicePixelRatio();

        // One reading of the picture serves the secret scan and the
        // overlay's token estimate.
        const bool hide = m_prefs->hidesSecrets();
        const bool readWords = m_prefs->textFromImage() && m_prefs->mode() != AppMode::review && !m_prefs->sendsToChat();
        std::optional<QFuture<Captured::SecretScan>> secretScan;
        std::function<QFuture<Captured::SecretScan>(const QRect&)> scanNear;
        std::function<ReadFocus::Progress()> scanProgress;
        std::function<void()> scanStop;
        std::optional<QFuture<QList<TextTokens::FrameWord>>> words;
        if ((hide || readWords) && m_recognizer) {
            std::shared_ptr<TextRecognizer> recognizer = m_recognizer;
            const auto screenScan = std::make_shared<ScreenScan>(picture.size());
            QFuture<Reading> reading = QtConcurrent::run(&readingThreads(), [recognizer, picture, hide, readWords, screenScan] {
                const QStringList languages{QStringLiteral("en-US")};
                const SecretScanner::Reading lines = recognizer->readFocused(picture, languages, screenScan->focus());
                Reading result;
                if (!lines) {
                    // Not read: no findings, and no word of it.
                    result.findings = std::unexpected(lines.error());
                    return result;
                }
                if (hide)
                    screenScan->wholeRead(*lines);
                if (hide)
                    result.findings = SecretScanner::findings(*lines, picture.size());
                if (readWords)
                    result.words = frameWords(*lines);
                return result;
            });
            // A future keeps one continuation only (a second replaces the
            // first, whose promise then ends cancelled), so the one reading
            // is handed to each of its users from a single continuation.
            std::shared_ptr<QPromise<Captured::SecretScan>> scan;
            if (hide) {
                scan = std::make_shared<QPromise<Captured::SecretScan>>();
                scan->start();
                secretScan = scan->future();
            }
            std::shared_ptr<QPromise<QList<TextTokens::FrameWord>>> found;
            if (readWords) {
                found = std::make_shared<QPromise<QList<TextTokens::FrameWord>>>();
                found->start();
                words = found->future();
            }
            if (hide) {
                scanNear = [screenScan](const QRect& near) { return screenScan->near(near); };
                scanProgress = [screenScan] { return screenScan->focus().progress(); };
                scanStop = [screenScan] { screenScan->focus().abandon(); };
            }
            reading.then([scan, found, screenScan](const Reading& r) {
                screenScan->wholeScanned(r.findings);
                if (scan) {
                    scan->addResult(r.findings);
                    scan->finish();
                }
                if (found) {
                    found->addResult(r.words);
                    found->finish();
                }
            });
        } else if (hide) {
            logInfo(Log::Category::privacy, QStringLiteral("text reading unavailable — shot not checked for secrets"));
        }

        auto finish = [picture, geometry, scale, secretScan, scanNear, scanProgress,
                       scanStop](const QList<SelectedRegion>& areas) -> Outcome {
            if (areas.isEmpty())
                return std::optional<Captured>();
            Captured captured;
            captured.regions = cut(areas, picture, geometry);
            captured.frozen = picture;
            captured.screenSize = geometry.size();
            captured.scale = scale;
            captured.secretScan = secretScan;
            captured.scanNear = scanNear;
            captured.scanProgress = scanProgress;
            captured.scanStop = scanStop;
            return captured;
        };

        const QRectF whole(0, 0, geometry.width(), geometry.height());
        switch (request.kind) {
        case CaptureRequest::Kind::fullScreen: {
            SelectedRegion area;
            area.rect = whole;
            return QtFuture::makeReadyFuture<Outcome>(finish({area}));
        }
        case CaptureRequest::Kind::region: {
            SelectedRegion area;
            const QRectF& r = request.rect;
            const bool finite = std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
                && std::isfinite(r.height());
            // Not finite, or off this screen: an area that cuts to nothing.
            area.rect = finite ? ScreenGeometry::local(r, geometry).intersected(whole) : QRectF();
            return QtFuture::makeReadyFuture<Outcome>(finish({area}));
        }
        case CaptureRequest::Kind::interactive:
            break;
        }
        if (!m_overlayMaker)
            return QtFuture::makeReadyFuture<Outcome>(finish({}));
        m_finishedOverlay.reset();
        m_activeOverlay = m_overlayMaker();
        if (!m_activeOverlay)
            return QtFuture::makeReadyFuture<Outcome>(finish({}));
        const ImageBudget budget = ImageBudget::of(*m_prefs);
        return m_activeOverlay->run(guard, picture, budget, multiRegion, m_dictation, words)
            .then(this, [this, finish](const QList<SelectedRegion>& areas) {
                m_finishedOverlay = std::move(m_activeOverlay);
                // The overlay's promise keeps this continuation, and with it
                // the frozen picture, for as long as the overlay lives: it
                // goes as soon as the run has unwound, not at the next shot.
                QTimer::singleShot(0, this, [this, finished = m_finishedOverlay.get()] {
                    if (m_finishedOverlay.get() == finished)
                        m_finishedOverlay.reset();
                });
                return finish(areas);
            });
    }).unwrap().then(this, [this](Outcome outcome) {
        m_idle.start();
        // The picture lives on while the shot is saved and read, and with
        // it the memory it was grabbed into: the next freeze, which may come
        // before that ends, finds memory of its own ready.
        if (outcome && *outcome)
            prepareFreeze();
        return outcome;
    });
}

QList<Captured::Region> X11CaptureBackend::cut(const QList<SelectedRegion>& areas, const QImage& frozen,
                                               const QRectF& screenGeometry)
{
    QList<Captured::Region> regions;
    for (const SelectedRegion& area : areas) {
        const QRect pixels = ScreenGeometry::toPixels(area.rect, frozen.size(), screenGeometry.size());
        const QRect inside = pixels.intersected(frozen.rect());
        if (inside.isEmpty())
            continue;
        const QImage crop = inPlace(frozen, inside);
        if (crop.isNull())
            continue;
        logInfo(Log::Category::capture, QStringLiteral("area %1×%2 pt at %3,%4 · %5 mark(s)")
                                            .arg(qint64(area.rect.width()))
                                            .arg(qint64(area.rect.height()))
                                            .arg(qint64(area.rect.x()))
                                            .arg(qint64(area.rect.y()))
                                            .arg(area.marks.size()));
        Captured::Region region;
        region.image = crop;
        region.localRect = area.rect;
        region.globalRect = ScreenGeometry::global(area.rect, screenGeometry);
        region.note = area.note;
        region.marks = area.marks;
        region.covers = area.covers;
        region.textTokens = area.textTokens;
        regions.append(region);
    }
    return regions;
}

QList<TextTokens::FrameWord> X11CaptureBackend::frameWords(const QList<OCRLine>& lines)
{
    QList<TextTokens::FrameWord> words;
    for (int row = 0; row < lines.size(); ++row) {
        const OCRLine& line = lines[row];
        qsizetype start = -1;
        auto flush = [&](qsizetype end) {
            if (start < 0)
                return;
            std::optional<QRectF> box = line.box ? line.box(start, end - start) : std::nullopt;
            words.append({line.raw.mid(start, end - start), box.value_or(line.rect), row});
            start = -1;
        };
        const QString& raw = line.raw;
        for (qsizetype at = 0; at < raw.size();) {
            char32_t c = raw[at].unicode();
            qsizetype width = 1;
            if (raw[at].isHighSurrogate() && at + 1 < raw.size() && raw[at + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(raw[at], raw[at + 1]);
                width = 2;
            }
            if (QChar::isSpace(c))
                flush(at);
            else if (start < 0)
                start = at;
            at += width;
        }
        flush(line.raw.size());
    }
    return words;
}

} // namespace tolvan
