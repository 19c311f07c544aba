#pragma once

#include "overlay/OverlayModel.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// The selection overlay's busy screen the overlay benchmarks work on.
namespace tolvan::bench {

constexpr double sceneWidth = 3840;
constexpr double sceneHeight = 2160;

// One press, drag and release along `path`.
inline void stroke(OverlayModel& model, const QList<QPointF>& path)
{
    model.press(path.front(), {});
    for (const QPointF& p : path.mid(1))
        model.drag(p, {});
    model.release(path.back(), {});
}

// 20 areas of 700 × 480 in a 5 × 4 grid on a 3840 × 2160 screen, each with
// a box, an oval, a 200-point line, an arrow and two covers; `note`, when
// given, is typed into each area as soon as it is drawn.
inline OverlayModel overlayScene(const std::optional<QString>& note = std::nullopt)
{
    OverlayModel model(QRectF(0, 0, sceneWidth, sceneHeight), 1, ImageBudget{}, true);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            const QPointF o(40 + column * 760, 40 + row * 530);
            stroke(model, {o, o + QPointF(350, 240), o + QPointF(700, 480)});
            if (note)
                model.noteEdited(*note);
            model.chooseTool(MarkTool::box, false);
            stroke(model, {o + QPointF(50, 50), o + QPointF(120, 100), o + QPointF(200, 150)});
            model.chooseTool(MarkTool::oval, false);
            stroke(model, {o + QPointF(250, 50), o + QPointF(320, 100), o + QPointF(400, 150)});
            // A zigzag keeps every one of its 200 corners through simplification.
            model.chooseTool(MarkTool::marker, false);
            QList<QPointF> zigzag;
            for (int i = 0; i < 200; ++i)
                zigzag.append(o + QPointF(50 + 3 * i, 250 + (i % 2 ? 12 : 0)));
            stroke(model, zigzag);
            model.chooseTool(MarkTool::arrow, false);
            stroke(model, {o + QPointF(500, 60), o + QPointF(560, 120), o + QPointF(620, 200)});
            model.chooseTool(MarkTool::cover, false);
            stroke(model, {o + QPointF(50, 380), o + QPointF(90, 410), o + QPointF(130, 440)});
            model.chooseTool(MarkTool::cover, false);
            stroke(model, {o + QPointF(200, 380), o + QPointF(240, 410), o + QPointF(280, 440)});
        }
    }
    return model;
}

} // namespace tolvan::bench
