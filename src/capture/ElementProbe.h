#pragma once

#include "capture/ElementChainSource.h"
#include "capture/WindowSnap.h"
#include "platform/AccessibilityTree.h"
#include "session/ElementInfo.h"

#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvan {
class DesktopApps;
}

// The user-interface elements of other applications under a point, read
// from their accessibility trees, so that the overlay's box tool can offer
// the element under the pointer as a ready-made box that carries its role,
// name and id. Points and frames are Qt global points.
namespace tolvan::ElementProbe {

// Elements with these roles never enter a chain; a window or an
// application also ends the walk.
const QSet<QString>& skipped();
// The innermost element with one of these roles (or an id or a name)
// is highlighted first.
const QSet<QString>& controls();
// The walk looks at no more elements than this.
inline constexpr int maxElements = 10;
// Frames narrower or lower than this are left out.
inline constexpr double minimumSide = 6;

// The role an AT-SPI role name stands for, in the AX vocabulary the saved
// shots use ("push button" → "AXButton"); the states matter for text and
// combo boxes only (needsStates).
QString axRole(const QString& role, const AccessibilityTree::States& states = {});
bool needsStates(const QString& role);
// "AXPopUpButton" → "pop up button".
QString words(const QString& axRole);
// The element's description as a saved shot carries it.
ElementInfo info(const AccessibilityTree::Texts& texts, const QString& axRole);

// The process whose ordinary window lies under a point: the front window
// that is not this program's decides; nothing over the desktop or a panel.
std::optional<qint32> owner(QPointF global, const WindowSnap::Desktop& desktop);

// The elements under a point, innermost first, with the one to highlight
// first; none where no other application's element answers. Runs the whole
// walk in one visit of the tree; ends at the first call that timed out,
// keeping what it has.
std::optional<ElementChain> chain(QPointF global, AccessibilityTree& tree, const WindowSnap::Desktop& desktop);

// The overlay's chain source over a tree and the desktop read when the
// overlay opened.
std::shared_ptr<ElementChainSource> source(std::shared_ptr<AccessibilityTree> tree, WindowSnap::Desktop desktop);

// An application that became active.
struct App {
    qint32 pid = 0;
    QStringList ids;  // its desktop entry id, window class and instance
    QString name;     // for the log; may be empty
};

// The application of a window, its ids taken from its desktop entry and
// WM_CLASS.
App appOf(const WindowList::Window& window, const DesktopApps& apps);

// Chromium-family browsers and Electron applications show their pages'
// elements only when started with --force-renderer-accessibility (Linux
// has no per-application switch, and the desktop-wide one is the user's).
// prepare() notes such an application once per process and, when its tree
// holds no page, says in the log how to start it. Main thread; the tree is
// read on its own thread (the log line comes from there).
class Preparer {
public:
    // `exeDir` gives the folder of a process's executable (none when it
    // cannot be read); by default /proc/<pid>/exe.
    using ExeDir = std::function<std::optional<QString>(qint32 pid)>;
    explicit Preparer(std::shared_ptr<AccessibilityTree> tree, qint32 ownPid, ExeDir exeDir = {});
    ~Preparer();

    // Whether the application is a Chromium-family browser or an Electron app.
    bool qualifies(const App& app) const;
    void prepare(const App& app, bool trusted);
    const QSet<qint32>& prepared() const { return m_prepared; }
    // Waits until the checks started so far are done (tests).
    void settle();

private:
    struct Checks;
    std::shared_ptr<AccessibilityTree> m_tree;
    qint32 m_ownPid = 0;
    ExeDir m_exeDir;
    QSet<qint32> m_prepared;
    std::unique_ptr<Checks> m_checks;
};

// Whether the application's tree holds a web document.
bool hasPage(AccessibilityTree& tree, qint32 pid);

} // namespace tolvan::ElementProbe
