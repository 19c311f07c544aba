#include "overlay/OverlayModel.h"

#include "overlay/OverlayEditing.h"
#include "overlay/OverlayHits.h"
#include "session/MarkKind.h"

#include <algorithm>
#include <cmath>

// Editing what exists (handles, moving marks and covers, resizing areas),
// the hover highlight and pointer shape, and the element under the pointer
// for the box tool; the press–drag–release machine lives in OverlayModel.cpp.
namespace tolvan {

namespace {

QString areaNumber(int index)
{
    return QString::number(index + 1);
}

bool takesElements(MarkTool tool)
{
    const MarkKind* kind = MarkKind::of(tool);
    return kind && kind->takesElements();
}

} // namespace

void OverlayModel::setControls(const QList<QRectF>& frames)
{
    m_controls = frames;
}

void OverlayModel::setSmartBox(bool on)
{
    m_smartBox = on;
}

std::optional<OverlayEdit> OverlayModel::editHit(QPointF point) const
{
    return OverlayEditing::editHit(m_regions, m_chips, point);
}

std::optional<OverlayEdit> OverlayModel::pressedEdit() const
{
    if (!m_press)
        return std::nullopt;
    return m_press->edit;
}

std::optional<std::pair<int, EditTarget>> OverlayModel::highlightedEdit() const
{
    if (m_press && (m_press->mark || m_press->shape))
        return std::nullopt;
    if (m_press && m_press->edit) {
        if (const std::optional<int> index = OverlayEditing::regionOf(m_regions, *m_press->edit))
            return std::pair{*index, m_press->edit->target};
        return std::nullopt;
    }
    return m_hoverEdit;
}

std::optional<std::pair<ElementChain, int>> OverlayModel::hoverChain() const
{
    if (!m_hoverChain)
        return std::nullopt;
    return std::pair{m_hoverChain->chain, m_hoverChain->index};
}

bool OverlayModel::overControl(QPointF point) const
{
    auto over = [point](const QRectF& frame) {
        return !frame.isEmpty() && frame.adjusted(-4, -4, 4, 4).contains(point);
    };
    if (const std::optional<QRectF> strip = toolStripRect(); strip && over(*strip))
        return true;
    return std::any_of(m_controls.begin(), m_controls.end(), over);
}

void OverlayModel::clearElementHover(OverlayEffects& effects)
{
    if (!m_elementHover && !m_hoverChain)
        return;
    m_elementHover.reset();
    m_hoverChain.reset();
    m_scrollStep = 0;
    effects.dirty = full();
}

void OverlayModel::stepEdit(const OverlayEdit& edit, QPointF start, QPointF point, bool square, OverlayEffects& effects)
{
    const bool changed = edit.target.kind == EditTarget::Kind::area
        ? OverlayEditing::resizeArea(m_regions, edit, point, m_bounds)
        : OverlayEditing::applyEdit(m_regions, edit, start, point, square);
    if (changed)
        effects.dirty = full();
}

void OverlayModel::finishEdit(const OverlayEdit& edit, bool dragged, QPointF start, OverlayEffects& effects)
{
    const std::optional<int> found = OverlayEditing::regionOf(m_regions, edit);
    if (!found)
        return;
    const int n = *found;
    std::optional<int> chosen = n;
    if (dragged) {
        QString thing = QStringLiteral("area");
        if (edit.target.kind == EditTarget::Kind::cover)
            thing = QStringLiteral("cover");
        else if (edit.target.kind == EditTarget::Kind::mark)
            thing = edit.grip.kind == EditGrip::Kind::tip ? QStringLiteral("arrow tip") : QStringLiteral("mark");
        const bool resized =
            edit.target.kind == EditTarget::Kind::area || edit.grip.kind == EditGrip::Kind::handle;
        effects.logLines << QStringLiteral("%1 %2 in area %3")
                                .arg(thing, resized ? QStringLiteral("resized") : QStringLiteral("moved"),
                                     areaNumber(n));
    } else if (m_active != n) {
        effects.logLines << QStringLiteral("click → area %1 active").arg(areaNumber(n));
    } else if (edit.target.kind == EditTarget::Kind::mark) {
        const QList<AreaMark>& marks = std::as_const(m_regions)[n].marks;
        if (edit.viaBadge) {
            const int i = edit.target.index;
            if (edit.mark && i >= 0 && i < marks.size() && marks[i].number == edit.mark->number) {
                pushUndo();
                m_regions[n].marks.removeAt(i);
                effects.logLines << QStringLiteral("mark removed from area %1").arg(areaNumber(n));
            }
        } else if (m_tool == MarkTool::point && edit.grip.kind != EditGrip::Kind::tip) {
            // A click on a shape's outline with the point tool is a click in
            // the area: it numbers that place.
            chosen = OverlayHits::smallestRegion(m_regions, start);
            if (chosen)
                placeMark(*chosen, start, MarkKind::of(MarkTool::point), effects);
            else
                chosen = n;
        }
    } else if (edit.target.kind == EditTarget::Kind::cover && edit.grip.kind == EditGrip::Kind::move) {
        const int i = edit.target.index;
        if (i >= 0 && i < m_regions[n].covers.size() && m_regions[n].covers.size() == edit.coverCount) {
            pushUndo();
            m_regions[n].covers.removeAt(i);
            effects.logLines << QStringLiteral("cover removed from area %1").arg(areaNumber(n));
        }
    }
    chooseInto(*chosen, effects);
}

OverlayEffects OverlayModel::updateEditHover(QPointF point)
{
    OverlayEffects effects;
    const bool control = overControl(point);
    std::optional<std::pair<int, EditTarget>> highlight;
    bool found = false;
    if (!control && m_multiRegion && !m_press && !OverlayHits::markHit(m_regions, point)) {
        if (const std::optional<OverlayEdit> edit = editHit(point)) {
            effects.cursor = cursorFor(edit->grip);
            m_editCursorShown = true;
            highlight = std::pair{edit->region, edit->target};
            found = true;
        } else {
            for (int a = int(m_regions.size()) - 1; a >= 0 && !highlight; --a) {
                const SelectedRegion& area = m_regions[a];
                for (int m = int(area.marks.size()) - 1; m >= 0; --m) {
                    const std::optional<QRectF> rect = area.marks[m].shape.rect();
                    if (!rect)
                        continue;
                    const double r = OverlayEditing::highlightReach;
                    if (rect->translated(area.rect.topLeft()).adjusted(-r, -r, r, r).contains(point)) {
                        highlight = std::pair{a, EditTarget::mark(m)};
                        break;
                    }
                }
            }
        }
    }
    if (!found) {
        std::optional<int> k;
        if (!m_press && m_regions.isEmpty() && !control && m_hoverWindow)
            k = OverlayHits::areaGrip(*m_hoverWindow, point);
        if (k) {
            effects.cursor = cursorFor(EditGrip::at(*k));
            m_editCursorShown = true;
        } else if (m_editCursorShown) {
            m_editCursorShown = false;
            effects.cursor = Qt::CrossCursor;
        }
    }
    if (highlight != m_hoverEdit) {
        m_hoverEdit = highlight;
        effects.dirty = full();
    }
    return effects;
}

void OverlayModel::elementHoverAfterMove(QPointF point, OverlayEffects& effects)
{
    if (!m_smartBox || !takesElements(m_tool) || m_press)
        return;
    const bool probes = OverlayHits::smallestRegion(m_regions, point) && !OverlayHits::markHit(m_regions, point)
                        && !editHit(point) && !OverlayHits::toolHit(toolStripRect(), point);
    if (probes) {
        effects.probe = point;
        return;
    }
    effects.dropProbe = true;
    clearElementHover(effects);
}

OverlayEffects OverlayModel::probeFinished(const std::optional<ElementChain>& chain, QPointF point)
{
    OverlayEffects effects;
    const std::optional<int> region = OverlayHits::smallestRegion(m_regions, point);
    if (!takesElements(m_tool) || m_press || !region || !chain || chain->elements.isEmpty()) {
        effects.dropProbe = true;
        clearElementHover(effects);
        return effects;
    }
    const int last = int(chain->elements.size()) - 1;
    int index = std::clamp(chain->start, 0, last);
    // The same element under the pointer keeps the member the wheel chose.
    if (m_hoverChain && m_hoverChain->region == *region && !m_hoverChain->chain.elements.isEmpty()
        && m_hoverChain->chain.elements.front() == chain->elements.front())
        index = std::min(last, m_hoverChain->index);
    m_hoverChain = HoverChain{*region, *chain, index};
    const ElementChain::Element& element = chain->elements[index];
    m_elementHover = ElementHover{*region, element.frame, element.info};
    effects.dirty = full();
    return effects;
}

OverlayEffects OverlayModel::scroll(double delta, bool precise)
{
    OverlayEffects effects;
    if (!m_hoverChain || !takesElements(m_tool))
        return effects;
    effects.used = true;
    if (!std::isfinite(delta))
        return effects;
    m_scrollStep += delta;
    const double step = precise ? 14 : 1;
    if (std::abs(m_scrollStep) < step)
        return effects;
    const int direction = m_scrollStep > 0 ? 1 : -1;
    m_scrollStep = 0;
    const int last = int(m_hoverChain->chain.elements.size()) - 1;
    const int index = std::clamp(m_hoverChain->index + direction, 0, std::max(last, 0));
    if (index == m_hoverChain->index || last < 0)
        return effects;
    m_hoverChain->index = index;
    const ElementChain::Element& element = m_hoverChain->chain.elements[index];
    m_elementHover = ElementHover{m_hoverChain->region, element.frame, element.info};
    effects.dirty = full();
    return effects;
}

} // namespace tolvan
