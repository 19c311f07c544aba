#pragma once

#include "platform/ScriptableBrowser.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

class PageGrabber;
class PointerControl;

// Turns one screen area showing the top of a long page into one tall image
// of the whole page: the content under the area is scrolled step by step,
// the same rectangle is grabbed after every step and PageStitcher joins the
// frames. A page in a scriptable browser is measured and scrolled by
// script, its fixed and sticky elements hidden after the first frame and
// the page put back afterwards; every other app, and a browser that cannot
// be scripted, is scrolled with synthetic wheel events.
//
// run() writes the sequence straight on a worker thread: it sleeps on the
// monotonic clock, blocks on grabs and waits for the browser's answers,
// while the main thread hosts the progress display and the question about
// the browser. Made, run once and dropped on the main thread; destroying a
// running capture ends it at its next wait, without another wheel event.
class PageCapture {
public:
    // Why the frame loop stopped; written "end", "limit", "changed",
    // "stopped" in log lines.
    enum class Ending { end, limit, changed, stopped };
    // Which way made the image: "browser", "wheel".
    enum class Way { browser, wheel };
    static QString toString(Ending ending);
    static QString toString(Way way);

    struct Result {
        QImage image; // the whole page, device pixels
        Ending ending = Ending::end;
        int frames = 0;
        Way way = Way::wheel;
    };

    struct Error {
        enum class Kind {
            cancelled,  // the user declined to go on after the browser question
            noDisplay,  // the area could not be read at all
            grabFailed, // a grab of the wheel way failed
        };
        Kind kind = Kind::grabFailed;
        QString detail;
        QString caseName() const;
        // One sentence for the user.
        QString message() const;
    };
    using Outcome = std::expected<Result, Error>;

    // What a capture shows while it runs. Made, changed and closed on the
    // main thread.
    class Progress {
    public:
        virtual ~Progress();
        virtual void update(int frames) = 0;
        // Hidden while the browser question is open.
        virtual void setShown(bool shown) = 0;
        // Where the pointer waits (global points); none: beside the area.
        virtual std::optional<QPointF> parkSpot() const = 0;
        virtual void close() = 0;
    };

    // The engine's waits; tests shorten them.
    struct Waits {
        std::chrono::milliseconds activation{150};
        std::chrono::milliseconds firstSettle{60};
        std::chrono::milliseconds settlePoll{80};
        std::chrono::milliseconds settleFor{600};
        std::chrono::milliseconds movePoll{70};
        std::chrono::milliseconds moveFor{1000};
        // How long after a step the page may take to show it once something
        // else on the screen has changed (a scroll bar's thumb moves at once,
        // the content is repainted later).
        std::chrono::milliseconds shownFor{2000};
        std::chrono::milliseconds placedSettle{120};
    };

    // What the engine works through; PageService gives the desktop's.
    struct Parts {
        std::shared_ptr<PageGrabber> grabber;
        std::shared_ptr<PointerControl> pointer;
        // Runs a script in the browser's front tab. Main thread.
        std::function<QFuture<ScriptableBrowser::Answer>(const QString& script)> script;
        // Brings the browser's window to the front. Main thread.
        std::function<void()> activate;
        // Makes the progress display; `onStop` is the user's Stop. Main thread.
        std::function<std::unique_ptr<Progress>(std::function<void()> onStop)> progress;
        // Hides (true) and shows again (false) the program's windows that
        // meet the area, for grabs of the desktop as shown. Main thread.
        std::function<void(bool hide)> ownWindows;
        // The program's top-level windows, never taken for the page's.
        QSet<quint64> own;
        Waits waits;
    };

    // `rect` the area and `screen` its screen, global points; `scale`
    // device pixels per point; `browser` the scriptable browser under the
    // area, if any.
    PageCapture(const QRectF& rect, const QRectF& screen, double scale, std::optional<ScriptableBrowser> browser,
                Parts parts);
    ~PageCapture();
    PageCapture(const PageCapture&) = delete;
    PageCapture& operator=(const PageCapture&) = delete;

    // The capture serves edits along a page (the progress subtitle).
    bool alongPage = false;
    // The window title of the area (the browser's front tab is matched by it).
    std::optional<QString> windowTitle;
    // Asked on the main thread when the browser has no debugging port:
    // true goes on with the wheel, false ends with `cancelled`. Unset: wheel.
    std::function<QFuture<bool>(const ScriptableBrowser& browser, ScriptableBrowser::Hint hint)> askToContinue;

    // Starts the capture; main thread, once. Answers on the main thread.
    QFuture<Outcome> run();
    // Asks the capture to stop after the frame it is taking. Any thread.
    void requestStop();
    bool stopRequested() const;

    // --- The rules, for tests

    // Where the pointer waits beside `rect` on `screen` (global points).
    static QPointF parkPoint(const QRectF& rect, const QRectF& screen);
    // The wheel way's next step: `step` the delta posted last, `rows` the
    // device rows the content moved by it (none, or below 1: not measured),
    // `target` the points wanted per step, `height` the area's.
    static double wheelStep(double step, std::optional<int> rows, double scale, double target, double height);
    // The scroll targets of the browser way for a page `h` tall in a
    // viewport `vh` tall from the top: what it scrolls to, in order.
    static QList<int> browserTargets(double h, double vh);

    static const QString metricsScript;
    static const QString hideScript;
    static const QString restoreScript;
    static QString scrollScript(double top);

    static constexpr int frameLimit = 40;
    static constexpr int rowLimit = 30000;

    // The state the worker shares with the main thread.
    struct Run;

private:
    QRectF m_rect;
    QRectF m_screen;
    double m_scale;
    std::optional<ScriptableBrowser> m_browser;
    Parts m_parts;
    std::shared_ptr<Run> m_run;
    std::unique_ptr<QObject> m_context; // main-thread calls of the worker
    std::unique_ptr<Progress> m_progress;
    bool m_started = false;
    double m_restoreY0 = 0; // written by the worker before it ends
};

} // namespace tolvan
