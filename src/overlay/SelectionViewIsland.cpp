#include "overlay/SelectionView.h"

#include "core/Brand.h"
#include "island/NotchShapeView.h"
#include "overlay/IslandCanvas.h"
#include "overlay/NoteCard.h"
#include "overlay/NoteHeader.h"
#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayHints.h"
#include "overlay/VoiceTexts.h"
#include "ui/HUDPill.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

// The hints of the overlay view: the hint pill and the voice line on a
// screen without an island, else the island around the notch with its ears,
// its hover content and the note card.
namespace tolvan {

namespace {

QFont earFont(const QPaintDevice* device)
{
    return OverlayDrawing::viewFont(12.5, QFont::Medium, device);
}

QFont hintFont(const QPaintDevice* device)
{
    return OverlayDrawing::viewFont(13, QFont::Medium, device);
}

QFont rowFont(const QPaintDevice* device)
{
    return OverlayDrawing::viewFont(12, QFont::Normal, device);
}

QFont titleFont(const QPaintDevice* device)
{
    return OverlayDrawing::viewFont(11, QFont::DemiBold, device);
}

// Animates the double `property` of `target` from its value now to `to`.
void animateOpacity(QObject* target, const char* property, double to, int durationMs)
{
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(durationMs);
    animation->setStartValue(target->property(property).toDouble());
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void SelectionView::setNotch(const std::optional<QRectF>& notch, const std::optional<Notch::Form>& start)
{
    m_notch = notch;
    m_notchStart = start;
    placeNoteCard(std::nullopt);
    syncNoteCard();
    layoutPills();
    layoutTexts();
}

void SelectionView::setRecipient(const std::optional<std::pair<QString, QString>>& recipient)
{
    m_recipient = recipient;
    layoutTexts();
}

double SelectionView::hintAlpha() const
{
    return m_hintOpacity ? m_hintOpacity->opacity() : 1;
}

double SelectionView::islandAlpha() const
{
    return m_notchView ? m_notchView->viewOpacity() : 1;
}

std::optional<HUD::Line> SelectionView::recipientLine() const
{
    return OverlayHints::recipientLine(m_model->options().review, m_recipient);
}

std::optional<HUD::Line> SelectionView::voiceRuns() const
{
    const std::optional<VoiceTexts::Line> line =
        VoiceTexts::voiceLine(m_voiceStatus, m_tapKeyName, !m_model->regions().isEmpty());
    if (!line)
        return std::nullopt;
    HUD::Line runs;
    if (m_voiceStatus.kind == VoiceStatus::Kind::hearing)
        runs.append(HUD::Run::hearing());
    else if (line->color == HUD::systemOrange())
        runs.append(HUD::Run::dotOf(line->color));
    runs << HUD::split(line->text, m_tapKeyName);
    return runs;
}

void SelectionView::layoutTexts()
{
    if (!m_notch) {
        if (m_notchView)
            m_notchView->hide();
        layoutHint();
    } else {
        m_hintPill->hide();
        m_voicePill->hide();
        layoutNotch();
    }
    // Hovering the card or the hint edits nothing beneath them.
    QList<QRectF> controls;
    if (!m_noteCard->isHidden())
        controls.append(QRectF(m_noteCard->mapTo(this, QPoint(0, 0)), QSizeF(m_noteCard->size())));
    if (!m_hintPill->isHidden())
        controls.append(QRectF(m_hintPill->geometry()));
    m_model->setControls(controls);
}

void SelectionView::fadeHint(double alpha, int durationMs)
{
    m_hintTarget = alpha;
    animateOpacity(m_hintOpacity, "opacity", alpha, durationMs);
    // The voice line under the hint fades with it.
    animateOpacity(m_voiceOpacity, "opacity", alpha, durationMs);
}

void SelectionView::layoutHint()
{
    const bool dragging = m_model->isDragging();
    if (!m_model->isMultiRegion() && dragging) {
        m_hintPill->hide();
        m_hintRect = QRectF();
        m_voiceOpacity->setOpacity(1);
        layoutVoiceStatus(56 + 12);
        return;
    }
    const QList<HUD::Line> lines = OverlayHints::hintLines(m_model->isMultiRegion(), m_model->regions().size(),
                                                           m_model->areasLines().shown,
                                                           m_model->options().clickTakesWindow, recipientLine());
    const QFont font = hintFont(this);
    double widest = 0;
    for (const HUD::Line& line : lines)
        widest = std::max(widest, HUD::width(line, font, this));
    QList<QRectF> areas;
    for (const SelectedRegion& area : m_model->regions())
        areas.append(area.rect);
    const std::optional<QPointF> pointer = m_model->lastPointer();
    std::optional<QRectF> drag;
    if (dragging)
        drag = m_model->dragRect();
    const OverlayHints::Placement placement =
        OverlayHints::place(widest, lines.size(), m_model->bounds(), 56, m_hintAtBottom,
                            [&](const QRectF& zone) { return OverlayHints::blocked(zone, pointer, drag, areas); });
    if (placement.flipped) {
        m_hintAtBottom = placement.atBottom;
        m_hintOpacity->setOpacity(0);
        m_voiceOpacity->setOpacity(0);
        fadeHint(1, 180);
    } else if (placement.alpha != m_hintTarget) {
        fadeHint(placement.alpha, 150);
    }
    m_hintRect = placement.rect;
    if (pointer)
        m_pointerNearHint = !m_hintRect.isEmpty() && m_hintRect.adjusted(-48, -40, 48, 40).contains(*pointer);
    m_hintPill->show(m_hintRect.toAlignedRect(), 14, [lines, font](QPainter& painter, const QRectF& bounds) {
        for (int k = 0; k < lines.size(); ++k) {
            const double w = HUD::width(lines[k], font, painter.device());
            HUD::draw(painter, lines[k], bounds.center().x() - w / 2, 8 + 10 + k * 24, font, false);
        }
    });
    layoutVoiceStatus(m_hintAtBottom ? m_hintRect.top() - 12 - 30 : m_hintRect.bottom() + 12);
}

void SelectionView::layoutVoiceStatus(double top)
{
    const std::optional<HUD::Line> line = voiceRuns();
    if (!m_noteCard->isHidden() || !line || m_notch) {
        m_voicePill->hide();
        return;
    }
    // The voice pill carries its own dot; the runs start after it.
    HUD::Line runs = *line;
    QColor colour = HUD::systemGrey();
    if (const auto text = VoiceTexts::voiceLine(m_voiceStatus, m_tapKeyName, !m_model->regions().isEmpty()))
        colour = text->color;
    if (!runs.isEmpty() && (runs.front().kind == HUD::Run::Kind::dot || runs.front().kind == HUD::Run::Kind::dots))
        runs.removeFirst();
    const QFont font = OverlayDrawing::viewFont(12, QFont::Medium, this);
    const double t = HUD::width(runs, font, this);
    const double w = t + 38;
    const QRectF frame(m_model->bounds().center().x() - w / 2, top, w, 30);
    m_voicePill->show(frame.toAlignedRect(), 15, [runs, font, colour](QPainter& painter, const QRectF& bounds) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(12, bounds.center().y() - 4, 8, 8));
        painter.restore();
        HUD::draw(painter, runs, 26, bounds.center().y(), font, false);
    });
}

void SelectionView::updateHintZone()
{
    if (m_notch)
        return;
    const std::optional<QPointF> pointer = m_model->lastPointer();
    const bool shown = !m_hintPill->isHidden() && !m_hintRect.isEmpty();
    const bool near = shown && pointer && m_hintRect.adjusted(-48, -40, 48, 40).contains(*pointer);
    if (near != m_pointerNearHint || (!shown && m_pointerNearHint))
        layoutTexts();
}

void SelectionView::updateNotchHover()
{
    if (!m_notch)
        return;
    const std::optional<QPointF> pointer = m_model->lastPointer();
    bool open = false;
    if (!m_model->isPressed() && pointer) {
        QRectF zone = m_notchFrame;
        if (m_model->isMultiRegion() && (!m_noteCard->isHidden() || m_island.down))
            zone = QRectF(m_notchFrame.left(), 0, m_notchFrame.width(), m_notch->height() + 6);
        open = zone.adjusted(-6, -4, 6, 4).contains(*pointer);
    }
    if (open != m_notchOpen) {
        m_notchOpen = open;
        layoutNotch();
    }
}

void SelectionView::placeNoteCard(std::optional<bool> down)
{
    QWidget* target = this;
    const bool island = islandMode();
    if (island) {
        const bool below = down.value_or(m_island.down);
        layoutNotch(); // makes the canvases
        target = below ? static_cast<QWidget*>(m_bottomCanvas) : m_notchCanvas;
    }
    if (!target || m_noteCard->parentWidget() == target)
        return;
    const bool editing = m_noteCard->field()->hasFocus();
    const bool shown = !m_noteCard->isHidden();
    const QRect frame = m_noteCard->geometry();
    m_noteCard->setParent(target);
    m_noteCard->setGeometry(frame);
    m_noteCard->setPlain(island);
    styleNoteFieldFor(island);
    if (shown)
        m_noteCard->show();
    if (editing)
        m_noteCard->field()->setFocus(Qt::OtherFocusReason);
}

void SelectionView::fadeIsland(double alpha, int durationMs)
{
    m_islandTarget = alpha;
    animateOpacity(m_notchView, "viewOpacity", alpha, durationMs);
}

void SelectionView::layoutNotch()
{
    if (!m_notch)
        return;
    const QRectF bounds = m_model->bounds();
    const QRectF n = *m_notch;
    if (!m_notchView) {
        m_notchCanvas = new IslandCanvas();
        m_notchView = new NotchShapeView(m_notchCanvas, this);
        m_notchView->hide();
        m_bottomCanvas = new IslandCanvas();
        m_bottomView = new NotchShapeView(m_bottomCanvas, this);
        m_bottomView->hide();
    }

    IslandLayout::Inputs in;
    in.notch = n;
    in.bounds = bounds;
    in.multiRegion = m_model->isMultiRegion();
    for (const SelectedRegion& area : m_model->regions())
        in.areas.append(area.rect);
    if (m_model->isDragging())
        in.drag = m_model->dragRect();
    in.pressed = m_model->isPressed();
    const OverlayPrices::AreasLines lines = m_model->areasLines();
    in.areasShown = lines.shown;
    in.areasWidest = lines.widest;
    in.clickTakesWindow = m_model->options().clickTakesWindow;
    in.recipient = recipientLine();
    const bool cardShown = noteCardWanted();
    if (!cardShown)
        in.voice = voiceRuns();
    in.voiceName = VoiceTexts::name(m_voiceStatus);
    in.notchOpen = m_notchOpen;
    in.card = cardShown;
    if (cardShown) {
        const int number = *m_model->active() + SelectionOverlay::firstAreaNumber;
        in.cardMinWidth = NoteHeader::minCardWidth(number, m_tapKeyName, this);
        const double open = std::min(bounds.width() - 40, std::max(480.0, in.cardMinWidth));
        in.cardTextHeight = NoteField::heightFor(m_model->regions()[*m_model->active()].note, std::max(open, 480.0),
                                                 m_noteCard->field()->font(), 200);
    }
    in.held = m_island.held;

    const QPaintDevice* device = this;
    IslandLayout::Measure measure;
    measure.ear = [device](const HUD::Line& line) { return HUD::width(line, earFont(device), device); };
    measure.hint = [device](const HUD::Line& line) { return HUD::width(line, hintFont(device), device); };
    measure.row = [device](const HUD::Line& line) { return HUD::width(line, rowFont(device), device); };
    measure.title = [device](const QString& text) {
        return QFontMetricsF(titleFont(device), device).horizontalAdvance(text);
    };
    const IslandLayout::Result r = IslandLayout::layout(in, measure);

    if (r.fadeOut) {
        if (m_notchView->viewOpacity() > 0 && m_islandTarget != 0)
            fadeIsland(0, 150);
        return;
    }
    const bool firstTime = !m_notchView->shown();
    const QString previousSignature = m_notchSignature;
    m_island = r;
    m_notchFrame = r.top;

    // The card goes to the island that holds the content, on the next turn.
    if (cardShown) {
        QWidget* holder = r.down ? static_cast<QWidget*>(m_bottomCanvas) : m_notchCanvas;
        if (m_noteCard->parentWidget() != holder) {
            const QPointer<SelectionView> self(this);
            const bool down = r.down;
            QTimer::singleShot(0, this, [self, down] {
                if (self)
                    self->placeNoteCard(down);
            });
        }
        if (r.cardFrame && m_noteCard->geometry() != r.cardFrame->toAlignedRect())
            m_noteCard->setGeometry(r.cardFrame->toAlignedRect());
    }

    if (r.topAlpha != m_islandTarget)
        fadeIsland(r.topAlpha, 150);

    // The top outline.
    const QRect topFrame(0, 0, int(bounds.width()), int(std::min(bounds.height(), 520.0)));
    if (m_notchView->geometry() != topFrame)
        m_notchView->setGeometry(topFrame);
    m_notchView->show();
    m_notchView->raise();
    if (firstTime)
        m_notchView->setShape(r.topForm, IslandLayout::startForm(m_notchStart, n), NotchShapeView::Motion::grow);
    else if (m_notchView->form() != r.topForm)
        m_notchView->setShape(r.topForm, std::nullopt, NotchShapeView::Motion::settle);

    // The bottom outline.
    if (m_bottomView->geometry() != bounds.toAlignedRect())
        m_bottomView->setGeometry(bounds.toAlignedRect());
    if (r.down) {
        m_bottomView->show();
        m_bottomView->raise();
        if (!m_bottomView->form() || *m_bottomView->form() == r.bottomClosed)
            m_bottomView->setShape(r.bottomOpen, r.bottomClosed, NotchShapeView::Motion::grow);
        else if (m_bottomView->form() != r.bottomOpen)
            m_bottomView->setShape(r.bottomOpen, std::nullopt, NotchShapeView::Motion::settle);
    } else if (m_bottomView->form() && *m_bottomView->form() != r.bottomClosed) {
        const QPointer<SelectionView> self(this);
        m_bottomView->setShape(r.bottomClosed, std::nullopt, NotchShapeView::Motion::shrink, [self] {
            if (self && !self->m_island.down)
                self->m_bottomView->hide();
        });
    }

    // When the set of lines changes the text cross-fades ("words", 0.2 s).
    if (r.signature != previousSignature && !previousSignature.isEmpty()) {
        m_notchView->fadeContent(0.35, 0.0);
        m_notchView->fadeContent(1, 0.2);
        if (r.down) {
            m_bottomView->fadeContent(0.35, 0.0);
            m_bottomView->fadeContent(1, 0.2);
        }
    }
    m_notchSignature = r.signature;

    // The canvases.
    const double notchHeight = n.height();
    const QPointer<SelectionView> self(this);
    m_notchCanvas->setBody(r.top);
    m_notchCanvas->setContent([self, r, notchHeight](QPainter& painter, const QRectF& body) {
        if (!self)
            return;
        const QFont e = earFont(painter.device());
        HUD::draw(painter, r.left, body.left() + 14, notchHeight / 2, e, true);
        const double keys = HUD::width(r.keys, e, painter.device());
        HUD::draw(painter, r.keys, body.right() - 14 - keys, notchHeight / 2, e, true);
        if (!r.down)
            self->drawIslandBody(painter, body, notchHeight);
    });
    m_bottomCanvas->setBody(r.bottom);
    m_bottomCanvas->setContent([self, r](QPainter& painter, const QRectF& body) {
        if (self && r.down)
            self->drawIslandBody(painter, body, body.top() + 4);
    });
}

void SelectionView::drawIslandBody(QPainter& painter, const QRectF& island, double top) const
{
    const IslandLayout::Result& r = m_island;
    const QPaintDevice* device = painter.device();
    const QFont e = earFont(device);
    double y = top + 2;
    for (const HUD::Line& line : r.extra) {
        const double w = HUD::width(line, e, device);
        HUD::draw(painter, line, island.center().x() - w / 2, y + 11, e, true);
        y += 22;
    }
    if (r.cardFrame)
        y += r.cardHeight + 2;
    if (!r.grid.isEmpty()) {
        y += 10;
        double x = island.center().x() - r.gridWidth / 2;
        const QFont title = titleFont(device);
        const QFont row = rowFont(device);
        for (int c = 0; c < r.grid.size(); ++c) {
            painter.save();
            painter.setFont(title);
            painter.setPen(Brand::dim());
            painter.drawText(QRectF(x, y, r.columnWidths.value(c) + 4, 16), Qt::AlignLeft | Qt::AlignTop,
                             r.grid[c].title);
            painter.restore();
            for (int k = 0; k < r.grid[c].rows.size(); ++k)
                HUD::draw(painter, r.grid[c].rows[k], x, y + 16 + 9.5 + k * 19, row, true);
            x += r.columnWidths.value(c) + 26;
        }
    }
    if (!r.hints.isEmpty()) {
        y += 8;
        const QFont hint = hintFont(device);
        for (const HUD::Line& line : r.hints) {
            const double w = HUD::width(line, hint, device);
            HUD::draw(painter, line, island.center().x() - w / 2, y + 10, hint, true);
            y += 24;
        }
    }
}

} // namespace tolvan
