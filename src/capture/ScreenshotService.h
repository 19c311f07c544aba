#pragma once

#include "capture/CaptureBackend.h"
#include "capture/CaptureRequest.h"
#include "capture/Captured.h"
#include "capture/ImagePipeline.h"
#include "capture/MenuTracker.h"
#include "capture/SecretReviewGate.h"
#include "capture/SelectionOverlay.h"
#include "capture/TextRecognizer.h"
#include "platform/ScriptableBrowser.h"
#include "core/ChatOutput.h"
#include "session/ChatPicture.h"
#include "session/SessionStore.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace tolvan {

class Clock;
class PageFlows;
class PermissionWatcher;
class Preferences;
class ShotNoteBar;

// The one capture service of the program: every screenshot passes through
// it, from the request (trigger, menu, launcher) to the files in the
// session. It runs at most one capture at a time and publishes its state for
// the menu and the other views.
//
// A request is checked against the screen permission, the backend freezes
// the screen (running the overlay for an interactive request), an empty
// picture is refused, secrets and the user's covers are painted, and the
// areas are saved into the session. Main thread; the flow is a chain of
// continuations on it, so a second trigger, the Escape key or a tap reach a
// running shot through isCapturing, the overlay and the review dialog.
class ScreenshotService : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tolvan::ScreenshotService::Saved> lastResult READ lastResult NOTIFY lastResultChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(int textReads READ textReads NOTIFY textReadsChanged)

public:
    // The last image a shot wrote.
    struct Saved {
        QString url;          // the image file
        QSize pixelSize;      // of the encoded image
        qint64 byteCount = 0; // of the encoded image
        qint64 tokens = 0;    // image tokens of the whole shot
        bool operator==(const Saved&) const = default;
    };

    // One saved shot, for undoing it.
    struct ShotRecord {
        QString directory;                      // the session folder
        QList<qint64> indices;                  // every image, overviews included, in saving order
        std::optional<quint64> clipboardChange; // the clipboard write of the shot, if copied
        bool operator==(const ShotRecord&) const = default;
    };

    // Why a shot failed: the line for the log and the sentence for the user.
    struct Failure {
        QString logText;
        QString message;
        bool operator==(const Failure&) const = default;
    };

    static constexpr int historyLimit = 20;
    static constexpr double toastSeconds = 6;

    // The program passes nothing and gets the X11 backend, the shared
    // settings and the wall clock; tests pass their own.
    explicit ScreenshotService(std::unique_ptr<CaptureBackend> backend = {}, Preferences* prefs = nullptr,
                               Clock* clock = nullptr, QObject* parent = nullptr);
    ~ScreenshotService() override;

    std::optional<Saved> lastResult() const { return m_lastResult; }
    std::optional<QString> lastError() const { return m_lastError; }
    bool isCapturing() const { return m_isCapturing; }
    int textReads() const { return m_textReads; }

    SessionStore& sessions() { return *m_sessions; }
    CaptureBackend& backend() { return *m_backend; }
    const QList<SessionStore::Saved>& lastShot() const { return m_lastShot; }
    const QList<ShotRecord>& shotHistory() const { return m_shotHistory; }

    // Set by the application.
    std::function<void()> onScreenCaptureBlocked; // a capture refused for want of the screen permission
    std::function<void()> didFreeze;              // a shot of a given rectangle produced its areas
    void setPermissions(PermissionWatcher* permissions);
    // Whether the screen can be read now; the program's asks the X server
    // for a 1×1 image of the root window.
    void setPreflight(std::function<bool()> preflight);
    void setNoteBarMaker(std::function<std::unique_ptr<ShotNoteBar>()> maker);
    void setPageFlows(PageFlows* flows) { m_pageFlows = flows; }
    void setSecretReview(SecretReviewGate* review) { m_secretReview = review; }
    // Counts one use of a launcher item ("page", "pageNotes").
    void setLauncherUse(std::function<void(const QString&)> used) { m_launcherUse = std::move(used); }
    // Counts a saved shot in the statistics: its areas, the tokens it saved,
    // the seconds of work it is reckoned to save and the secrets it hid. The
    // program wires it to the stats store; unset, nothing is counted.
    using ShotCounter = std::function<void(qint64 areas, qint64 tokensSaved, double seconds, qint64 secrets)>;
    void setShotCounter(ShotCounter count) { m_countShot = std::move(count); }

    // The note bar, made on first use; none until the application installs a maker.
    ShotNoteBar* noteBar();

    // Requests. Each returns at once; a shot runs as continuations on the
    // main thread. `delay` is a wait in seconds before anything is frozen;
    // `noteNear` (global points) is the pinned area the shot was taken of.
    void capture(const CaptureRequest& request, double delay = 0, std::optional<QRectF> noteNear = std::nullopt);
    void capturePage(double delay);
    void startPageReview(double delay);
    // The trigger's single tap.
    void triggerTapped();
    // Stops what the user is selecting (the global Escape key).
    void cancelSelection(SelectionOverlay::CloseReason reason);

    // The steps of a shot, shared with the page flows.

    // The secret step: a capture without a scan comes back unchanged.
    QFuture<std::optional<Captured>> hideSecrets(const Captured& captured);
    // The user's covers painted on the frozen picture and the areas cut again.
    std::optional<Captured> paintCovers(const Captured& captured);
    // The findings that can be seen in what this shot saves: all of them
    // when the whole screen is saved too (several areas, or the chat
    // picture of the screen), else those meeting the one area.
    QList<SecretFinding> relevant(const QList<SecretFinding>& findings, const Captured& captured) const;
    // The scan's answer (its findings, or why the screen was not read; a
    // scan that ended without one was not read), or none when `within` ran
    // out first. The scan is never cancelled. Answers on `context`'s thread.
    static QFuture<std::optional<Captured::SecretScan>> result(const QFuture<Captured::SecretScan>& scan,
                                                               std::chrono::milliseconds within, QObject* context);
    // Why a picture was not read, for the log: "text recognition
    // unavailable", "the recognizer could not read it".
    static QString unreadText(SecretScanner::ReadFailure failure);
    // "API key×1, token×2": the count of each kind, kinds in text order.
    static QString summary(const QList<SecretFinding>& findings);
    // The kind labels of the findings meeting `touching` (all when none),
    // in reading order of their rectangles.
    static QStringList kinds(const QList<SecretFinding>& findings, const std::optional<QRectF>& touching);
    // How long the secret step waits for the scan in build and review mode;
    // tests shorten them.
    void setScanWaits(std::chrono::milliseconds build, std::chrono::milliseconds review)
    {
        m_buildWait = build;
        m_reviewWait = review;
    }
    static QString scanUnfinishedText(bool review);

    // The text of each saved area, read in the background and written into
    // its entry, hidden parts masked.
    struct TextJob {
        QImage image;        // the area as captured, without marks
        QList<QRectF> hidden; // in the image's pixels
        qint64 index = 0;
        QString directory;
    };
    void readText(const QList<TextJob>& jobs);
    // What reads the text of saved areas; none: nothing is read.
    void setTextRecognizer(std::shared_ptr<TextRecognizer> recognizer) { m_recognizer = std::move(recognizer); }
    // The design link of each saved area taken from a browser window of a
    // Figma design: the address of the tab the window showed, asked once per
    // browser process and window title, written into the entry.
    struct FigmaJob {
        ScriptableBrowser browser;
        QString windowTitle;
        qint64 index = 0;
        QString directory;
    };
    void readFigmaLinks(const QList<FigmaJob>& jobs);
    // The capture after the review's decision: painted, kept or dropped.
    std::optional<Captured> applyDecision(const Captured& checked, const QList<SecretFinding>& matter,
                                          const SecretReviewGate::Decision& decision);
    // Reports that painting failed; gives none for the caller to return.
    std::optional<Captured> failedToHide();
    // Writes the shot into the session (see ScreenshotServiceSave.cpp). Its
    // images are prepared on worker threads, all at once, and written in
    // their order as each is ready; the answer comes on the main thread
    // once the shot is saved or has failed.
    QFuture<std::expected<void, Failure>> save(const Captured& captured,
                                               std::chrono::steady_clock::time_point started, bool alongPage);
    // A whole page is saved as overlapping parts, each cut so that the
    // agent's resizing keeps nearly the page's width (see
    // ScreenshotServicePage.cpp). A part covers rows top ..< bottom.
    struct Slice {
        int top = 0;
        int bottom = 0;
        bool operator==(const Slice&) const = default;
    };
    static constexpr int sliceOverlap = 48;
    static constexpr double pageOverviewEdge = 1568;
    // The parts of a page of that pixel size: never none, rows 0 ..< height
    // in order.
    static QList<Slice> pageSlices(int width, int height, const ImageBudget& budget);
    // Writes the page (secrets already painted) as an overview and its
    // parts into the session for the next shot: `hidden` the painted
    // findings in page pixels, `scale` pixels per point, `screens` the
    // frames the capture took and `took` its seconds (negative: unknown).
    // Answers the number of parts, 0 when nothing was written; a failure
    // part-way takes the page's images back.
    std::expected<int, Failure> savePage(const QImage& page, const QList<SecretFinding>& hidden,
                                         const CaptureContext& context, double scale, int screens, double took);
    // The secret step of a whole page: recognized in tiles when it is
    // large, the findings reviewed and the chosen ones painted. None when
    // the user cancelled or painting failed (nothing is to be saved).
    struct PageSecrets {
        QImage image;
        QList<SecretFinding> hidden; // painted, in scanner order
    };
    QFuture<std::optional<PageSecrets>> hidePageSecrets(const QImage& page);
    // Sets the error the user is shown (a new non-empty one as a toast);
    // the page flows report through it too.
    void setLastError(const std::optional<QString>& error);
    // A page step the user starts from the flow's own panel (the review
    // bar's Done): capturing is set and the answer clears it; an empty
    // answer while anything is being captured.
    std::function<void()> beginPageStep();
    // Whether the chat picture of this capture shows the whole screen too.
    bool chatShowsScreen(const Captured& captured) const;
    // The area's picture with its marks drawn in, sized for the budget's fit.
    static QImage marked(const Captured::Region& region, const ImageBudget& budget);

    // --- The last shot, the chat picture and the after-shot message

    // What the island shows after a shot. The island lies above this layer:
    // the application hands the message on to its HUD.
    struct HudMessage {
        QString title;
        std::optional<QString> detail;
        QImage thumbnail; // null: none
        bool check = false;
        std::optional<QString> lead;
        bool operator==(const HudMessage&) const = default;
    };
    // Shows a message for some seconds; false when the island cannot show
    // it (no notch area, island off).
    using Hud = std::function<bool(const HudMessage& message, double seconds)>;
    void setHud(Hud hud) { m_hud = std::move(hud); }
    // The clock of the wait of chat notes; tests move it by hand.
    void setMonotonicClock(std::function<std::chrono::steady_clock::time_point()> now)
    {
        m_monotonic = std::move(now);
    }

    // The menus and panels closed before every freeze.
    MenuTracker& menus() { return *m_menus; }

    // Opens the note bar near `near` (global points) for the last area image
    // of the last shot (`first`: its first one, a page's image).
    void offerNote(const QRectF& near, bool first);
    // Moves the images of the last shot in the history to the Trash and
    // empties the clipboard when it still holds that shot.
    void deleteLastShot();
    // Shows the last saved image in the file manager.
    void revealLastInFileManager();
    // Lets the user choose one area in the overlay; nothing is saved. None
    // when cancelled, refused or failed.
    QFuture<std::optional<QRectF>> selectAreaToPin();

    // Copies the shot as one PNG for a chat. False, with lastError set and
    // the clipboard untouched, when no picture could be drawn; an error of
    // scaling or encoding is returned and nothing is copied.
    std::expected<bool, ImagePipeline::Error> copyForChat(const Captured& captured, ChatOutput chat);
    // The same for edits received from a reviewer; true when copied.
    bool copyEditsForChat(const QList<ChatPicture::Block>& blocks, const std::optional<QImage>& overview,
                          const QString& title);
    // The paste key was pressed: notes waiting for the chat picture's paste
    // replace it on the clipboard 400 ms later.
    void pasteSeen();
    // Tells the user where a saved shot went and what it costs.
    void announce(const QList<Captured::Region>& areas, qint64 tokens, bool copied);
    // Plays the shutter sound of the desktop's sound theme, when it has one.
    static void playSavedSound();

    static constexpr std::chrono::seconds chatNotesWait{600};
    static constexpr std::chrono::milliseconds pasteSwapDelay{400};
    // The long edge of the chat picture's overview: 1400 points wide.
    static double chatOverviewEdge(QSizeF screen);
    // A project folder's name as the after-shot message leads with it.
    static QString leadText(const QString& projectName);

    // "Screen capture is not allowed yet." …: the texts the shot flow shows.
    static QString notAllowedText();
    static QString blankText();
    static QString notHiddenText();

signals:
    void lastResultChanged();
    void lastErrorChanged();
    void isCapturingChanged();
    void textReadsChanged();

private:
    struct Shot {
        CaptureRequest request;
        std::optional<QRectF> noteNear;
        bool multiRegion = false;
    };

    bool canCapture();
    // The steps every capture starts with: the note bar closed, the last
    // error cleared and permission checked; true once capturing is set.
    bool beginCapture();
    // beginCapture for a page flow, after logging the request and telling
    // the launcher which action was used.
    bool beginPageFlow(const QString& request, const QString& launcherUse);
    // A page flow's completion: capturing ends unless this is gone.
    std::function<void()> capturingDone();
    void reviewStop();
    void runShot(const Shot& shot);
    void captured(const Shot& shot, const CaptureBackend::Outcome& outcome);
    void checked(const Shot& shot, const std::optional<Captured>& capture);
    // One save in progress and its steps (see ScreenshotServiceSave.cpp).
    struct SaveRun;
    void saveNext(const std::shared_ptr<SaveRun>& run);
    bool saveImage(SaveRun& run);
    void saveCounted(SaveRun& run);
    void saveFinished(SaveRun& run);
    void endShot();
    void setCapturing(bool capturing);
    void setLastResult(const std::optional<Saved>& result);
    void reportFailure(const Failure& failure);
    // A save's failures in the shot's own words.
    static Failure storeFailure(const SessionStore::Error& error);
    static Failure pipelineFailure(const ImagePipeline::Error& error);
    bool pageFlowsAvailable();
    // Writes a note given after the shot and follows it on the clipboard;
    // false when the session could not store it.
    bool noteAdded(const QString& note, const SessionStore::Saved& target);
    // The clipboard's generation while it holds the program's own last write.
    static std::optional<quint64> ownClipboard();

    struct ChatNotes {
        QString text;
        std::chrono::steady_clock::time_point until;
    };
    struct LastChat {
        Captured captured;
        ChatOutput chat = ChatOutput::textOnImage;
    };

    std::optional<Saved> m_lastResult;
    std::optional<QString> m_lastError;
    bool m_isCapturing = false;
    int m_textReads = 0;
    QPointer<PermissionWatcher> m_permissions;
    QList<ShotRecord> m_shotHistory;
    Preferences& m_prefs;
    std::unique_ptr<SessionStore> m_sessions;
    std::function<std::unique_ptr<ShotNoteBar>()> m_noteBarMaker;
    std::unique_ptr<ShotNoteBar> m_noteBar;
    QList<SessionStore::Saved> m_lastShot;
    std::unique_ptr<CaptureBackend> m_backend;
    ImagePipeline m_pipeline;
    std::function<bool()> m_preflight;
    PageFlows* m_pageFlows = nullptr;
    SecretReviewGate* m_secretReview = nullptr;
    std::shared_ptr<TextRecognizer> m_recognizer;
    std::chrono::milliseconds m_buildWait{6000};
    std::chrono::milliseconds m_reviewWait{30000};
    std::function<void(const QString&)> m_launcherUse;
    ShotCounter m_countShot;
    std::unique_ptr<MenuTracker> m_menus;
    Hud m_hud;
    std::function<std::chrono::steady_clock::time_point()> m_monotonic;
    std::optional<ChatNotes> m_chatNotes;
    std::optional<LastChat> m_lastChat;
    // The saves waiting on their images, and the threads those images are
    // prepared on (made with the first save).
    QList<std::shared_ptr<SaveRun>> m_saves;
    std::unique_ptr<QThreadPool> m_saveWorkers;
};

} // namespace tolvan
