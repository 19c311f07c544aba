#pragma once

#include "capture/WindowSnap.h"
#include "platform/AccessibilityTree.h"

#include <QFuture>
#include <QList>
#include <QRectF>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tolvan {

class DesktopApps;
class WindowList;

// A scroll area of another application that says, through accessibility,
// how far it is scrolled. Copies share one state (element and frame).
// Main thread; the accessibility calls run on the tree's own thread
// (AccessibilityTree::visit) with a 500 ms time-out each, so the main
// thread never waits: find() and read() answer futures whose
// continuations the caller attaches with QtFuture / .then(this, ...).
class AXScroller {
public:
    struct BarReading {
        double value = 0;
        double proportion = 0;
        bool operator==(const BarReading&) const = default;
    };

    // A readable scroll area under `area` (Qt global coordinates), or none.
    // Over the desktop's tree and `windows` now; applications are named
    // after their entries in `apps`.
    static QFuture<std::optional<AXScroller>> find(QRectF area, WindowList& windows, DesktopApps& apps);
    static QFuture<std::optional<AXScroller>> find(QRectF area, std::shared_ptr<AccessibilityTree> tree,
                                                   WindowSnap::Desktop desktop, DesktopApps& apps);
    // The scroll offset in Qt logical pixels ("points"), or none; refreshes frame().
    QFuture<std::optional<double>> read();
    // Takes over another scroller's element and frame (a new find over the
    // old frame in the same process).
    void adopt(const AXScroller& other);
    qint32 pid() const;
    QString kind() const; // "<app name> · AXScrollArea", "an app" without a name
    QRectF frame() const; // as last read, Qt global coordinates

    // The search looks at no more elements than this.
    static constexpr int maxElements = 30;
    // Every call into the other application gives up after this.
    static constexpr std::chrono::milliseconds timeout{500};

private:
    struct State;
    explicit AXScroller(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace tolvan
