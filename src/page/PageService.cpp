#include "page/PageService.h"

#include "capture/BlankImageCheck.h"
#include "capture/CaptureExclusions.h"
#include "capture/ScreenshotService.h"
#include "capture/ShotNoteBar.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "page/PageServiceSupport.h"
#include "platform/PageGrabber.h"
#include "platform/Platform.h"
#include "platform/PointerControl.h"
#include "session/ContextProbe.h"
#include "session/Delivery.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace tolvan {

using PageServiceSupport::activateProcess;
using PageServiceSupport::chosenArea;
using PageServiceSupport::logError;
using PageServiceSupport::logInfo;

PageService::PageService(ScreenshotService& service, Preferences& prefs, Platform& platform, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_prefs(prefs)
    , m_platform(platform)
    , m_partsMaker([this](QScreen* screen, const QRectF& area, const std::optional<ScriptableBrowser>& browser,
                          const std::optional<QString>& windowTitle) {
        return desktopParts(m_platform, screen, area, browser, windowTitle, m_alongPage, m_makeProgress);
    })
    , m_findBrowser([&platform](const std::optional<QString>& id, std::optional<qint32> pid) {
        return platform.scriptableBrowser(id, pid);
    })
    , m_runScript([](const ScriptableBrowser& browser, const QString& script, const std::optional<QString>& title) {
        return browser.run(script, title, [](const QString& line) { logInfo(line); });
    })
    , m_findScroller([&platform](QRectF area) {
        return AXScroller::find(area, platform.windowList(), platform.desktopApps());
    })
{
}

PageService::~PageService()
{
    if (m_dialog)
        delete m_dialog.data();
}

PageCapture::Parts PageService::desktopParts(Platform& platform, QScreen* screen, const QRectF& area,
                                             const std::optional<ScriptableBrowser>& browser,
                                             const std::optional<QString>& windowTitle, bool alongPage,
                                             const ProgressMaker& makeProgress)
{
    PageCapture::Parts parts;
    parts.grabber = platform.pageGrabber();
    parts.pointer = platform.pointerControl();
    if (browser) {
        const ScriptableBrowser b = *browser;
        parts.script = [b, windowTitle](const QString& script) {
            return b.run(script, windowTitle, [](const QString& line) { logInfo(line); });
        };
        parts.activate = [b, &platform] { activateProcess(platform, b.app()); };
    }
    const ScreenFacts facts = screen ? ScreenFacts::of(*screen) : ScreenFacts{};
    if (makeProgress)
        parts.progress = [facts, alongPage, makeProgress](std::function<void()> onStop) {
            return makeProgress(facts, alongPage, std::move(onStop));
        };
    // Grabs of the desktop as shown: the program's panels meeting the area
    // leave the screen for each grab, as they do for a freeze.
    auto hidden = std::make_shared<QList<QPointer<QWindow>>>();
    parts.ownWindows = [hidden, area, &platform](bool hide) {
        if (!hide) {
            for (const QPointer<QWindow>& window : std::as_const(*hidden))
                if (window) {
                    window->setProperty("_q_showWithoutActivating", true);
                    window->show();
                }
            hidden->clear();
            return;
        }
        const QSet<quint64>& excluded = CaptureExclusions::windowNumbers();
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (!window->isVisible() || !excluded.contains(quint64(window->winId()))
                || !QRectF(window->geometry()).intersects(area))
                continue;
            window->hide();
            hidden->append(window);
        }
        if (!hidden->isEmpty())
            platform.syncApplicationConnection();
    };
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle())
            parts.own.insert(quint64(window->winId()));
    return parts;
}

void PageService::requestStop()
{
    if (m_capture)
        m_capture->requestStop();
}

void PageService::runCapture(double delay, std::function<void()> done)
{
    m_done = std::move(done);
    const double ms = delay > 0 && std::isfinite(delay) ? delay * 1000 : 0;
    QTimer::singleShot(std::chrono::milliseconds(qint64(ms)), this, [this] { start(); });
}

void PageService::finish()
{
    m_capture.reset();
    if (std::function<void()> done = std::exchange(m_done, {}))
        done();
}

void PageService::start()
{
    m_service.menus().closeAndSettle().then(this, [this] {
        m_service.backend()
            .capture(CaptureRequest::interactive(), false)
            .then(this, [this](const CaptureBackend::Outcome& outcome) {
                const Captured* chosen = chosenArea(outcome, m_service, QStringLiteral("page failed: "),
                                                    QStringLiteral("page: cancelled"));
                if (!chosen) {
                    finish();
                    return;
                }
                // The frozen screen's own scan is not waited for: the page
                // is read on its own later.
                const QRectF area = chosen->regions.first().globalRect;
                QScreen* screen = QGuiApplication::screenAt(area.center().toPoint());
                if (!screen) {
                    finish();
                    return;
                }
                const double scale = screen->devicePixelRatio();
                const CaptureContext context = ContextProbe::context(area, scale);
                const std::optional<ScriptableBrowser> browser = m_findBrowser(context.bundleID, context.pid);
                m_capture = std::make_unique<PageCapture>(area, QRectF(screen->geometry()), scale, browser,
                                                          m_partsMaker(screen, area, browser, context.windowTitle));
                m_capture->windowTitle = context.windowTitle;
                m_capture->askToContinue = [this](const ScriptableBrowser& b, ScriptableBrowser::Hint hint) {
                    return askAboutBrowser(b, hint);
                };
                const auto started = std::chrono::steady_clock::now();
                QPointer<QScreen> where(screen);
                m_capture->run().then(this, [this, area, where, scale, context,
                                             started](const PageCapture::Outcome& result) {
                    ran(area, where, scale, context, started, result);
                });
            });
    });
}

QString PageService::savedNothingText()
{
    return tr("The page could not be saved.");
}

QString PageService::message(PageCapture::Ending ending, int parts, qint64 tokens)
{
    switch (ending) {
    case PageCapture::Ending::limit:
        return tr("The page is long: taken up to the limit · %n parts", nullptr, parts)
            + tr(" · ≈%n tokens", nullptr, int(std::min<qint64>(tokens, INT_MAX)));
    case PageCapture::Ending::changed:
        return tr("The page changed while scrolling: taken up to there · %n parts", nullptr, parts);
    case PageCapture::Ending::end:
    case PageCapture::Ending::stopped: break;
    }
    return tr("Page captured: %n parts", nullptr, parts)
        + tr(" · ≈%n tokens", nullptr, int(std::min<qint64>(tokens, INT_MAX)));
}

void PageService::ran(const QRectF& area, QScreen*, double scale, const CaptureContext& context,
                      std::chrono::steady_clock::time_point started, const PageCapture::Outcome& outcome)
{
    m_capture.reset();
    if (!outcome) {
        if (outcome.error().kind == PageCapture::Error::Kind::cancelled) {
            logInfo(QStringLiteral("page: cancelled to change the browser setting"));
        } else {
            logError(QStringLiteral("page failed: ") + outcome.error().caseName());
            m_service.setLastError(outcome.error().message());
        }
        finish();
        return;
    }
    const PageCapture::Result result = *outcome;
    if (BlankImageCheck::isBlank(result.image)) {
        m_service.setLastError(ScreenshotService::blankText());
        finish();
        return;
    }
    m_service.hidePageSecrets(result.image)
        .then(this,
              [this, area, scale, context, started, result](const std::optional<ScreenshotService::PageSecrets>& page) {
                  if (!page) {
                      finish();
                      return;
                  }
                  const double took =
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                  const std::expected<int, ScreenshotService::Failure> saved =
                      m_service.savePage(page->image, page->hidden, context, scale, result.frames, took);
                  if (!saved) {
                      logError(QStringLiteral("page failed: ") + saved.error().logText);
                      m_service.setLastError(saved.error().message);
                      finish();
                      return;
                  }
                  // Nothing written is a failure: the last shot is still
                  // the one before, so its tokens and note are not this page's.
                  if (*saved < 1) {
                      logError(QStringLiteral("page failed: nothing was saved"));
                      m_service.setLastError(savedNothingText());
                      finish();
                      return;
                  }
                  if (m_prefs.playSound())
                      m_service.playSavedSound();
                  qint64 tokens = 0;
                  for (const SessionStore::Saved& s : m_service.lastShot())
                      tokens += s.entry.tokens;
                  QString text = message(result.ending, *saved, tokens);
                  if (const std::optional<QString> next = Delivery::nextStep(Delivery::current(m_prefs), m_prefs))
                      text += QStringLiteral(" · ") + *next;
                  Toast::show(text, 5);
                  m_service.offerNote(area, true);
                  finish();
              })
        .onCanceled(this, [this] { finish(); });
}

QString PageService::settingKey(const ScriptableBrowser& browser)
{
    return QStringLiteral("pageBrowserAsked.") + browser.bundleID;
}

QFuture<bool> PageService::askAboutBrowser(const ScriptableBrowser& browser, ScriptableBrowser::Hint)
{
    QSettings settings(m_prefs.fileName(), QSettings::IniFormat);
    if (settings.value(settingKey(browser)).toBool())
        return QtFuture::makeReadyFuture(true);

    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(tr("Whole page"));
    box->setText(tr("One setting in %1 makes a cleaner page").arg(browser.name));
    box->setInformativeText(
        tr("Start %1 with the option --remote-debugging-port=9222, then capture again.").arg(browser.name)
        + QStringLiteral("\n\n")
        + tr("With it, Tolvan scrolls the page through the browser: a sticky header or a chat button appears once, "
             "and the page goes back to where you were. Without it Tolvan scrolls with the wheel — that works too, "
             "but such things may repeat at the seams."));
    // Wide enough that the option stays on one line, ready to be copied.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 460px; }"));
    QPushButton* wheel = box->addButton(tr("Capture with the wheel"), QMessageBox::AcceptRole);
    QPushButton* later = box->addButton(tr("I'll turn it on"), QMessageBox::RejectRole);
    box->setDefaultButton(wheel);
    auto* check = new QCheckBox(tr("Don't ask again for this browser"));
    box->setCheckBox(check);
    m_dialog = box;
    const QString key = settingKey(browser);
    const QString file = m_prefs.fileName();
    bool* answered = new bool(false);
    connect(box, &QObject::destroyed, box, [promise, answered] {
        // Closed without an answer (the program ends): the capture stops.
        if (!*answered) {
            promise->addResult(false);
            promise->finish();
        }
        delete answered;
    });
    connect(box, &QMessageBox::buttonClicked, this, [=, this](QAbstractButton* clicked) {
        if (*answered)
            return;
        *answered = true;
        if (check->isChecked()) {
            QSettings store(file, QSettings::IniFormat);
            store.setValue(key, true);
            store.sync();
        }
        if (clicked == later) {
            promise->addResult(false);
            promise->finish();
            return;
        }
        activateProcess(m_platform, browser.app());
        QTimer::singleShot(300, this, [promise] {
            promise->addResult(true);
            promise->finish();
        });
    });
    box->open();
    box->raise();
    box->activateWindow();
    return future;
}

} // namespace tolvan
