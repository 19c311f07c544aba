#pragma once

#include "capture/PageFlows.h"
#include "page/PageCapture.h"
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

class Preferences;
class ScreenshotService;

// The page flows of the capture service. "Whole page": the user chooses the
// area in the overlay, the capture engine scrolls and stitches it, the
// secrets on the page are reviewed and painted, and the page is saved into
// the session in parts with an overview, with a toast and the note bar
// after. Main thread.
class PageService : public QObject, public PageFlows {
    Q_OBJECT

public:
    // Makes the engine's parts for an area on a screen; the desktop's by
    // default, tests give their own.
    using PartsMaker = std::function<PageCapture::Parts(QScreen* screen, const QRectF& area,
                                                        const std::optional<ScriptableBrowser>& browser,
                                                        const std::optional<QString>& windowTitle)>;

    PageService(ScreenshotService& service, Preferences& prefs, QObject* parent = nullptr);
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
    bool reviewOpen() const override { return false; }
    int placesMarked() const override { return 0; }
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

    // The desktop's parts for the engine.
    static PageCapture::Parts desktopParts(QScreen* screen, const QRectF& area,
                                           const std::optional<ScriptableBrowser>& browser,
                                           const std::optional<QString>& windowTitle);

private:
    void start();
    void ran(const QRectF& area, QScreen* screen, double scale, const CaptureContext& context,
             std::chrono::steady_clock::time_point started, const PageCapture::Outcome& outcome);
    void finish();

    ScreenshotService& m_service;
    Preferences& m_prefs;
    PartsMaker m_partsMaker;
    std::function<std::optional<ScriptableBrowser>(const std::optional<QString>&, std::optional<qint32>)>
        m_findBrowser;
    std::unique_ptr<PageCapture> m_capture;
    std::function<void()> m_done;
    QPointer<QMessageBox> m_dialog;
};

} // namespace tolvan
