#pragma once

#include "platform/WindowStates.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

class PanelShapes;
class PinnedView;

// The pinned area on screen: a frame around one rectangle that every
// trigger then shoots without the overlay. It floats above other windows on
// every workspace, has no taskbar entry, never takes the focus and is left
// out of the program's own captures. The user moves the area by its label,
// resizes it by its edges and corners and unpins it with its close button.
//
// No timer runs while it shows: the pointer reaches the frame only on its
// grips through an input shape set at every refresh, and it follows the
// screens through their change signals. Main thread only.
class PinnedFrame : public QObject {
    Q_OBJECT

public:
    // The input shapes and window-manager states of its window (the
    // program hands the platform's).
    PinnedFrame(PanelShapes& shapes, std::shared_ptr<WindowStates> states, QObject* parent = nullptr);
    ~PinnedFrame() override;

    // The pinned area in global points; none while nothing is pinned.
    const std::optional<QRectF>& rect() const { return m_rect; }

    // Shows the frame around `area` (global points) and keeps it placed as
    // the screens change. An area whose centre is on no screen shows no
    // window until a screen holds it again.
    void show(const QRectF& area);
    // Removes the frame and stops following the screens.
    void hide();

    // Called with the area after the user moved or resized it (on release).
    std::function<void(const QRectF&)> onChange;
    // Called when the user clicks the close button.
    std::function<void()> onUnpin;
    // The label for a size in pixels; unset, "W×H".
    std::function<QString(QSize)> badgeText;

    // The frame's window while it is shown.
    PinnedView* view() const { return m_view.get(); }

    // Sets the area while the user drags; an area whose centre would be on
    // no screen (a gap between screens) is not taken, so the window, and
    // with it the drag and its release, stay.
    void dragTo(const QRectF& area);

private:
    void refresh();
    void tearDown();
    void watchScreens();
    void unwatchScreens();

    PanelShapes& m_shapes;
    std::shared_ptr<WindowStates> m_states;
    std::optional<QRectF> m_rect;
    std::unique_ptr<PinnedView> m_view;
    quint64 m_windowNumber = 0;
    QList<QMetaObject::Connection> m_screenWatch;
};

} // namespace tolvan
