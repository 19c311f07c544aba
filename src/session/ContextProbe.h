#pragma once

#include "platform/ScriptableBrowser.h"
#include "session/CaptureContext.h"

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvan {
class DesktopApps;
class WindowList;
} // namespace tolvan

// The capture context of an area: which application's window lies under it,
// read from the window list each time (nothing about windows is kept).
// Nothing here fails or logs: a piece the desktop does not give is absent,
// and without a window system every optional field is. Main thread only.
namespace tolvan::ContextProbe {

// What the probe reads: the desktop's windows, its installed applications,
// and the process id that counts as this program (its own windows, overlay
// and toasts included, are never the answer). Without a window list nothing
// is found; without the applications neither a window nor a browser is.
struct Sources {
    WindowList* windows = nullptr;
    const DesktopApps* apps = nullptr;
    qint64 ownPid = 0;

    // The window list and application index handed to useDesktop(), and
    // this process; neither of them before.
    static Sources desktop();
};

// Hands in the desktop the probes read when given no sources of their own:
// the program passes the platform's window list and application index once,
// at start-up, before any capture; tests that probe the desktop pass theirs.
// Both must outlive every probe. Main thread.
void useDesktop(WindowList& windows, const DesktopApps& apps);

// A window found under a point.
struct Window {
    std::optional<QString> app;
    std::optional<QString> title;
    std::optional<QString> bundleID;
    std::optional<qint32> pid;
    bool operator==(const Window&) const = default;
};

// The context of a rectangle in global coordinates (the points Qt uses):
// the window under its centre, else the frontmost application; `scale` is
// recorded as given.
CaptureContext context(const QRectF& globalRect, double scale, const Sources& sources = Sources::desktop());

// The context as review mode may store it: the title stays only for the
// browsers below or when `keepTitles` is set, and then with the home
// folder written "~" (see PathText::replaced for where a path ends).
CaptureContext forReview(const CaptureContext& context, bool keepTitles);
// The same with the two home folders given: first `home` (the one the
// program uses), then `accountHome` (the account's, from the user database).
CaptureContext forReview(const CaptureContext& context, bool keepTitles, const QString& home,
                         const QString& accountHome);

// The scriptable browser of a context whose title mentions "figma" in any
// letter case, named after its entry among the applications; none
// otherwise, and for browsers that cannot be scripted.
std::optional<ScriptableBrowser> figmaBrowser(const CaptureContext& context, const Sources& sources = Sources::desktop());

// The topmost window of another application that contains the point: an
// ordinary window with a process id and bounds that is not fully
// transparent; the left and top edges belong to a window, the right and
// bottom ones do not.
std::optional<Window> window(QPointF at, const Sources& sources = Sources::desktop());

// The title of the window of that process that has the focus, else of its
// topmost window; none when it has none or there is no window system.
std::optional<QString> focusedWindowTitle(qint32 pid, const Sources& sources = Sources::desktop());

// The application of the window that has the focus (scale 2); every
// optional field absent when there is none or it is this program.
CaptureContext frontmost(const Sources& sources = Sources::desktop());

// The ids of the web browsers whose window titles may travel with review
// edits; compared exactly, case-sensitive.
const QSet<QString>& browsers();

} // namespace tolvan::ContextProbe
