#pragma once

#include "capture/SelectionOverlay.h"
#include "overlay/OverlayDesktop.h"
#include "overlay/OverlayPanel.h"
#include "speech/OverlayVoice.h"
#include "overlay/SelectionView.h"
#include "platform/ScreenFacts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <optional>

namespace tolvan {

class Preferences;

// The time limits and delays of one overlay; tests shorten them.
struct OverlayTimings {
    // The overlay closes with its areas this long after it appeared, however
    // busy the user is.
    std::chrono::milliseconds lifetime{600'000};
    // … and after this long without a key, press, drag step, release, spoken
    // phrase or trigger tap. Pointer moves do not count.
    std::chrono::milliseconds inactivity{120'000};
    // The drawn layer fades in over this; the picture shows at once.
    std::chrono::milliseconds fade{120};
    // How long grabs held by another client are tried again.
    std::chrono::milliseconds grabPatience{1'000};
};

// Puts the selection overlay on one screen over its frozen picture, waits
// until the user is done and hands back the chosen areas: owns the window,
// routes the overlay's Ctrl shortcuts, runs the two time limits, wires
// spoken notes into the areas, decides what each way of closing returns and
// logs the start and the end. One per interactive capture; main thread.
class SelectionOverlayController : public QObject, public SelectionOverlay {
    Q_OBJECT

public:
    // Without `voice` the overlay runs without dictation; without `prefs`
    // the program's settings are read.
    explicit SelectionOverlayController(OverlayDesktop desktop, OverlayVoice* voice = nullptr,
                                        Preferences* prefs = nullptr, OverlayTimings timings = {},
                                        QObject* parent = nullptr);
    ~SelectionOverlayController() override;

    QFuture<QList<SelectedRegion>> run(QScreen* screen, const QImage& frozen, const ImageBudget& budget,
                                       bool multiRegion, DictationController* dictation,
                                       std::optional<QFuture<QList<TextTokens::FrameWord>>> words) override;
    void cancel(CloseReason reason) override;
    void toggleMicrophone() override;

    // The window and its view while the overlay is open; none after.
    OverlayPanel* panel() const { return m_panel; }
    SelectionView* view() const { return m_view; }
    // A commit waits for the last spoken phrase.
    bool isFinishing() const { return m_finishing; }

    // "selected", "committed", "escape" … as logged.
    static QString toString(CloseReason reason);
    // Deletes the window kept for the next overlay, and with it the backing
    // store of a whole screen; the next overlay makes a new one.
    static void dropKeptWindow();
    // Makes the window kept for the next overlay ready for `screen` while
    // the screen is frozen: after idling it is made afresh, and its backing
    // store of a whole screen is made and written once here, so the
    // overlay's first frame paints into memory already mapped instead of
    // faulting in every page of it. Nothing when the kept one is ready.
    static void readyWindow(QScreen* screen);

private:
    void finish(const QList<SelectedRegion>& areas, CloseReason reason);
    void close(const QList<SelectedRegion>& areas, CloseReason reason);
    void abandon(const QString& why);
    void resetInactivity();
    void wireVoice();
    void startDictation();
    void closeWindow();
    // Logs the first frame once the display has it.
    void confirmFirstFrame(QElapsedTimer sincePaint);
    // The island's outlines go to the notch HUD, which shrinks them away or
    // keeps the top one for the message that follows a shot.
    void handOffIsland(bool expectingMessage);
    QList<SelectedRegion> currentAreas() const;

    OverlayDesktop m_desktop;
    QPointer<OverlayVoice> m_voice;       // given to the overlay
    QPointer<OverlayVoice> m_dictation;   // in use by this overlay (multi-area only)
    Preferences* m_prefs;
    OverlayTimings m_timings;

    QPointer<OverlayPanel> m_panel;
    QPointer<SelectionView> m_view;
    std::optional<QString> m_tapKeyName;
    std::optional<ScreenFacts> m_screenFacts;
    bool m_micOnTap = false;
    bool m_finishing = false;
    bool m_started = false;
    bool m_pending = false; // run's future waits for close
    QPromise<QList<SelectedRegion>> m_promise;
    QTimer m_inactivityTimer;
    QTimer m_lifetimeTimer;
};

} // namespace tolvan
