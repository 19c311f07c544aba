// Edits along a page on the capture service: the start over a page, the
// stops, the bar's Undo, Done and Cancel, and the saved page with its
// places.
#include "page/PageService.h"

#include "capture/BlankImageCheck.h"
#include "capture/ScreenshotService.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "page/PageReviewControls.h"
#include "page/PageServiceSupport.h"
#include "platform/Platform.h"
#include "session/ContextProbe.h"
#include "session/Delivery.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace tolvan {

using PageServiceSupport::activateProcess;
using PageServiceSupport::chosenArea;
using PageServiceSupport::logError;
using PageServiceSupport::logInfo;

namespace {

qint64 whole(double points)
{
    return std::isfinite(points) ? qint64(std::trunc(points)) : 0;
}

QString reason(ScriptableBrowser::Hint hint)
{
    switch (hint) {
    case ScriptableBrowser::Hint::notAllowed: return QStringLiteral("not allowed to control the browser");
    case ScriptableBrowser::Hint::javascriptOff: return QStringLiteral("the page refused the script");
    case ScriptableBrowser::Hint::innerScroll: return QStringLiteral("the page scrolls inside a box");
    case ScriptableBrowser::Hint::failed: break;
    }
    return QStringLiteral("no answer");
}

PageReview::Screen reviewScreen(QScreen& screen)
{
    const ScreenFacts facts = ScreenFacts::of(screen);
    return {facts.frame, facts.visibleFrame, screen.devicePixelRatio()};
}

// A capture that is not saved needs no secret check: its reading stops
// costing the machine, keeping only what a later shot's reading can use.
void dropScan(const Captured& captured)
{
    if (captured.secretScan) {
        QFuture<Captured::SecretScan> scan = *captured.secretScan;
        scan.cancel();
    }
    if (captured.scanStop)
        captured.scanStop();
}

} // namespace

// --- Texts

QString PageService::noScrollText()
{
    return tr("This app does not say how far its page is scrolled — edits along a page work in browsers and in "
              "apps that do");
}

QString PageService::startText(const Trigger& trigger)
{
    return tr("Scroll and press %1 where something is off. When you are done — Done on the bar below")
        .arg(trigger.shownName());
}

QString PageService::stopTitle(int places)
{
    return tr("Saved · places on the page: %n", nullptr, places);
}

QString PageService::stopDetail()
{
    return tr("Scroll on and mark the next place · Done on the bar below when that is all");
}

QString PageService::stopUnreadableText()
{
    return tr("The browser did not say where the page is — this place was not kept");
}

QString PageService::notCapturedText()
{
    return tr("The browser stopped answering — the page was not captured");
}

QString PageService::keptWithoutPageText()
{
    return tr("The browser did not answer — kept the marked places without the whole page");
}

QString PageService::savedText(int places)
{
    return tr("Page notes saved: %n places", nullptr, places);
}

QMessageBox* PageService::explainPageReviewSetting(const ScriptableBrowser& browser, ScriptableBrowser::Hint hint)
{
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setText(tr("Edits along a page need one setting in %1").arg(browser.name));
    box->setInformativeText(
        hint == ScriptableBrowser::Hint::notAllowed
            ? tr("Start %1 with the option --remote-debugging-port=9222, then start the edits again.").arg(browser.name)
            : tr("%1 did not say how far its page is scrolled").arg(browser.name));
    // Wide enough that the option stays on one line, ready to be copied.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 460px; }"));
    box->setStandardButtons(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(tr("OK"));
    box->open();
    box->raise();
    box->activateWindow();
    return box;
}

PageReview::Script PageService::scriptFor(const ScriptableBrowser& browser,
                                          const std::optional<QString>& windowTitle) const
{
    const ScriptRunner run = m_runScript;
    return [run, browser, windowTitle](const QString& script) {
        return run ? run(browser, script, windowTitle)
                   : QtFuture::makeReadyFuture(ScriptableBrowser::Answer(std::unexpected(ScriptableBrowser::Hint::failed)));
    };
}

// --- The start

void PageService::openReview(double delay, std::function<void()> done)
{
    m_reviewDone = std::move(done);
    const double ms = delay > 0 && std::isfinite(delay) ? delay * 1000 : 0;
    QTimer::singleShot(std::chrono::milliseconds(qint64(ms)), this, [this] { startReview(); });
}

void PageService::endStart()
{
    if (std::function<void()> done = std::exchange(m_reviewDone, {}))
        done();
}

void PageService::startReview()
{
    m_service.menus().closeAndSettle().then(this, [this] {
        m_service.backend()
            .capture(CaptureRequest::interactive(), false)
            .then(this, [this](const CaptureBackend::Outcome& outcome) { reviewSelected(outcome); });
    });
}

void PageService::reviewSelected(const CaptureBackend::Outcome& outcome)
{
    const Captured* chosen = chosenArea(outcome, m_service, QStringLiteral("page review failed: "),
                                        QStringLiteral("page review: cancelled"));
    if (!chosen) {
        endStart();
        return;
    }
    // Nothing of this capture is saved: it only chose the page.
    dropScan(*chosen);
    const QRectF window = chosen->regions.first().globalRect;
    QScreen* screen = QGuiApplication::screenAt(window.center().toPoint());
    if (!screen) {
        endStart();
        return;
    }
    const CaptureContext context = ContextProbe::context(window, screen->devicePixelRatio());
    reviewFor(window, screen, context);
}

void PageService::reviewFor(const QRectF& window, QScreen* screen, const CaptureContext& context)
{
    const std::optional<ScriptableBrowser> browser = m_findBrowser(context.bundleID, context.pid);
    activateProcess(m_platform, browser ? browser->app() : context.pid);
    const PageReview::Screen where = reviewScreen(*screen);
    QPointer<QScreen> screenAlive(screen);
    const auto noBrowser = [this, window, where, screenAlive](const std::optional<ScriptableBrowser>& refused,
                                                              ScriptableBrowser::Hint hint) {
        m_findScroller(window)
            .then(this,
                  [this, window, where, screenAlive, refused, hint](const std::optional<AXScroller>& scroller) {
                      if (scroller && screenAlive) {
                          reviewOpened(std::make_unique<PageReview>(*scroller, window, where), screenAlive);
                          return;
                      }
                      if (refused) {
                          m_dialog = explainPageReviewSetting(*refused, hint);
                      } else {
                          logInfo(QStringLiteral("page review: the app does not say how far it is scrolled"));
                          Toast::show(noScrollText(), 4);
                      }
                      endStart();
                  })
            .onCanceled(this, [this] { endStart(); });
    };
    QTimer::singleShot(150, this, [this, window, where, screenAlive, browser, context, noBrowser] {
        if (!browser) {
            noBrowser(std::nullopt, ScriptableBrowser::Hint::failed);
            return;
        }
        PageReview::Browser source{*browser, context.windowTitle, scriptFor(*browser, context.windowTitle)};
        PageReview::probe(source.script)
            .then(this,
                  [this, window, where, screenAlive, source, noBrowser](
                      const std::expected<PageReview::Info, ScriptableBrowser::Hint>& info) {
                      if (!info) {
                          logInfo(QStringLiteral("page review: browser unavailable (%1)").arg(reason(info.error())));
                          noBrowser(source.browser, info.error());
                          return;
                      }
                      if (!screenAlive) {
                          endStart();
                          return;
                      }
                      reviewOpened(std::make_unique<PageReview>(source, window, *info, where), screenAlive);
                  })
            .onCanceled(this, [this] { endStart(); });
    });
}

void PageService::reviewOpened(std::unique_ptr<PageReview> review, QScreen*)
{
    const QRectF viewport = review->viewport();
    review->setScrollerFinder([&platform = m_platform](QRectF area) {
        return AXScroller::find(area, platform.windowList(), platform.desktopApps());
    });
    m_review = std::move(review);
    attachBar(*m_review);
    logInfo(QStringLiteral("page review: started · %1 · viewport %2×%3 pt")
                .arg(m_review->kind())
                .arg(whole(viewport.width()))
                .arg(whole(viewport.height())));
    Toast::show(startText(m_prefs.trigger()), 7);
    endStart();
}

void PageService::attachBar(PageReview& review)
{
    if (!m_makeBar) {
        logError(QStringLiteral("page review: no bar to show"));
        return;
    }
    ScreenFacts facts;
    facts.frame = review.screen().frame;
    facts.visibleFrame = review.screen().visibleFrame;
    QPointer<PageService> self(this);
    std::unique_ptr<PageReviewControls> bar = m_makeBar(
        facts,
        [self] {
            if (self)
                self->undoPageReview();
        },
        [self] {
            if (self)
                self->finishPageReview();
        },
        [self] {
            if (self)
                self->cancelPageReview();
        });
    bar->update(int(review.places().size()));
    review.setBar(std::move(bar));
}

// --- A stop

void PageService::takeStop(std::function<void()> done)
{
    m_reviewDone = std::move(done);
    if (!m_review) {
        endStop();
        return;
    }
    // The position is read before the screen is frozen: the overlay must
    // not stand between the page and the question.
    m_review->scrollY()
        .then(this,
              [this](const std::optional<double>& y) {
                  m_service.backend()
                      .capture(CaptureRequest::interactive(), true)
                      .then(this, [this, y](const CaptureBackend::Outcome& outcome) { stopFrozen(y, outcome); });
              })
        .onCanceled(this, [this] { endStop(); });
}

void PageService::endStop()
{
    if (std::function<void()> done = std::exchange(m_reviewDone, {}))
        done();
}

void PageService::stopFrozen(std::optional<double> y, const CaptureBackend::Outcome& outcome)
{
    const Captured* chosen = chosenArea(outcome, m_service, QStringLiteral("page review stop failed: "),
                                        QStringLiteral("page review: stop cancelled"));
    if (!chosen) {
        endStop();
        return;
    }
    const Captured& captured = *chosen;
    if (BlankImageCheck::isBlank(captured.frozen)) {
        m_service.setLastError(ScreenshotService::blankText());
        endStop();
        return;
    }
    if (!y) {
        dropScan(captured);
        logInfo(QStringLiteral("page review: the browser stopped answering"));
        Toast::show(stopUnreadableText(), 2);
        endStop();
        return;
    }
    m_service.hideSecrets(captured)
        .then(this, [this, y](const std::optional<Captured>& checked) { stopChecked(y, checked); })
        .onCanceled(this, [this] { endStop(); });
}

void PageService::stopChecked(std::optional<double> y, const std::optional<Captured>& checked)
{
    if (!checked || !m_review || !y) {
        endStop();
        return;
    }
    std::optional<Captured> covered = m_service.paintCovers(*checked);
    if (!covered) {
        endStop();
        return;
    }
    for (Captured::Region& region : covered->regions)
        region.context = ContextProbe::context(region.globalRect, covered->scale);
    m_review->add(covered->regions, *y, covered->frozen, covered->screenSize);
    if (m_prefs.playSound())
        m_service.playSavedSound();
    const QString title = stopTitle(int(m_review->places().size()));
    if (!m_hud || !m_hud(title, stopDetail(), 4))
        Toast::show(title + QStringLiteral(" · ") + stopDetail(), 4);
    endStop();
}

// --- Undo, Cancel, Done

void PageService::undoPageReview()
{
    if (!m_review || !m_review->undo())
        return;
    logInfo(QStringLiteral("page review: last stop taken back"));
    if (PageReviewControls* bar = m_review->bar())
        bar->update(int(m_review->places().size()));
}

void PageService::cancelPageReview()
{
    if (!m_review || m_service.isCapturing())
        return;
    const qsizetype places = m_review->places().size();
    m_review.reset();
    logInfo(QStringLiteral("page review: cancelled · %1 place(s) dropped").arg(places));
}

void PageService::finishPageReview()
{
    if (!m_review || m_service.isCapturing())
        return;
    std::unique_ptr<PageReview> review = std::move(m_review);
    review->closeBar();
    if (review->places().isEmpty()) {
        logInfo(QStringLiteral("page review: done with no places"));
        return;
    }
    m_finishDone = m_service.beginPageStep();
    m_finishing = std::move(review);
    finishRun();
}

void PageService::endFinish()
{
    m_capture.reset();
    m_finishing.reset();
    if (std::function<void()> done = std::exchange(m_finishDone, {}))
        done();
}

void PageService::finishRun()
{
    const PageReview& review = *m_finishing;
    const QRectF viewport = review.viewport();
    QScreen* screen = QGuiApplication::screenAt(review.screen().frame.center().toPoint());
    const std::optional<ScriptableBrowser> browser = review.browser();
    m_alongPage = true;
    PageCapture::Parts parts = m_partsMaker(screen, viewport, browser, review.windowTitle());
    m_alongPage = false;
    m_capture = std::make_unique<PageCapture>(viewport, review.screen().frame, review.screen().scale, browser,
                                              std::move(parts));
    m_capture->alongPage = true;
    m_capture->windowTitle = review.windowTitle();
    // A browser that refuses scripts now ends the capture: the wheel would
    // not put the places where they were marked.
    m_capture->askToContinue = [](const ScriptableBrowser&, ScriptableBrowser::Hint) {
        return QtFuture::makeReadyFuture(false);
    };
    m_capture->run().then(this, [this](const PageCapture::Outcome& outcome) { finishCaptured(outcome); });
}

void PageService::finishCaptured(const PageCapture::Outcome& outcome)
{
    m_capture.reset();
    if (!m_finishing) {
        endFinish();
        return;
    }
    if (!outcome) {
        // Whatever stopped the capture, the places are kept over the stops'
        // own views rather than lost with the page.
        if (outcome.error().kind != PageCapture::Error::Kind::cancelled)
            logError(QStringLiteral("page review failed: ") + Log::errorText(outcome.error()));
        finishWithoutPage();
        return;
    }
    const PageCapture::Result result = *outcome;
    if (m_finishing->browser() && result.way == PageCapture::Way::wheel)
        logInfo(QStringLiteral("page review: captured with the wheel; places may sit off"));
    if (BlankImageCheck::isBlank(result.image)) {
        m_service.setLastError(ScreenshotService::blankText());
        endFinish();
        return;
    }
    m_service.hidePageSecrets(result.image)
        .then(this,
              [this, result](const std::optional<ScreenshotService::PageSecrets>& page) {
                  if (!page || !m_finishing) {
                      endFinish();
                      return;
                  }
                  if (result.ending != PageCapture::Ending::end)
                      logInfo(QStringLiteral("page review: capture stopped (%1); the stops' own views fill in below")
                                  .arg(PageCapture::toString(result.ending)));
                  const double scale = m_finishing->screen().scale;
                  const std::optional<PageReview::Overview> overview = m_finishing->overview(page->image, scale);
                  const std::optional<Captured> shot =
                      overview ? pageReviewShot(overview->image, overview->places, scale,
                                                m_finishing->viewport().height() / 2,
                                                ScreenshotService::kinds(page->hidden, std::nullopt))
                               : std::nullopt;
                  if (!shot) {
                      logError(QStringLiteral("page review: no place on the captured page"));
                      endFinish();
                      return;
                  }
                  saveReview(*shot, true);
              })
        .onCanceled(this, [this] { endFinish(); });
}

void PageService::finishWithoutPage()
{
    const double scale = m_finishing->screen().scale;
    const std::optional<PageReview::Overview> overview = m_finishing->overview(QImage(), scale);
    if (!overview) {
        Toast::show(notCapturedText(), 6);
        endFinish();
        return;
    }
    const QList<Captured::Region> places = overview->places;
    m_service.hidePageSecrets(overview->image)
        .then(this,
              [this, places, scale](const std::optional<ScreenshotService::PageSecrets>& page) {
                  const std::optional<Captured> shot =
                      page && m_finishing ? pageReviewShot(page->image, places, scale,
                                                           m_finishing->viewport().height() / 2,
                                                           ScreenshotService::kinds(page->hidden, std::nullopt))
                                          : std::nullopt;
                  if (!shot) {
                      Toast::show(notCapturedText(), 6);
                      endFinish();
                      return;
                  }
                  saveReview(*shot, false);
              })
        .onCanceled(this, [this] { endFinish(); });
}

void PageService::saveReview(const Captured& shot, bool wholePage)
{
    m_service.save(shot, std::chrono::steady_clock::now(), true)
        .then(this,
              [this, wholePage, areas = int(shot.regions.size())](
                  const std::expected<void, ScreenshotService::Failure>& saved) {
                  if (!saved) {
                      logError(QStringLiteral("page review failed: ") + saved.error().logText);
                      m_service.setLastError(saved.error().message);
                      // The places stay: the review comes back with its
                      // bar, so Done can be tried again.
                      if (m_finishing && !m_review) {
                          m_review = std::move(m_finishing);
                          attachBar(*m_review);
                      }
                      endFinish();
                      return;
                  }
                  if (m_prefs.playSound())
                      m_service.playSavedSound();
                  QString text = wholePage ? savedText(areas) : keptWithoutPageText();
                  if (const std::optional<QString> next = Delivery::nextStep(Delivery::current(m_prefs), m_prefs))
                      text += QStringLiteral(" · ") + *next;
                  Toast::show(text, wholePage ? 6 : 7);
                  endFinish();
              })
        .onCanceled(this, [this] { endFinish(); });
}

// --- The page shot

std::optional<Captured> PageService::pageReviewShot(const QImage& picture, const QList<Captured::Region>& places,
                                                    double scale, double margin, const QStringList& hidden)
{
    if (picture.isNull() || !(scale > 0))
        return std::nullopt;
    const QRectF pageRect(0, 0, picture.width() / scale, picture.height() / scale);
    const double H = pageRect.height();
    QList<Captured::Region> kept;
    for (const Captured::Region& place : places) {
        const QRectF inside = place.localRect.intersected(pageRect);
        if (inside.isEmpty() || inside.height() < 4)
            continue;
        Captured::Region copy = place;
        copy.localRect = inside;
        kept.append(copy);
    }
    if (kept.isEmpty())
        return std::nullopt;
    double lo = kept.first().localRect.top();
    double hi = kept.first().localRect.bottom();
    for (const Captured::Region& place : std::as_const(kept)) {
        lo = std::min(lo, place.localRect.top());
        hi = std::max(hi, place.localRect.bottom());
    }
    QImage frozen = picture;
    double c = 0;
    if (2 * margin + (hi - lo) < 0.6 * H) {
        const double top = std::max(lo - margin, 0.0);
        const double bottom = std::min(hi + margin, H);
        if (top > 0 || bottom < H) {
            const QRect band(0, int(std::lround(scale * top)), picture.width(),
                             int(std::lround(scale * (bottom - top))));
            const QImage cropped = band.isEmpty() ? QImage() : picture.copy(band);
            if (!cropped.isNull()) {
                frozen = cropped;
                c = top;
            }
        }
    }
    for (Captured::Region& place : kept)
        place.localRect.translate(0, -c);
    Captured shot;
    shot.regions = kept;
    shot.frozen = frozen;
    shot.screenSize = QSizeF(frozen.width() / scale, frozen.height() / scale);
    shot.scale = scale;
    shot.scanned = false;
    shot.overviewHidden = hidden;
    return shot;
}

} // namespace tolvan
