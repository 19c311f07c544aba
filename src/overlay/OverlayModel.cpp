#include "overlay/OverlayModel.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "overlay/OverlayEditing.h"
#include "overlay/OverlayHits.h"
#include "overlay/OverlayMetrics.h"
#include "overlay/ViewerContent.h"
#include "session/MarkKind.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {
using CloseReason = SelectionOverlay::CloseReason;

// Room around a changed rect for strokes, frame brackets and handles.
constexpr double strokeMargin = 12;
// Room around a badge or an arrow head.
constexpr double badgeMargin = 24;
// A floating window this large a share of the screen may be a viewer.
constexpr double viewerShare = 0.9;
// After a miss, pointer moves closer than this to it look no further.
constexpr double viewerMissReach = 40;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(a, b).normalized();
}

QRectF grown(const QRectF& rect, double margin)
{
    return rect.adjusted(-margin, -margin, margin, margin);
}

// The smallest rect holding all the points.
QRectF around(const QList<QPointF>& points)
{
    return QPolygonF(points).boundingRect();
}

// Where a mark or cover is drawn, in the coordinates it is given in.
QRectF extent(const AreaMark& mark)
{
    QList<QPointF> points{mark.badge};
    if (mark.tip)
        points.append(*mark.tip);
    QRectF rect = around(points);
    if (const std::optional<QRectF> shape = mark.shape.rect())
        rect = rect.united(*shape);
    return rect;
}

QRectF extent(const ShapePreview& preview)
{
    if (preview.mark)
        return extent(*preview.mark);
    return preview.cover.value_or(QRectF());
}

bool sameAreas(const QList<SelectedRegion>& a, const QList<SelectedRegion>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].rect != b[i].rect || a[i].note != b[i].note || a[i].marks != b[i].marks
            || a[i].covers != b[i].covers)
            return false;
    }
    return true;
}

QString areaNumber(int index)
{
    return QString::number(index + 1);
}
} // namespace

OverlayOptions OverlayOptions::of(const Preferences& preferences)
{
    OverlayOptions options;
    options.clickTakesWindow = preferences.clickTakesWindow();
    options.countsScreenText =
        preferences.mode() != AppMode::review && preferences.textFromImage() && !preferences.sendsToChat();
    options.review = preferences.mode() == AppMode::review;
    options.sendsToChat = preferences.sendsToChat();
    return options;
}

OverlayModel::OverlayModel(const QRectF& bounds, double pixelScale, const ImageBudget& budget, bool multiRegion,
                           const OverlayOptions& options)
    : m_bounds(bounds)
    , m_pixelScale(pixelScale)
    , m_budget(budget)
    , m_multiRegion(multiRegion)
    , m_options(options)
    , m_openedAt(QDateTime::currentDateTimeUtc())
{
}

void OverlayModel::setGlobalOrigin(QPointF origin)
{
    m_globalOrigin = origin;
}

void OverlayModel::setWindows(const QList<WindowSnap::Window>& windows)
{
    m_windows = windows;
}

void OverlayModel::setFrameWords(const QList<TextTokens::FrameWord>& words)
{
    m_frameWords = words;
}

void OverlayModel::setToolStripRect(const std::optional<QRectF>& rect)
{
    m_toolStrip = rect;
}

void OverlayModel::setChipRects(const QList<QRectF>& rects)
{
    m_chips = rects;
}

void OverlayModel::setElementHover(const std::optional<ElementHover>& hover)
{
    m_elementHover = hover;
}

// ---- Reading.

std::optional<QUuid> OverlayModel::activeRegionID() const
{
    if (m_press || !m_active || !validRegion(*m_active))
        return std::nullopt;
    return m_regions[*m_active].id;
}

std::optional<QRectF> OverlayModel::toolStripRect() const
{
    if (!m_multiRegion || !m_noteCardShown)
        return std::nullopt;
    return m_toolStrip;
}

std::optional<QRectF> OverlayModel::areaDragRect() const
{
    if (!m_press || !m_press->dragged || m_press->mark || m_press->shape || m_press->moving)
        return std::nullopt;
    return spanned(m_press->start, m_press->current);
}

std::optional<QRectF> OverlayModel::dragRect() const
{
    if (!m_press)
        return std::nullopt;
    return spanned(m_press->start, m_press->current);
}

std::optional<QRectF> OverlayModel::pendingRect() const
{
    if (const std::optional<QRectF> band = areaDragRect())
        return band;
    if (!m_press)
        return m_hoverWindow;
    return std::nullopt;
}

std::optional<ShapePreview> OverlayModel::shapePreview() const
{
    if (!m_press)
        return std::nullopt;
    return previewOf(*m_press);
}

std::optional<ShapePreview> OverlayModel::previewOf(const Press& press) const
{
    if (!press.shape || !press.dragged || !validRegion(*press.shape))
        return std::nullopt;
    const MarkKind* kind = MarkKind::of(m_tool);
    if (!kind || !kind->drags())
        return std::nullopt;
    const SelectedRegion& area = m_regions[*press.shape];
    const QPointF origin = area.rect.topLeft();
    ShapeStroke stroke;
    stroke.from = press.start - origin;
    stroke.to = press.current - origin;
    for (const QPointF& p : press.pen)
        stroke.path.append(p - origin);
    stroke.square = m_modifiers.testFlag(Qt::ShiftModifier);
    const std::optional<DrawnShape> drawn =
        kind->preview(stroke, area.rect.size(), AreaMark::nextNumber(area.marks));
    if (!drawn)
        return std::nullopt;
    ShapePreview preview;
    preview.tool = m_tool;
    if (drawn->mark)
        preview.mark = drawn->mark->placed(origin, 1);
    if (drawn->cover)
        preview.cover = drawn->cover->translated(origin);
    return preview;
}

std::optional<std::pair<QRectF, ElementInfo>> OverlayModel::hoverRect() const
{
    const MarkKind* kind = MarkKind::of(m_tool);
    if (!kind || !kind->takesElements() || !m_elementHover || !validRegion(m_elementHover->region))
        return std::nullopt;
    const QRectF rect =
        m_elementHover->frame.translated(-m_globalOrigin).intersected(m_regions[m_elementHover->region].rect);
    if (rect.isEmpty() || rect.width() < MarkKind::minimumSide || rect.height() < MarkKind::minimumSide)
        return std::nullopt;
    return std::pair{rect, m_elementHover->element};
}

std::optional<QRectF> OverlayModel::windowRect(QPointF point) const
{
    const std::optional<WindowSnap::Window> window = WindowSnap::window(point + m_globalOrigin, m_windows);
    if (!window)
        return std::nullopt;
    const QRectF rect = window->frame.translated(-m_globalOrigin).intersected(m_bounds);
    if (rect.isEmpty() || rect.width() < OverlayMetrics::minimumWindowSide
        || rect.height() < OverlayMetrics::minimumWindowSide)
        return std::nullopt;
    // A large floating window (an image viewer's full-screen view) shows a
    // picture that a click takes instead of the window.
    const double area = m_bounds.width() * m_bounds.height();
    if (window->layer >= 1 && rect.width() * rect.height() >= viewerShare * area) {
        if (const std::optional<QRectF> picture = viewerPicture(rect, point))
            return picture;
    }
    return rect;
}

std::optional<QRectF> OverlayModel::viewerPicture(const QRectF& window, QPointF point) const
{
    if (m_viewerCache && m_viewerCache->window == window) {
        if (m_viewerCache->picture && m_viewerCache->picture->contains(point))
            return m_viewerCache->picture;
        if (!m_viewerCache->picture && m_viewerMissAt && distance(point, *m_viewerMissAt) < viewerMissReach)
            return std::nullopt;
    }
    if (m_frozen.isNull())
        return std::nullopt;
    const double s = m_pixelScale;
    const QRectF region(window.x() * s, window.y() * s, window.width() * s, window.height() * s);
    std::optional<QRectF> picture = ViewerContent::find(m_frozen, region, point * s);
    if (picture) {
        picture = QRectF(picture->x() / s, picture->y() / s, picture->width() / s, picture->height() / s);
        if (!picture->contains(point))
            picture.reset();
    }
    m_viewerCache = ViewerCache{window, picture};
    m_viewerMissAt = picture ? std::nullopt : std::optional<QPointF>(point);
    if (!picture)
        return std::nullopt;
    Log::write(Log::Level::info, Log::Category::capture,
               QStringLiteral("viewer: picture %1×%2 pt found").arg(int(picture->width())).arg(int(picture->height())));
    return picture;
}

QList<SelectedRegion> OverlayModel::regionsForCommit() const
{
    QList<SelectedRegion> areas = m_regions;
    for (SelectedRegion& area : areas)
        area.textTokens = textTokens(area.rect);
    return areas;
}

qint64 OverlayModel::textTokens(const QRectF& rect) const
{
    if (!m_frameWords || !m_options.countsScreenText)
        return 0;
    const QRectF pixels(rect.x() * m_pixelScale, rect.y() * m_pixelScale, rect.width() * m_pixelScale,
                        rect.height() * m_pixelScale);
    return TextTokens::underPicture(*m_frameWords, pixels, TextTokens::rates(m_budget.agent));
}

// ---- Pointer.

QPointF OverlayModel::clamped(QPointF point) const
{
    return {std::clamp(point.x(), m_bounds.left(), m_bounds.right()),
            std::clamp(point.y(), m_bounds.top(), m_bounds.bottom())};
}

OverlayEffects OverlayModel::press(QPointF point, Qt::KeyboardModifiers modifiers, int clicks)
{
    OverlayEffects effects;
    effects.activity = true;
    effects.used = true;
    m_modifiers = modifiers;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return effects;

    if (m_multiRegion) {
        if (const std::optional<MarkTool> cell = OverlayHits::toolHit(toolStripRect(), point)) {
            effects.dirty = chooseTool(*cell, clicks > 1).dirty;
            return effects;
        }
    }

    Press press;
    press.start = press.current = point;
    m_lastPointer = point;

    // The highlighted window taken by its edge: it becomes an area at once
    // and the same drag adjusts it.
    if (m_regions.isEmpty() && m_hoverWindow) {
        if (const std::optional<int> k = OverlayHits::areaGrip(*m_hoverWindow, point)) {
            pushUndo();
            SelectedRegion area;
            area.rect = *m_hoverWindow;
            m_regions.append(area);
            OverlayEdit edit;
            edit.region = int(m_regions.size()) - 1;
            edit.regionID = area.id;
            edit.target = EditTarget::area();
            edit.grip = EditGrip::at(*k);
            edit.area = area;
            press.edit = edit;
            m_hoverWindow.reset();
            effects.cursor = cursorFor(edit.grip);
            effects.logLines << QStringLiteral("click → window by its edge");
            effects.dropProbe = true;
            clearElementHover(effects);
            m_press = press;
            effects.selectionBegan = true;
            effects.dirty = full();
            return effects;
        }
    }

    // Edits of what exists (handles, outlines, covers, area edges; Alt on a
    // badge moves the whole mark) come before anything new is drawn.
    if (m_multiRegion) {
        const std::optional<OverlayHits::MarkRef> badge = OverlayHits::markHit(m_regions, point);
        std::optional<OverlayEdit> edit;
        if (!badge) {
            edit = editHit(point);
        } else if (modifiers.testFlag(Qt::AltModifier)) {
            const SelectedRegion& area = m_regions[badge->region];
            edit = OverlayEdit{};
            edit->region = badge->region;
            edit->regionID = area.id;
            edit->target = EditTarget::mark(badge->mark);
            edit->grip = EditGrip::move();
            edit->viaBadge = true;
            edit->mark = area.marks[badge->mark];
            edit->coverCount = area.covers.size();
        }
        if (edit) {
            press.edit = edit;
            const bool hand = edit->grip.kind != EditGrip::Kind::handle;
            effects.cursor = hand ? Qt::ClosedHandCursor : cursorFor(edit->grip);
            effects.dropProbe = true;
            clearElementHover(effects);
            m_press = press;
            effects.dirty = full();
            return effects;
        }
    }
    if (m_multiRegion) {
        const std::optional<OverlayHits::MarkRef> badge = OverlayHits::markHit(m_regions, point);
        const std::optional<int> inside = OverlayHits::smallestRegion(m_regions, point);
        const MarkKind* kind = MarkKind::of(m_tool);
        const bool draws = kind && kind->drags();
        press.kind = kind;
        if (draws && !badge && inside) {
            press.shape = inside;
            if (kind->recordsPath())
                press.pen = {point};
        } else if (badge) {
            const AreaMark& mark = m_regions[badge->region].marks[badge->mark];
            press.mark = PressedMark{badge->region, badge->mark, mark.tip.value_or(mark.badge)};
            // Kept at the press, counted only if the release changed something.
            press.before = m_regions;
        } else {
            press.label = OverlayHits::labelHit(m_chips, point);
            if (!press.label) {
                press.region = inside;
                if (inside && !draws && !modifiers.testFlag(Qt::ShiftModifier))
                    press.moving = MovingArea{*inside, m_regions[*inside].rect, false};
            }
        }
    }
    m_press = press;
    effects.selectionBegan = true;
    effects.dirty = full();
    return effects;
}

OverlayEffects OverlayModel::drag(QPointF point, Qt::KeyboardModifiers modifiers)
{
    OverlayEffects effects;
    effects.activity = true;
    m_modifiers = modifiers;
    if (!m_press)
        return effects;
    Press& press = *m_press;
    const QPointF p = finite(point) ? clamped(point) : press.current;
    const Press before = press;
    press.current = p;
    m_lastPointer = p;
    const bool wasDragged = press.dragged;
    const MarkKind* kind = MarkKind::of(m_tool);
    if (distance(press.start, p) >= OverlayMetrics::dragDistance)
        press.dragged = true;
    // The first step that counts as a drag hides the handles and the note
    // card: everything is repainted once.
    const bool firstDragStep = press.dragged && !wasDragged;

    if (press.edit) {
        if (press.dragged) {
            if (!press.editUndoPushed) {
                pushUndo();
                press.editUndoPushed = true;
            }
            stepEdit(*press.edit, press.start, p, modifiers.testFlag(Qt::ShiftModifier), effects);
        }
    } else if (press.mark && press.dragged) {
        const PressedMark& pressed = *press.mark;
        if (validRegion(pressed.region) && pressed.mark >= 0 && pressed.mark < m_regions[pressed.region].marks.size()) {
            SelectedRegion& area = m_regions[pressed.region];
            AreaMark& mark = area.marks[pressed.mark];
            const QRectF old = extent(mark);
            mark = MarkKind::badgeDragged(mark, pressed.spot, p - area.rect.topLeft(), area.rect.size());
            effects.dirty =
                grown(old.united(extent(mark)).united(QRectF(pressed.spot, QSizeF(0, 0))).translated(area.rect.topLeft()),
                      badgeMargin);
        }
    } else if (press.moving && press.dragged && validRegion(press.moving->index)) {
        // The snapshot shares the list's data until it is written: take it
        // before holding a reference into the list.
        if (!press.moving->undoPushed)
            pushUndo();
        SelectedRegion& area = m_regions[press.moving->index];
        if (!press.moving->undoPushed) {
            press.moving->undoPushed = true;
            // Moved off the element it was made on, a mark no longer points at it.
            for (AreaMark& mark : area.marks)
                mark.element.reset();
        }
        const QRectF old = area.rect;
        QRectF moved = press.moving->from.translated(p - press.start);
        moved.moveLeft(std::min(std::max(moved.left(), m_bounds.left()), m_bounds.right() - moved.width()));
        moved.moveTop(std::min(std::max(moved.top(), m_bounds.top()), m_bounds.bottom() - moved.height()));
        area.rect = moved;
        m_noteCardShown = false;
        effects.dirty = grown(old.united(moved), strokeMargin);
    } else if (press.shape && kind && kind->recordsPath() && validRegion(*press.shape)) {
        const QRectF area = m_regions[*press.shape].rect;
        const QPointF q(std::clamp(p.x(), area.left(), area.right()), std::clamp(p.y(), area.top(), area.bottom()));
        if (press.pen.isEmpty() || distance(press.pen.back(), q) >= OverlayMetrics::penSpacing)
            press.pen.append(q);
        if (press.dragged) {
            // A smoothed line bends its last segments when a point is added.
            QList<QPointF> touched = press.pen.mid(std::max<qsizetype>(0, press.pen.size() - 4));
            touched << before.current << p;
            effects.dirty = grown(around(touched), strokeMargin);
        }
    } else if (press.shape) {
        const std::optional<ShapePreview> old = previewOf(before);
        const std::optional<ShapePreview> now = previewOf(press);
        QRectF changed;
        if (old)
            changed = changed.united(extent(*old));
        if (now)
            changed = changed.united(extent(*now));
        if (!changed.isNull() && kind)
            effects.dirty = grown(changed, kind->previewMargin());
    } else if (press.dragged) {
        m_noteCardShown = false;
        effects.dirty = grown(spanned(press.start, before.current).united(spanned(press.start, p)), strokeMargin);
    }
    if (firstDragStep)
        effects.dirty = full();
    return effects;
}

OverlayEffects OverlayModel::release(QPointF point, Qt::KeyboardModifiers modifiers)
{
    OverlayEffects effects;
    effects.activity = true;
    m_modifiers = modifiers;
    if (!m_press)
        return effects;
    Press press = *m_press;
    m_press.reset();
    const QPointF p = finite(point) ? clamped(point) : press.current;
    press.current = p;
    m_lastPointer = p;
    // Judged by the whole press: one that went the drag distance away stays
    // a drag even when it comes back to where it started.
    const bool dragged = press.dragged || distance(press.start, p) >= OverlayMetrics::dragDistance;
    const QRectF dragRect = spanned(press.start, p);
    effects.dirty = full();

    if (press.edit) {
        const OverlayEdit& edit = *press.edit;
        if (dragged) {
            if (!press.editUndoPushed)
                pushUndo();
            stepEdit(edit, press.start, p, modifiers.testFlag(Qt::ShiftModifier), effects);
        }
        if (!m_multiRegion) {
            if (const std::optional<int> index = OverlayEditing::regionOf(m_regions, edit)) {
                SelectedRegion area;
                area.rect = m_regions[*index].rect;
                area.textTokens = textTokens(area.rect);
                effects.finish = OverlayEffects::Finish{{area}, CloseReason::selected};
            }
        } else {
            finishEdit(edit, dragged, press.start, effects);
            m_editCursorShown = true;
            effects.merge(updateEditHover(p));
        }
        effects.dirty = full();
        return effects;
    }

    if (press.moving && dragged && validRegion(press.moving->index)) {
        effects.logLines << QStringLiteral("area %1 moved").arg(areaNumber(press.moving->index));
        chooseInto(press.moving->index, effects);
    } else if (press.shape) {
        const int n = *press.shape;
        if (!dragged) {
            const auto element = hoverRect();
            if (element && m_active == n && validRegion(n) && OverlayHits::holds(m_regions[n].rect, press.start))
                takeElement(element->first, element->second, n, effects);
        } else {
            finishShape(n, press, p, modifiers.testFlag(Qt::ShiftModifier), effects);
        }
        chooseInto(n, effects);
    } else if (press.mark) {
        const PressedMark& pressed = *press.mark;
        if (validRegion(pressed.region) && pressed.mark >= 0 && pressed.mark < m_regions[pressed.region].marks.size()) {
            if (!dragged && m_active == pressed.region) {
                m_regions[pressed.region].marks.removeAt(pressed.mark);
                effects.logLines << QStringLiteral("mark removed from area %1").arg(areaNumber(pressed.region));
            }
            // A press that left everything as it was (a click on another
            // area's badge, a badge dragged back) leaves nothing to undo.
            if (!sameAreas(press.before, m_regions))
                m_undo.push(press.before);
            chooseInto(pressed.region, effects);
        }
    } else if (press.label && !dragged) {
        chooseInto(*press.label, effects);
    } else if (!dragged) {
        if (press.region && validRegion(*press.region)) {
            const int q = *press.region;
            if (m_active != q) {
                effects.logLines << QStringLiteral("click → area %1 active").arg(areaNumber(q));
            } else if (const std::optional<int> cover = coverIndex(q, press.start)) {
                pushUndo();
                m_regions[q].covers.removeAt(*cover);
                effects.logLines << QStringLiteral("cover removed from area %1").arg(areaNumber(q));
            } else {
                placeMark(q, press.start, press.kind, effects);
            }
            chooseInto(q, effects);
        } else if (m_multiRegion && !m_regions.isEmpty()) {
            if (m_active)
                chooseInto(*m_active, effects);
        } else {
            clickTakes(press.start, modifiers, effects);
        }
    } else if (dragRect.width() >= OverlayMetrics::minimumAreaSide
               && dragRect.height() >= OverlayMetrics::minimumAreaSide) {
        newArea(dragRect, effects);
    } else if (m_active) {
        // A rubber band taken back to almost nothing makes no area; it is
        // no click either, so it takes neither a window nor the screen.
        chooseInto(*m_active, effects);
    }
    refreshWindowHover(effects);
    effects.dirty = full();
    return effects;
}

void OverlayModel::clickTakes(QPointF point, Qt::KeyboardModifiers modifiers, OverlayEffects& effects)
{
    const bool takeWindow = m_options.clickTakesWindow != modifiers.testFlag(Qt::AltModifier);
    const std::optional<QRectF> window = takeWindow ? windowRect(point) : std::nullopt;
    if (window) {
        effects.logLines << QStringLiteral("click → window");
        newArea(*window, effects);
    } else {
        effects.logLines << QStringLiteral("click → whole screen");
        newArea(m_bounds, effects);
    }
}

OverlayEffects OverlayModel::rightPress()
{
    OverlayEffects effects;
    effects.activity = true;
    if (m_regions.isEmpty()) {
        effects.used = true;
        effects.finish = OverlayEffects::Finish{{}, CloseReason::rightClick};
    }
    return effects;
}

OverlayEffects OverlayModel::pointerMoved(QPointF point, Qt::KeyboardModifiers modifiers)
{
    // A pointer that is nowhere (not a number, infinite) has left the view.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return pointerLeft();
    OverlayEffects effects;
    m_modifiers = modifiers;
    m_lastPointer = point;
    refreshWindowHover(effects);
    effects.merge(updateEditHover(point));
    elementHoverAfterMove(point, effects);
    return effects;
}

OverlayEffects OverlayModel::pointerLeft()
{
    OverlayEffects effects;
    m_lastPointer.reset();
    refreshWindowHover(effects);
    effects.dropProbe = true;
    clearElementHover(effects);
    return effects;
}

OverlayEffects OverlayModel::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    OverlayEffects effects;
    m_modifiers = modifiers;
    refreshWindowHover(effects);
    return effects;
}

void OverlayModel::refreshWindowHover(OverlayEffects& effects)
{
    std::optional<QRectF> target;
    const bool clickTakesScreen = m_options.clickTakesWindow == m_modifiers.testFlag(Qt::AltModifier);
    const bool off = (m_multiRegion && !m_regions.isEmpty()) || m_press || clickTakesScreen || !m_lastPointer;
    if (!off) {
        // Near the highlighted window's edge it stays, so it can be grabbed there.
        if (m_hoverWindow && OverlayHits::areaGrip(*m_hoverWindow, *m_lastPointer))
            target = m_hoverWindow;
        else
            target = windowRect(*m_lastPointer);
    }
    if (target == m_hoverWindow)
        return;
    QRectF changed = target.value_or(QRectF());
    if (m_hoverWindow)
        changed = changed.isNull() ? *m_hoverWindow : changed.united(*m_hoverWindow);
    m_hoverWindow = target;
    effects.dirty = effects.dirty.united(grown(changed, strokeMargin));
}

// ---- Making things.

void OverlayModel::pushUndo()
{
    m_undo.push(m_regions);
}

void OverlayModel::activate(int index, OverlayEffects& effects)
{
    if (!validRegion(index))
        return;
    m_active = index;
    m_noteCardShown = true;
    effects.dirty = full();
}

void OverlayModel::chooseInto(int index, OverlayEffects& effects)
{
    activate(index, effects);
    if (const std::optional<QUuid> id = activeRegionID())
        effects.areaChosen = id;
}

void OverlayModel::newArea(const QRectF& rect, OverlayEffects& effects)
{
    SelectedRegion area;
    area.rect = rect;
    if (!m_multiRegion) {
        area.textTokens = textTokens(rect);
        effects.finish = OverlayEffects::Finish{{area}, CloseReason::selected};
        return;
    }
    pushUndo();
    m_regions.append(area);
    activate(int(m_regions.size()) - 1, effects);
    effects.areaChosen = area.id;
}

void OverlayModel::afterTool()
{
    if (!m_toolIsSticky)
        m_tool = MarkTool::point;
}

void OverlayModel::finishShape(int region, const Press& press, QPointF end, bool square, OverlayEffects& effects)
{
    const MarkKind* kind = MarkKind::of(m_tool);
    if (!kind || !kind->drags() || !validRegion(region))
        return;
    const SelectedRegion& area = std::as_const(m_regions)[region];
    const QPointF origin = area.rect.topLeft();
    ShapeStroke stroke;
    stroke.from = press.start - origin;
    stroke.to = end - origin;
    for (const QPointF& p : press.pen)
        stroke.path.append(p - origin);
    stroke.square = square;
    if (const std::optional<DrawnShape> drawn =
            kind->finish(stroke, area.rect.size(), AreaMark::nextNumber(area.marks)))
        add(region, *drawn, *kind, effects);
}

void OverlayModel::takeElement(const QRectF& rect, const ElementInfo& element, int region, OverlayEffects& effects)
{
    const MarkKind* kind = MarkKind::of(m_tool);
    if (!kind || !validRegion(region))
        return;
    const SelectedRegion& area = std::as_const(m_regions)[region];
    const QSizeF size = area.rect.size();
    const QRectF local = rect.translated(-area.rect.topLeft()).intersected(QRectF(QPointF(0, 0), size));
    const std::optional<DrawnShape> drawn = kind->element(local, element, size, AreaMark::nextNumber(area.marks));
    if (!drawn)
        return;
    add(region, *drawn, *kind, effects);
    m_elementHover.reset();
    m_hoverChain.reset();
}

void OverlayModel::placeMark(int region, QPointF point, const MarkKind* kind, OverlayEffects& effects)
{
    if (!kind || !validRegion(region))
        return;
    const SelectedRegion& area = std::as_const(m_regions)[region];
    const QPointF local = point - area.rect.topLeft();
    if (const std::optional<DrawnShape> drawn =
            kind->finish(ShapeStroke{local, local, {}, false}, area.rect.size(), AreaMark::nextNumber(area.marks)))
        add(region, *drawn, *kind, effects);
}

void OverlayModel::add(int region, const DrawnShape& drawn, const MarkKind& kind, OverlayEffects& effects)
{
    pushUndo();
    SelectedRegion& area = m_regions[region];
    if (drawn.mark)
        area.marks.append(*drawn.mark);
    if (drawn.cover)
        area.covers.append(*drawn.cover);
    effects.logLines << kind.logLine(drawn, region + 1);
    // A tool that draws by dragging is done after one mark; the point tool
    // stays.
    if (kind.drags())
        afterTool();
}

std::optional<int> OverlayModel::coverIndex(int region, QPointF point) const
{
    if (!validRegion(region))
        return std::nullopt;
    const SelectedRegion& area = m_regions[region];
    for (int i = int(area.covers.size()) - 1; i >= 0; --i) {
        if (OverlayHits::holds(area.covers[i].translated(area.rect.topLeft()), point))
            return i;
    }
    return std::nullopt;
}

} // namespace tolvan
