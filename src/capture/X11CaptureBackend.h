#pragma once

#include "capture/CaptureBackend.h"
#include "capture/SelectionOverlay.h"
#include "secrets/OCRLine.h"
#include "session/TextTokens.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QScreen;
class QWindow;

namespace tolvan {

class DictationController;
class Preferences;
class ScreenGrabber;
class TextRecognizer;

// The capture backend of an X11 desktop: freezes the screen under the
// pointer from the root window (the program's own panels hidden for the
// moment of the grab), starts reading its text in the background, lets the
// user choose areas in the overlay (or takes the given rectangle or the whole
// screen) and cuts the areas out of the frozen picture. Main thread.
class X11CaptureBackend : public QObject, public CaptureBackend {
    Q_OBJECT

public:
    using OverlayMaker = std::function<std::unique_ptr<SelectionOverlay>()>;

    // What the backend reads the desktop with: the program hands the
    // platform's grabber and the wait for its own connection to be done.
    struct Desktop {
        std::shared_ptr<ScreenGrabber> grabber;
        // Waits until the display has handled what the program's own
        // connection sent (windows hidden there are off the screen).
        std::function<bool()> syncApplicationConnection;
        // How long without a capture the memory kept warm for a burst of
        // shots stays (see releaseIdleMemory()).
        std::chrono::milliseconds keepWarm = std::chrono::seconds(60);
    };

    // The program passes its dictation controller; tests pass their
    // settings, and may pass a grabber of their own display.
    explicit X11CaptureBackend(Desktop desktop, DictationController* dictation = nullptr,
                               Preferences* prefs = nullptr, QObject* parent = nullptr);
    ~X11CaptureBackend() override;

    // Installed by the application; without a maker an interactive capture
    // has no overlay and ends with no area.
    void setOverlayMaker(OverlayMaker maker);
    // Installed by the application; without one nothing is read.
    void setTextRecognizer(std::shared_ptr<TextRecognizer> recognizer);
    // What else goes when the program idles: installed with the overlay,
    // whose window is kept between shots.
    void setIdleRelease(std::function<void()> release);
    // What the overlay makes ready for a screen while it is frozen for an
    // interactive capture (on the main thread, beside the freeze's own
    // thread): installed with the overlay, whose window, made afresh after
    // idling, then costs its first frame less.
    void setOverlayReady(std::function<void(QScreen*)> ready);

    // Gives back what is kept warm for the next shot: the grabber's
    // shared-memory segments, the contents of other programs' windows the
    // display keeps (none is kept again until the next freeze), whatever
    // setIdleRelease() named, the text recognizer's engines, and the
    // heap's freed room (malloc_trim). Runs by itself once no capture began
    // or ended for Desktop::keepWarm; the next shot then pays the cold path.
    void releaseIdleMemory();

    QFuture<Outcome> capture(const CaptureRequest& request, bool multiRegion) override;
    SelectionOverlay* activeOverlay() const override { return m_activeOverlay.get(); }
    DictationController* dictation() const { return m_dictation; }

    // The screen's picture in device pixels, without the pointer and without
    // the windows in CaptureExclusions; logs "frozen display …".
    QFuture<std::expected<QImage, Error>> freeze(QScreen* screen);
    // Makes the memory a screen's picture lives in ready, off the main
    // thread, so that the first freeze costs what later ones do. Runs again
    // after each capture that yields areas: its picture is still held by
    // the save when the next freeze may come. Given back with the rest once
    // the program idles (releaseIdleMemory()).
    void prepareFreeze();

    // How long a freeze waits for the windows below a hidden panel whose
    // contents the display does not keep: until what the panel covered has
    // changed and then held still for `still`, at most `limit` in all.
    struct RepaintWait {
        std::chrono::milliseconds still{60};
        std::chrono::milliseconds limit{400};
    };
    struct Repainted {
        int awaited = 0;       // areas waited for
        QList<QRect> settled; // of those, the ones that changed and held still
    };
    // Waits, grabbing with `grabber`, until each covered area (device
    // pixels, with what it showed while the panel stood there) shows what
    // the windows below repainted; an area the display shows at once (the
    // desktop's background, windows whose contents it keeps) costs no wait.
    // Any thread.
    static Repainted awaitRepaint(ScreenGrabber& grabber, const QList<std::pair<QRect, QImage>>& covered,
                                  RepaintWait wait);

    // The screen under the pointer, else the primary one, else the first.
    static QScreen* screenUnderCursor();

    // The areas cut out of the frozen picture of a screen of `screenGeometry`
    // (global points): each rectangle converted to pixels and cropped; an
    // area whose crop is empty is left out. Logs one "area …" line per area.
    static QList<Captured::Region> cut(const QList<SelectedRegion>& areas, const QImage& frozen,
                                       const QRectF& screenGeometry);

    // The words of recognized lines: runs of non-space characters, each
    // with its box (the line's rectangle when it has none) and row.
    static QList<TextTokens::FrameWord> frameWords(const QList<OCRLine>& lines);

private:
    // The panels hidden for a freeze, and what each showed of the frozen
    // area (device pixels) just before it went, where the windows below
    // must repaint it.
    struct Hidden {
        QList<QPointer<QWindow>> windows;
        QSet<quint64> ids;
        // The windows at the top of the display's tree that held them: a
        // window manager's frame goes a moment after its window.
        QSet<quint64> tops;
        QList<std::pair<QRect, QImage>> covered;
    };
    Hidden hideExcluded(const QRect& device);
    static void showAgain(const QList<QPointer<QWindow>>& windows);
    // Has the display keep what lies below the panel `window` (a window id
    // of CaptureExclusions), added now and, where it can be, not yet
    // mapped: a freeze then hides it without waiting for the windows below.
    // Only between a freeze and the next idle release.
    void keepBelowPanel(quint64 window);

    DictationController* m_dictation;
    Preferences* m_prefs;
    std::shared_ptr<ScreenGrabber> m_grabber;
    std::function<bool()> m_syncApplicationConnection;
    // From a freeze until the program idles: the windows below the panels
    // are kept meanwhile.
    bool m_warm = false;
    OverlayMaker m_overlayMaker;
    std::shared_ptr<TextRecognizer> m_recognizer;
    std::unique_ptr<SelectionOverlay> m_activeOverlay;
    // The last overlay, kept until the event loop has unwound its run: the
    // run may finish from inside one of its own calls.
    std::unique_ptr<SelectionOverlay> m_finishedOverlay;
    std::function<void()> m_idleRelease;
    std::function<void(QScreen*)> m_overlayReady;
    QTimer m_idle;
    // The screen is read on a thread of its own: on the global pool the
    // grab would queue behind the last shot's reading and scaling, and the
    // overlay with it.
    QThreadPool m_grabs;
    // The memory of a freeze made ready beside it, while the grabs' thread
    // hides the panels and waits for what they covered.
    QThreadPool m_memory;
};

} // namespace tolvan
