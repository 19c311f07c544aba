#pragma once

#include "capture/CaptureBackend.h"
#include "capture/CaptureRequest.h"
#include "capture/Captured.h"
#include "capture/ChatCopy.h"
#include "capture/ImagePipeline.h"
#include "capture/LastShotActions.h"
#include "capture/MenuTracker.h"
#include "capture/PageShots.h"
#include "capture/SecretReviewGate.h"
#include "capture/SecretStep.h"
#include "capture/SelectionOverlay.h"
#include "capture/ShotFlow.h"
#include "capture/ShotSave.h"
#include "capture/ShotStatus.h"
#include "capture/ShotText.h"
#include "capture/TextRecognizer.h"
#include "core/ChatOutput.h"
#include "session/ChatPicture.h"
#include "session/SessionStore.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

class Clock;
class PageFlows;
class PermissionProbe;
class PermissionWatcher;
class Preferences;
class ShotNoteBar;
class SoundPlayer;
class Trash;

// What the capture service needs of the desktop. The application hands in
// the platform's; without a probe no capture is allowed until a preflight is
// set, without a player shots are silent, without a Trash the system one
// serves.
struct ShotDesktop {
    std::shared_ptr<PermissionProbe> permissions;
    SoundPlayer* sound = nullptr;
    const Trash* trash = nullptr; // where deleted shots and sessions go
};

// The one capture service of the program: every screenshot passes through
// it, from the request (trigger, menu, launcher) to the files in the
// session. It runs at most one capture at a time and publishes its state for
// the menu and the other views.
//
// The work is done by its jobs, each a class of its own: the shot itself
// (ShotFlow, saving through ShotSave and reading text through ShotText), the
// secret step (SecretStep), what can be done with the last shot
// (LastShotActions), the chat copy (ChatCopy) and the page shots
// (PageShots). This holds them, routes the requests to them and republishes
// their shared state (ShotStatus). Main thread.
class ScreenshotService : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tolvan::ScreenshotService::Saved> lastResult READ lastResult NOTIFY lastResultChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(int textReads READ textReads NOTIFY textReadsChanged)

public:
    using Saved = ShotStatus::Saved;
    using ShotRecord = LastShotActions::ShotRecord;
    using Failure = ShotStatus::Failure;
    using TextJob = ShotText::TextJob;
    using FigmaJob = ShotText::FigmaJob;
    using Slice = PageShots::Slice;
    using PageSecrets = SecretStep::PageSecrets;
    using HudMessage = ShotSave::HudMessage;
    using Hud = ShotSave::Hud;
    using ShotCounter = ShotSave::ShotCounter;

    static constexpr int historyLimit = LastShotActions::historyLimit;
    static constexpr double toastSeconds = ShotStatus::toastSeconds;
    static constexpr int sliceOverlap = PageShots::sliceOverlap;
    static constexpr double pageOverviewEdge = PageShots::pageOverviewEdge;
    static constexpr std::chrono::seconds chatNotesWait = ChatCopy::chatNotesWait;
    static constexpr std::chrono::milliseconds pasteSwapDelay = ChatCopy::pasteSwapDelay;

    using Desktop = ShotDesktop;

    // The program passes the X11 backend and its desktop; unset, the backend
    // is the X11 one, the settings the shared ones and the clock the wall
    // clock. Tests pass their own.
    explicit ScreenshotService(std::unique_ptr<CaptureBackend> backend = {}, Preferences* prefs = nullptr,
                               Clock* clock = nullptr, QObject* parent = nullptr, Desktop desktop = {});
    ~ScreenshotService() override;

    std::optional<Saved> lastResult() const { return m_status.lastResult(); }
    std::optional<QString> lastError() const { return m_status.lastError(); }
    bool isCapturing() const { return m_status.isCapturing(); }
    int textReads() const { return m_text->reads(); }

    SessionStore& sessions() { return *m_sessions; }
    CaptureBackend& backend() { return m_flow->backend(); }
    const QList<SessionStore::Saved>& lastShot() const { return m_last->lastShot(); }
    const QList<ShotRecord>& shotHistory() const { return m_last->shotHistory(); }

    // Set by the application.
    std::function<void()> onScreenCaptureBlocked; // a capture refused for want of the screen permission
    std::function<void()> didFreeze;              // a shot of a given rectangle produced its areas
    void setPermissions(PermissionWatcher* permissions) { m_flow->setPermissions(permissions); }
    // Whether the screen can be read now; the program's asks the X server
    // for a 1×1 image of the root window.
    void setPreflight(std::function<bool()> preflight) { m_flow->setPreflight(std::move(preflight)); }
    void setNoteBarMaker(std::function<std::unique_ptr<ShotNoteBar>()> maker)
    {
        m_last->setNoteBarMaker(std::move(maker));
    }
    void setPageFlows(PageFlows* flows) { m_pages->setPageFlows(flows); }
    void setSecretReview(SecretReviewGate* review) { m_secrets->setReview(review); }
    // Counts one use of a launcher item ("page", "pageNotes").
    void setLauncherUse(std::function<void(const QString&)> used) { m_pages->setLauncherUse(std::move(used)); }
    // Counts a saved shot in the statistics: its areas, the tokens it saved,
    // the seconds of work it is reckoned to save and the secrets it hid. The
    // program wires it to the stats store; unset, nothing is counted.
    void setShotCounter(const ShotCounter& count);

    // The note bar, made on first use; none until the application installs a maker.
    ShotNoteBar* noteBar() { return m_last->noteBar(); }

    // Requests. Each returns at once; a shot runs as continuations on the
    // main thread. `delay` is a wait in seconds before anything is frozen;
    // `noteNear` (global points) is the pinned area the shot was taken of.
    void capture(const CaptureRequest& request, double delay = 0, std::optional<QRectF> noteNear = std::nullopt);
    void capturePage(double delay) { m_pages->capturePage(delay); }
    void startPageReview(double delay) { m_pages->startPageReview(delay); }
    // The trigger's single tap.
    void triggerTapped() { m_flow->triggerTapped(); }
    // Stops what the user is selecting (the global Escape key).
    void cancelSelection(SelectionOverlay::CloseReason reason);

    // The steps of a shot, shared with the page flows (see SecretStep).
    QFuture<std::optional<Captured>> hideSecrets(const Captured& captured) { return m_secrets->hideSecrets(captured); }
    std::optional<Captured> paintCovers(const Captured& captured) { return m_secrets->paintCovers(captured); }
    QList<SecretFinding> relevant(const QList<SecretFinding>& findings, const Captured& captured) const
    {
        return m_secrets->relevant(findings, captured);
    }
    static QFuture<std::optional<Captured::SecretScan>> result(const QFuture<Captured::SecretScan>& scan,
                                                               std::chrono::milliseconds within, QObject* context)
    {
        return SecretStep::result(scan, within, context);
    }
    static QString unreadText(SecretScanner::ReadFailure failure) { return SecretStep::unreadText(failure); }
    static QString summary(const QList<SecretFinding>& findings) { return SecretStep::summary(findings); }
    static QStringList kinds(const QList<SecretFinding>& findings, const std::optional<QRectF>& touching)
    {
        return SecretStep::kinds(findings, touching);
    }
    // How long the secret step waits for the scan in build and review mode;
    // tests shorten them.
    void setScanWaits(std::chrono::milliseconds build, std::chrono::milliseconds review)
    {
        m_secrets->setScanWaits(build, review);
    }
    static QString scanUnfinishedText(bool review) { return SecretStep::scanUnfinishedText(review); }

    // The text of saved areas (see ShotText).
    void readText(const QList<TextJob>& jobs) { m_text->readText(jobs); }
    // What reads the text of saved areas and of a page's secret step; none:
    // nothing is read.
    void setTextRecognizer(const std::shared_ptr<TextRecognizer>& recognizer);
    void readFigmaLinks(const QList<FigmaJob>& jobs) { m_text->readFigmaLinks(jobs); }
    std::optional<Captured> applyDecision(const Captured& checked, const QList<SecretFinding>& matter,
                                          const SecretReviewGate::Decision& decision)
    {
        return m_secrets->applyDecision(checked, matter, decision);
    }
    std::optional<Captured> failedToHide() { return m_secrets->failedToHide(); }
    // Writes the shot into the session (see ShotSave).
    QFuture<std::expected<void, Failure>> save(const Captured& captured,
                                               std::chrono::steady_clock::time_point started, bool alongPage)
    {
        return m_save->save(captured, started, alongPage);
    }
    // A whole page is saved as overlapping parts (see PageShots).
    static QList<Slice> pageSlices(int width, int height, const ImageBudget& budget)
    {
        return PageShots::pageSlices(width, height, budget);
    }
    std::expected<int, Failure> savePage(const QImage& page, const QList<SecretFinding>& hidden,
                                         const CaptureContext& context, double scale, int screens, double took)
    {
        return m_pages->savePage(page, hidden, context, scale, screens, took);
    }
    QFuture<std::optional<PageSecrets>> hidePageSecrets(const QImage& page) { return m_secrets->hidePageSecrets(page); }
    // Sets the error the user is shown (a new non-empty one as a toast);
    // the page flows report through it too.
    void setLastError(const std::optional<QString>& error) { m_status.setLastError(error); }
    std::function<void()> beginPageStep() { return m_pages->beginPageStep(); }
    // Whether the chat picture of this capture shows the whole screen too.
    bool chatShowsScreen(const Captured& captured) const { return ChatCopy::showsScreen(*m_prefs, captured); }
    static QImage marked(const Captured::Region& region, const ImageBudget& budget)
    {
        return ShotSave::marked(region, budget);
    }

    // --- The last shot, the chat picture and the after-shot message

    void setHud(Hud hud) { m_save->setHud(std::move(hud)); }
    // The clock of the wait of chat notes; tests move it by hand.
    void setMonotonicClock(std::function<std::chrono::steady_clock::time_point()> now)
    {
        m_chat->setMonotonicClock(std::move(now));
    }

    MenuTracker& menus() { return m_flow->menus(); }

    void offerNote(const QRectF& near, bool first) { m_last->offerNote(near, first); }
    void deleteLastShot() { m_last->deleteLastShot(); }
    void revealLastInFileManager() { m_last->revealLastInFileManager(); }
    QFuture<std::optional<QRectF>> selectAreaToPin() { return m_flow->selectAreaToPin(); }

    std::expected<bool, ImagePipeline::Error> copyForChat(const Captured& captured, ChatOutput chat)
    {
        return m_chat->copyForChat(captured, chat);
    }
    bool copyEditsForChat(const QList<ChatPicture::Block>& blocks, const std::optional<QImage>& overview,
                          const QString& title)
    {
        return m_chat->copyEditsForChat(blocks, overview, title);
    }
    void pasteSeen() { m_chat->pasteSeen(); }
    void announce(const QList<Captured::Region>& areas, qint64 tokens, bool copied)
    {
        m_save->announce(areas, tokens, copied);
    }
    // Plays the shutter sound of the desktop's sound theme, when it has one.
    void playSavedSound() const { m_chat->playSavedSound(); }

    static double chatOverviewEdge(QSizeF screen) { return ChatCopy::chatOverviewEdge(screen); }
    static QString leadText(const QString& projectName) { return ShotSave::leadText(projectName); }

    // "Screen capture is not allowed yet." …: the texts the shot flow shows.
    static QString notAllowedText() { return ShotFlow::notAllowedText(); }
    static QString blankText() { return ShotFlow::blankText(); }
    static QString notHiddenText() { return SecretStep::notHiddenText(); }

signals:
    void lastResultChanged();
    void lastErrorChanged();
    void isCapturingChanged();
    void textReadsChanged();

private:
    Preferences* m_prefs = nullptr;
    ShotStatus m_status;
    std::unique_ptr<SessionStore> m_sessions;
    std::unique_ptr<ShotText> m_text;
    std::unique_ptr<ChatCopy> m_chat;
    std::unique_ptr<LastShotActions> m_last;
    std::unique_ptr<SecretStep> m_secrets;
    std::unique_ptr<ShotSave> m_save;
    std::unique_ptr<ShotFlow> m_flow;
    std::unique_ptr<PageShots> m_pages;
};

} // namespace tolvan
