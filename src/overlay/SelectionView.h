#pragma once

#include "capture/SelectionOverlay.h"
#include "core/VoiceStatus.h"
#include "island/Notch.h"
#include "overlay/HUD.h"
#include "overlay/IslandLayout.h"
#include "overlay/OverlayEffects.h"
#include "overlay/OverlayModel.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace tolvan {

class ElementChainSource;
class ElementProbeLoop;
class HUDPill;
class IslandCanvas;
class LoupeView;
class NoteCard;
class NotchShapeView;

// The overlay's one content view: it shows the frozen screen, hands every
// pointer and key event to the OverlayModel, acts on the effects (log lines,
// repaint of the dirty rect, the callbacks) and paints the drawn layer over
// the picture. The picture shows at full opacity from the first frame; only
// the drawn layer fades in.
class SelectionView : public QWidget {
    Q_OBJECT

public:
    // `frame` in points of the screen (its size); `frozen` the screen in
    // pixels, drawn 1:1 (scaled once here when its size does not match).
    SelectionView(const QSize& frame, const QImage& frozen, const ImageBudget& budget, bool multiRegion,
                  const OverlayOptions& options, QWidget* parent = nullptr);
    ~SelectionView() override;

    // ---- Callbacks of the controller; every one may be left unset.
    std::function<void(const QList<SelectedRegion>&, SelectionOverlay::CloseReason)> onFinish;
    std::function<void()> onActivity;
    std::function<void()> onSelectionBegan;
    std::function<void(const QUuid&)> onAreaChosen;
    std::function<void(const QUuid&)> onUserEdit;
    // After the first frame that shows the overlay's own layer was painted
    // (its pixels go to the display next). The fade's first frame, the
    // picture alone, looks like the screen it covers and does not count.
    std::function<void()> onFirstFrame;

    const OverlayModel& model() const { return *m_model; }
    // Backing pixels of the frozen picture per view point.
    double pixelScale() const { return m_model->pixelScale(); }

    void setGlobalOrigin(QPointF origin) { m_model->setGlobalOrigin(origin); }
    // Where the capture context of an area comes from (see OverlayModel).
    void setContextLookup(OverlayModel::ContextLookup lookup) { m_model->setContextLookup(std::move(lookup)); }
    // The windows on screen, front to back, read once per overlay.
    void setWindows(const QList<WindowSnap::Window>& windows) { m_model->setWindows(windows); }
    // Where the box tool finds elements; without one it highlights none.
    void setElementChainSource(std::shared_ptr<ElementChainSource> source);
    ElementProbeLoop* probeLoop() const { return m_probe; }
    // The recognised words of the frozen screen, when they arrive.
    void setFrameWords(const QList<TextTokens::FrameWord>& words);
    // The pointer's place when the overlay opens, so the window under it is
    // highlighted before the first move.
    void setPointer(QPointF point, Qt::KeyboardModifiers modifiers);

    // Adds the hidden loupe over the frozen picture, once; the controller
    // calls it when the settings show a loupe.
    void attachLoupe();
    LoupeView* loupe() const { return m_loupe; }

    // The drawn layer goes from transparent to opaque in `duration`.
    void fadeIn(int durationMs);
    qreal fade() const { return m_fade; }

    // ---- For the controller and the panel.
    // The area a spoken phrase goes to; none while the left button is down.
    std::optional<QUuid> activeRegionID() const { return m_model->activeRegionID(); }
    // A spoken chunk for an area (see OverlayModel::applyDictation).
    void applyDictation(const QString& text, int chunk, const std::optional<QUuid>& area);
    // The areas with their text estimates filled.
    QList<SelectedRegion> regionsForCommit() const { return m_model->regionsForCommit(); }
    // Ctrl+Z; false when undo refuses, so the key goes on.
    bool undoLastMark();
    // Ctrl+1 … as the index of the tool in the strip (0 …); false while the tool strip is hidden.
    bool chooseToolByKey(int index);

    // The dictation's status: the note's placeholder, the card's header and
    // the voice line follow it. Setting the status it has changes nothing.
    void setVoiceStatus(const VoiceStatus& status);
    // The trigger key's name, shown as a key cap where it switches the
    // microphone; empty when there is none.
    void setTapKeyName(const QString& name);
    // The note card of the active area (hidden while none is active).
    NoteCard* noteCard() const { return m_noteCard; }

    // ---- Hints and the island.
    // The island rect at the top of this screen (view points) and the
    // outline shown there before the overlay opened; none: no island here,
    // the hints go into a pill instead.
    void setNotch(const std::optional<QRectF>& notch, const std::optional<Notch::Form>& start = std::nullopt);
    std::optional<QRectF> notch() const { return m_notch; }
    // The recipient of review edits (name, label), named first in the hints.
    void setRecipient(const std::optional<std::pair<QString, QString>>& recipient);
    HUDPill* hintPill() const { return m_hintPill; }
    HUDPill* voicePill() const { return m_voicePill; }
    bool hintAtBottom() const { return m_hintAtBottom; }
    QRectF hintRect() const { return m_hintRect; }
    // The hint pill's opacity (it fades while it would cover the work).
    double hintAlpha() const;
    NotchShapeView* notchView() const { return m_notchView; }
    NotchShapeView* bottomView() const { return m_bottomView; }
    IslandCanvas* notchCanvas() const { return m_notchCanvas; }
    bool notchDown() const { return m_island.down; }
    bool notchOpen() const { return m_notchOpen; }
    const IslandLayout::Result& island() const { return m_island; }
    // The island's opacity (it fades while it covers an area).
    double islandAlpha() const;

    // Where the tool strip sits now; none while it is hidden.
    std::optional<QRectF> toolStripRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab chooses the next area instead of moving the focus.
    bool focusNextPrevChild(bool next) override;

private:
    void apply(const OverlayEffects& effects);
    void layoutPills();
    void layoutChips();
    // Shows, fills and places the note card for the active area. The card's
    // rect reaches the model as a control in layoutTexts(), which every
    // caller runs next.
    void syncNoteCard();
    // An area is active and its note card is to be shown.
    bool noteCardWanted() const;
    void styleNoteField();
    void showPending();
    bool noteCommand(int key, Qt::KeyboardModifiers modifiers);
    // The hint and voice pills, or the island: run on every layout pass.
    void layoutTexts();
    void layoutHint();
    void layoutVoiceStatus(double top);
    void layoutNotch();
    void drawIslandBody(QPainter& painter, const QRectF& island, double top) const;
    void updateNotchHover();
    void updateHintZone();
    void placeNoteCard(std::optional<bool> down);
    void styleNoteFieldFor(bool island);
    bool islandMode() const { return m_notch.has_value() && m_model->isMultiRegion(); }
    std::optional<HUD::Line> recipientLine() const;
    std::optional<HUD::Line> voiceRuns() const;
    void fadeHint(double alpha, int durationMs);
    void fadeIsland(double alpha, int durationMs);
    // The loupe follows the pointer here once the overlay has one: shown
    // at the pointer or hidden by Loupe::hidden's rules.
    void updateLoupe();
    const QImage& pictureFor(qreal devicePixelRatio);

    std::unique_ptr<OverlayModel> m_model;
    QImage m_frozen;   // as given
    QImage m_picture;  // m_frozen at the window's pixel size, made once
    qreal m_fade = 1;
    QPointer<QVariantAnimation> m_fadeAnimation;
    HUDPill* m_toolPill = nullptr;
    QList<HUDPill*> m_chipPills;
    HUDPill* m_badgePill = nullptr;
    NoteCard* m_noteCard = nullptr;
    std::optional<QUuid> m_cardArea; // the area whose note the field shows
    bool m_syncingField = false;
    bool m_shown = false; // a frame with the layer was painted
    VoiceStatus m_voiceStatus{VoiceStatus::Kind::off};
    QString m_tapKeyName;

    HUDPill* m_hintPill = nullptr;
    HUDPill* m_voicePill = nullptr;
    QGraphicsOpacityEffect* m_hintOpacity = nullptr;
    QGraphicsOpacityEffect* m_voiceOpacity = nullptr; // follows the hint's
    bool m_hintAtBottom = false;
    bool m_pointerNearHint = false;
    QRectF m_hintRect;
    double m_hintTarget = 1;
    std::optional<std::pair<QString, QString>> m_recipient;

    std::optional<QRectF> m_notch;
    std::optional<Notch::Form> m_notchStart;
    QString m_notchSignature;
    IslandLayout::Result m_island;
    IslandCanvas* m_notchCanvas = nullptr;
    IslandCanvas* m_bottomCanvas = nullptr;
    NotchShapeView* m_notchView = nullptr;
    NotchShapeView* m_bottomView = nullptr;
    double m_islandTarget = 1;
    bool m_notchOpen = false;
    QRectF m_notchFrame;
    ElementProbeLoop* m_probe = nullptr;
    LoupeView* m_loupe = nullptr;
};

} // namespace tolvan
