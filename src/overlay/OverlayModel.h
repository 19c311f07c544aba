#pragma once

#include "capture/SelectionOverlay.h"
#include "capture/ElementChainSource.h"
#include "overlay/OverlayEdit.h"
#include "overlay/OverlayEffects.h"
#include "overlay/OverlayPrices.h"
#include "overlay/OverlayUndo.h"
#include "capture/WindowSnap.h"
#include "session/AreaMark.h"
#include "session/ElementInfo.h"
#include "session/ImageBudget.h"
#include "session/MarkTool.h"
#include "session/TextTokens.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QtCore/qnamespace.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvan {

class MarkKind;
class Preferences;
struct DrawnShape;

// What the overlay takes from the settings, read once when it opens.
struct OverlayOptions {
    // A click on an empty overlay takes the window under it (Alt swaps this
    // with the whole screen).
    bool clickTakesWindow = true;
    // The recognised screen text inside an area counts towards its tokens:
    // off in review mode, for shots going to a chat and without text from
    // images.
    bool countsScreenText = true;
    // Review mode: chips and totals show sizes and area counts only.
    bool review = false;
    // Shots go to a chat: no session.md text is priced.
    bool sendsToChat = false;

    // The session.md texts of the images count: not in review mode and not
    // for a chat.
    bool pricesLines() const { return !review && !sendsToChat; }

    static OverlayOptions of(const Preferences& preferences);
};

// The accessibility element highlighted for a tool that takes elements (the
// box), as the element probe found it.
struct ElementHover {
    int region = 0;    // the area the pointer is in
    QRectF frame;      // top-left global points
    ElementInfo element;
};

// The mark or cover that follows the pointer while a tool drags, view points.
struct ShapePreview {
    MarkTool tool = MarkTool::box;
    std::optional<AreaMark> mark;
    std::optional<QRectF> cover;
};

// The selection overlay's state and rules, apart from any window: the
// areas with their marks, covers and notes, the active area, the tool, undo,
// the keys and the press–drag–release machine of the left button. Fed plain
// values (view points with the origin at the screen's top-left corner and y
// growing downward, modifier flags, click counts, monotonic time), it answers
// every input with OverlayEffects. The widget forwards its events here and
// paints what the getters describe; the controller handles the finish. What
// a tool makes, and how, its kind of mark (MarkKind) says.
//
// Marks and covers are stored relative to their area's top-left corner, so
// an area carries them when it moves. Every change to areas, marks or covers
// keeps a snapshot for undo first.
class OverlayModel {
public:
    using Time = std::chrono::steady_clock::time_point;

    // One press of the left button while it is down.
    struct PressedMark {
        int region = 0;
        int mark = 0;
        QPointF spot; // the mark's tip at the press, or its badge without one
    };

    OverlayModel(const QRectF& bounds, double pixelScale, const ImageBudget& budget, bool multiRegion,
                 const OverlayOptions& options = {});

    // ---- What the surroundings tell the model.

    // The screen's top-left corner in top-left global points.
    void setGlobalOrigin(QPointF origin);
    QPointF globalOrigin() const { return m_globalOrigin; }
    // The windows on screen, front to back, read once per overlay.
    void setWindows(const QList<WindowSnap::Window>& windows);
    // The frozen screen in pixels (pixelScale per view point): where the
    // picture an image viewer shows is looked for.
    void setFrozen(const QImage& frozen) { m_frozen = frozen; }
    // The recognised words of the frozen screen, when they arrive.
    void setFrameWords(const QList<TextTokens::FrameWord>& words);
    // Where the tool strip is laid out; none while it is not shown.
    void setToolStripRect(const std::optional<QRectF>& rect);
    // The chip of each area by index (an empty rect: no chip).
    void setChipRects(const QList<QRectF>& rects);
    // The element under the pointer found for the box tool; none clears it.
    void setElementHover(const std::optional<ElementHover>& hover);
    // The frames of the controls over the view (the note card, the hint
    // pill) while they show: hovering them edits nothing.
    void setControls(const QList<QRectF>& frames);
    // Where the capture context of an area (the application and window under
    // it, for the session.md text it will carry) comes from; without one
    // there is none.
    using ContextLookup = std::function<std::optional<CaptureContext>(const QRectF& viewRect)>;
    void setContextLookup(ContextLookup lookup);
    // An element probe is there: the box tool highlights elements.
    void setSmartBox(bool on);
    bool smartBoxOn() const { return m_smartBox; }

    // ---- Pointer.

    // Left button down; clicks is the click count (2 on a double click).
    OverlayEffects press(QPointF point, Qt::KeyboardModifiers modifiers, int clicks = 1);
    // The pointer moved with the left button down.
    OverlayEffects drag(QPointF point, Qt::KeyboardModifiers modifiers);
    // Left button up.
    OverlayEffects release(QPointF point, Qt::KeyboardModifiers modifiers);
    // Right button down: closes an empty overlay, nothing else.
    OverlayEffects rightPress();
    // The pointer moved with no button down; no activity.
    OverlayEffects pointerMoved(QPointF point, Qt::KeyboardModifiers modifiers);
    // The pointer left the view.
    OverlayEffects pointerLeft();
    // Alt swaps what a click takes, so the highlighted window follows it.
    OverlayEffects modifiersChanged(Qt::KeyboardModifiers modifiers);
    // The highlight and the pointer shape for what lies under the pointer
    // while no button is down (part of pointerMoved).
    OverlayEffects updateEditHover(QPointF point);
    // The element probe's answer for a view point: the highlighted element
    // while the box tool is on and the point lies in an area. A chain for
    // the same element keeps the member the wheel chose.
    OverlayEffects probeFinished(const std::optional<ElementChain>& chain, QPointF point);
    // The wheel over a highlighted element: `delta` in wheel notches, or in
    // pixels when `precise`; each 14 pixels or one notch steps one member
    // out (positive) or in. Unused without a highlighted element.
    OverlayEffects scroll(double delta, bool precise);

    // ---- Keys.

    // A key press (Qt key code and modifiers) at a monotonic time. Handles
    // Return/Enter, Tab, Ctrl+Backspace, Escape, and Ctrl alone with Z or a
    // tool's digit; effects.used is false for keys that go on.
    OverlayEffects key(int key, Qt::KeyboardModifiers modifiers, Time now);
    // Ctrl+1, Ctrl+2 … as tool index 0, 1 …; unused while the tool strip is
    // hidden and for an index beyond the tools.
    OverlayEffects chooseToolByKey(int index, Time now);
    // Ctrl+Z; unused (false) in single-area mode, with nothing to undo, when
    // the undo would drop a typed note, or while the button is down.
    OverlayEffects undoLastMark();

    // ---- Tools, areas and notes.

    // A sticky tool stays after a mark; the point tool is never sticky.
    OverlayEffects chooseTool(MarkTool tool, bool sticky);
    // Makes the area active and reports it.
    OverlayEffects choose(int index);
    // Removes the active area; the one that takes its place becomes active.
    OverlayEffects deleteActive();
    // The user typed the active area's note (the note editor sends every change).
    OverlayEffects noteEdited(const QString& text);
    // Sets an area's note from outside.
    OverlayEffects replaceNote(int index, const QString& note);
    // A spoken chunk for an area: the area's note becomes the note it had
    // before speech, then the chunks in number order joined by single spaces.
    OverlayEffects applyDictation(const QString& text, int chunk, const std::optional<QUuid>& area);

    // ---- What the view paints and the controller reads.

    QRectF bounds() const { return m_bounds; }
    double pixelScale() const { return m_pixelScale; }
    bool isMultiRegion() const { return m_multiRegion; }
    const QList<SelectedRegion>& regions() const { return m_regions; }
    // Index of the active area, the one whose note card shows.
    std::optional<int> active() const { return m_active; }
    // The active area's id; none while the left button is down.
    std::optional<QUuid> activeRegionID() const;
    bool noteCardShown() const { return m_noteCardShown; }
    MarkTool tool() const { return m_tool; }
    bool toolIsSticky() const { return m_toolIsSticky; }
    // The strip rect given by the layout, when the strip shows (multi-area
    // mode with the note card of an area shown).
    std::optional<QRectF> toolStripRect() const;
    qsizetype undoDepth() const { return m_undo.size(); }
    // Characters at the end of the active note still being recognised.
    int pendingLength() const { return m_pendingLength; }

    // The left button is down / the press has become a drag.
    bool isPressed() const { return m_press.has_value(); }
    bool isDragging() const { return m_press && m_press->dragged; }
    // The left button holds a mark / an area's chip.
    bool holdsMark() const { return m_press && m_press->mark; }
    bool holdsChip() const { return m_press && m_press->label; }
    std::optional<QPointF> lastPointer() const { return m_lastPointer; }
    // The window under the pointer that a click would take.
    std::optional<QRectF> hoverWindow() const { return m_hoverWindow; }
    // The rubber band of a new area while it is dragged.
    std::optional<QRectF> areaDragRect() const;
    // The rect between press and pointer whenever the button is down.
    std::optional<QRectF> dragRect() const;
    // The rect punched out of the darkening besides the areas: the rubber
    // band, else the highlighted window while the button is up.
    std::optional<QRectF> pendingRect() const;
    // The live outline of a drawing tool's drag.
    std::optional<ShapePreview> shapePreview() const;
    // The highlighted element clipped to its area, while the tool takes
    // elements (the box).
    std::optional<std::pair<QRectF, ElementInfo>> hoverRect() const;

    // The editable thing under a view point (OverlayEditing::editHit).
    std::optional<OverlayEdit> editHit(QPointF point) const;
    // The edit the left button holds.
    std::optional<OverlayEdit> pressedEdit() const;
    // What is drawn with handles as editable: the pressed edit's target,
    // else the one under the pointer; none while a mark or shape is pressed.
    std::optional<std::pair<int, EditTarget>> highlightedEdit() const;
    // The element chain the box tool shows and the member chosen in it.
    std::optional<std::pair<ElementChain, int>> hoverChain() const;

    // The visible rect of the window under a view point, as a click takes
    // it; none without a window or when less than 8 × 8 of it shows.
    std::optional<QRectF> windowRect(QPointF point) const;
    // The picture inside a large floating window (an image viewer's full
    // view) around a view point, in view points; the last answer is kept so
    // that pointer moves over the same window repeat no analysis.
    std::optional<QRectF> viewerPicture(const QRectF& window, QPointF point) const;

    // The areas as they stand with their text-token estimates filled: what
    // every close that keeps areas hands back.
    QList<SelectedRegion> regionsForCommit() const;
    // Estimated tokens of the recognised screen text inside a view rect.
    qint64 textTokens(const QRectF& rect) const;

    // ---- Sizes and token prices (chips, the badge, the totals).

    const OverlayOptions& options() const { return m_options; }
    OverlayPrices::Inputs priceInputs() const;
    // The context of an area, looked up again only once its centre moved 24
    // or more since the last lookup.
    std::optional<CaptureContext> context(int index) const;
    // One area's price; numbered only when there are several areas.
    OverlayPrices::Price price(int index) const;
    // All areas and the overview picture.
    OverlayPrices::AreasLines areasLines() const;
    // The chip of an area: its pixel size, and for the active area outside
    // review mode its tokens.
    OverlayPrices::ChipTexts chipTexts(int index) const;
    // The chip of an area is hidden while the area is being dragged out.
    bool chipHidden(int index) const;
    // The rect the size badge shows: the rubber band of a new area, or with
    // the button up the window under the pointer; its text.
    std::optional<QRectF> badgeRect() const;
    QString badgeText(const QRectF& rect) const;

private:
    struct MovingArea {
        int index = 0;
        QRectF from;
        bool undoPushed = false;
    };
    struct Press {
        QPointF start;
        QPointF current;
        bool dragged = false; // went the drag distance away at some point
        std::optional<int> region;
        std::optional<int> label;
        std::optional<int> shape;
        std::optional<PressedMark> mark;
        std::optional<MovingArea> moving;
        QList<QPointF> pen; // view points
        OverlayUndo::Snapshot before; // the areas at a badge press
        const MarkKind* kind = nullptr; // the tool's kind at the press: what a click makes
        std::optional<OverlayEdit> edit;
        bool editUndoPushed = false;
    };
    struct HoverChain {
        int region = 0;
        ElementChain chain;
        int index = 0;
    };
    struct AreaDictation {
        QString base;
        QMap<int, QString> chunks;
    };

    bool validRegion(int index) const { return index >= 0 && index < m_regions.size(); }
    void pushUndo();
    void activate(int index, OverlayEffects& effects);
    void chooseInto(int index, OverlayEffects& effects);
    void newArea(const QRectF& rect, OverlayEffects& effects);
    void finishShape(int region, const Press& press, QPointF end, bool square, OverlayEffects& effects);
    void takeElement(const QRectF& rect, const ElementInfo& element, int region, OverlayEffects& effects);
    void placeMark(int region, QPointF point, const MarkKind* kind, OverlayEffects& effects);
    void add(int region, const DrawnShape& drawn, const MarkKind& kind, OverlayEffects& effects);
    std::optional<int> coverIndex(int region, QPointF point) const;
    void afterTool(); // back to the point tool unless sticky
    void refreshWindowHover(OverlayEffects& effects);
    void stepEdit(const OverlayEdit& edit, QPointF start, QPointF point, bool square, OverlayEffects& effects);
    void finishEdit(const OverlayEdit& edit, bool dragged, QPointF start, OverlayEffects& effects);
    bool overControl(QPointF point) const;
    void clearElementHover(OverlayEffects& effects);
    void elementHoverAfterMove(QPointF point, OverlayEffects& effects);
    void clickTakes(QPointF point, Qt::KeyboardModifiers modifiers, OverlayEffects& effects);
    QPointF clamped(QPointF point) const;
    std::optional<ShapePreview> previewOf(const Press& press) const;
    QRectF full() const { return m_bounds; }

    QRectF m_bounds;
    double m_pixelScale = 1;
    ImageBudget m_budget;
    bool m_multiRegion = true;
    OverlayOptions m_options;

    QList<SelectedRegion> m_regions;
    std::optional<int> m_active;
    bool m_noteCardShown = false;
    MarkTool m_tool = MarkTool::point;
    bool m_toolIsSticky = false;
    std::optional<std::pair<MarkTool, Time>> m_lastToolKey;
    OverlayUndo m_undo;

    std::optional<Press> m_press;
    Qt::KeyboardModifiers m_modifiers;
    std::optional<QPointF> m_lastPointer;
    QPointF m_globalOrigin;
    QList<WindowSnap::Window> m_windows;
    QImage m_frozen;
    struct ViewerCache {
        QRectF window;
        std::optional<QRectF> picture;
    };
    mutable std::optional<ViewerCache> m_viewerCache;
    mutable std::optional<QPointF> m_viewerMissAt;
    std::optional<QRectF> m_hoverWindow;
    std::optional<QRectF> m_toolStrip;
    QList<QRectF> m_chips;
    std::optional<ElementHover> m_elementHover;
    std::optional<HoverChain> m_hoverChain;
    double m_scrollStep = 0;
    bool m_smartBox = false;
    QList<QRectF> m_controls;
    std::optional<std::pair<int, EditTarget>> m_hoverEdit;
    bool m_editCursorShown = false;

    std::optional<QList<TextTokens::FrameWord>> m_frameWords;
    QDateTime m_openedAt;
    ContextLookup m_contextLookup;
    mutable QHash<QUuid, std::pair<QRectF, std::optional<CaptureContext>>> m_contexts;
    QHash<QUuid, AreaDictation> m_dictations;
    int m_pendingLength = 0;
};

} // namespace tolvan
