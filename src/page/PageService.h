#pragma once

#include "capture/CaptureBackend.h"
#include "capture/PageFlows.h"
#include "core/Trigger.h"
#include "page/PageCapture.h"
#include "page/PageReview.h"
#include "page/PageReviewControls.h"
#include "platform/ScreenFacts.h"
#include "platform/ScriptableBrowser.h"
#include "session/CaptureContext.h"

#include <QFuture>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>


class QScreen;

namespace tolvan {

class Platform;
class Preferences;
class ScreenshotService;

// The page flows of the capture service. "Whole page": the user chooses the
// area in the overlay, the capture engine scrolls and stitches it, the
// secrets on the page are reviewed and painted, and the page is saved into
// the session in parts with an overview, with a toast and the note bar
// after. "Edits along a page": a review is opened over a page, every
// trigger press takes a stop at the page's scroll position, and Done
// captures the whole page and saves it with every place laid onto it (see
// PageReviewFlow.cpp). Main thread.
class PageService : public QObject, public PageFlows {
    Q_OBJECT

public:
    // Makes the engine's parts for an area on a screen; the desktop's by
    // default, tests give their own.
    using PartsMaker = std::function<PageCapture::Parts(QScreen* screen, const QRectF& area,
                                                        const std::optional<ScriptableBrowser>& browser,
                                                        const std::optional<QString>& windowTitle)>;

    // `platform`: the desktop the flows capture, script and scroll (the
    // program hands the loaded one); many of its services are made afresh
    // for each capture.
    PageService(ScreenshotService& service, Preferences& prefs, Platform& platform, QObject* parent = nullptr);
    ~PageService() override;

    void setPartsMaker(PartsMaker maker) { m_partsMaker = std::move(maker); }
    // The scriptable browser an application id and process stand for; the
    // platform's by default.
    void setBrowserFinder(
        std::function<std::optional<ScriptableBrowser>(const std::optional<QString>&, std::optional<qint32>)> find)
    {
        m_findBrowser = std::move(find);
    }

    bool captureRunning() const override { return bool(m_capture); }
    void requestStop() override;
    bool reviewOpen() const override { return bool(m_review); }
    int placesMarked() const override { return m_review ? int(m_review->places().size()) : 0; }
    void runCapture(double delay, std::function<void()> done) override;
    void openReview(double delay, std::function<void()> done) override;
    void takeStop(std::function<void()> done) override;

    // The question when the browser cannot be scripted: true captures with
    // the wheel, false stops the capture. "Don't ask again" is kept in the
    // settings file under "pageBrowserAsked.<id>" and answers true from
    // then on. Shown without a nested event loop.
    QFuture<bool> askAboutBrowser(const ScriptableBrowser& browser, ScriptableBrowser::Hint hint);
    // The question on screen now, for tests.
    QMessageBox* browserDialog() const { return m_dialog; }
    static QString settingKey(const ScriptableBrowser& browser);
    static QString savedNothingText();

    // The closing toast for a page of `parts` parts and `tokens` tokens.
    static QString message(PageCapture::Ending ending, int parts, qint64 tokens);

    // The running engine, for tests.
    PageCapture* capture() const { return m_capture.get(); }

    // --- Edits along a page

    // How scripts reach a browser; ScriptableBrowser::run by default.
    using ScriptRunner = std::function<QFuture<ScriptableBrowser::Answer>(
        const ScriptableBrowser& browser, const QString& script, const std::optional<QString>& windowTitle)>;
    void setScriptRunner(ScriptRunner run) { m_runScript = std::move(run); }
    // How a scroll area under a rectangle is found; AXScroller::find by default.
    void setScrollerFinder(std::function<QFuture<std::optional<AXScroller>>(QRectF)> find)
    {
        m_findScroller = std::move(find);
    }
    // The message after a stop; false when it cannot be shown, and without
    // one, a toast says it. The application shows it in the notch HUD.
    using Hud = std::function<bool(const QString& title, const QString& detail, double seconds)>;
    void setHud(Hud hud) { m_hud = std::move(hud); }

    // The windows of the flows, which lie above the page engine; the
    // application installs their makers. The progress display of a
    // whole-page capture on a screen (`alongPage` when it serves edits
    // along a page; none: no progress is shown) ...
    using ProgressMaker = std::function<std::unique_ptr<PageCapture::Progress>(
        const ScreenFacts& screen, bool alongPage, std::function<void()> onStop)>;
    void setProgressMaker(ProgressMaker make) { m_makeProgress = std::move(make); }
    // ... and a page review's bar with its Undo, Done and Cancel (none: the
    // review runs without a bar, which is logged).
    using BarMaker = std::function<std::unique_ptr<PageReviewControls>(
        const ScreenFacts& screen, std::function<void()> onUndo, std::function<void()> onDone,
        std::function<void()> onCancel)>;
    void setBarMaker(BarMaker make) { m_makeBar = std::move(make); }

    // The open review, for tests.
    PageReview* review() const { return m_review.get(); }
    // The bar's Undo, Done and Cancel. Done and Cancel do nothing while
    // anything is being captured.
    void undoPageReview();
    void finishPageReview();
    void cancelPageReview();

    // The shot saved at Done: the places lying on the page picture, the
    // picture cropped to the band around them when they lie close together.
    static std::optional<Captured> pageReviewShot(const QImage& picture, const QList<Captured::Region>& places,
                                                  double scale, double margin, const QStringList& hidden);
    // The alert for a browser that cannot be scripted; shown without a
    // nested event loop, deleted when closed.
    static QMessageBox* explainPageReviewSetting(const ScriptableBrowser& browser, ScriptableBrowser::Hint hint);
    static QString noScrollText();
    static QString startText(const Trigger& trigger);
    static QString stopTitle(int places);
    static QString stopDetail();
    static QString stopUnreadableText();
    static QString notCapturedText();
    static QString keptWithoutPageText();
    static QString savedText(int places);

    // The desktop's parts for the engine, the progress display made by
    // `makeProgress` (none: no progress); `alongPage` when the capture
    // serves edits along a page (its progress says so).
    static PageCapture::Parts desktopParts(Platform& platform, QScreen* screen, const QRectF& area,
                                           const std::optional<ScriptableBrowser>& browser,
                                           const std::optional<QString>& windowTitle, bool alongPage = false,
                                           const ProgressMaker& makeProgress = {});

private:
    void start();
    void ran(const QRectF& area, QScreen* screen, double scale, const CaptureContext& context,
             std::chrono::steady_clock::time_point started, const PageCapture::Outcome& outcome);
    void finish();
    // The review flow (PageReviewFlow.cpp).
    void startReview();
    void reviewSelected(const CaptureBackend::Outcome& outcome);
    void reviewFor(const QRectF& window, QScreen* screen, const CaptureContext& context);
    void reviewOpened(std::unique_ptr<PageReview> review, QScreen* screen);
    void endStart();
    void stopFrozen(std::optional<double> y, const CaptureBackend::Outcome& outcome);
    void stopChecked(std::optional<double> y, const std::optional<Captured>& captured);
    void endStop();
    void finishRun();
    void finishCaptured(const PageCapture::Outcome& outcome);
    void finishWithoutPage();
    void attachBar(PageReview& review);
    void saveReview(const Captured& shot, bool wholePage);
    void endFinish();
    PageReview::Script scriptFor(const ScriptableBrowser& browser, const std::optional<QString>& windowTitle) const;

    ScreenshotService& m_service;
    Preferences& m_prefs;
    Platform& m_platform;
    PartsMaker m_partsMaker;
    std::function<std::optional<ScriptableBrowser>(const std::optional<QString>&, std::optional<qint32>)>
        m_findBrowser;
    std::unique_ptr<PageCapture> m_capture;
    std::function<void()> m_done;
    QPointer<QMessageBox> m_dialog;

    // The next engine serves edits along a page (its progress says so).
    bool m_alongPage = false;
    ScriptRunner m_runScript;
    std::function<QFuture<std::optional<AXScroller>>(QRectF)> m_findScroller;
    Hud m_hud;
    ProgressMaker m_makeProgress;
    BarMaker m_makeBar;
    std::unique_ptr<PageReview> m_review;
    // The review after Done, while its page is captured and saved.
    std::unique_ptr<PageReview> m_finishing;
    std::function<void()> m_reviewDone;
    std::function<void()> m_finishDone;
};

} // namespace tolvan
