#pragma once

#include <chrono>

// The numbers the overlay's pointer and keyboard rules are built on, in view
// points (1 pt = 1 logical pixel) unless said otherwise.
namespace tolvan::OverlayMetrics {

// A press becomes a drag once the pointer has been this far from the press
// point; from then on the press stays a drag, wherever it is released.
inline constexpr double dragDistance = 5;
// The smallest area a drag makes, in both directions.
inline constexpr double minimumAreaSide = 3;
// Free-hand points closer than this to the last recorded one are skipped.
inline constexpr double penSpacing = 1.5;
// A badge is under the pointer within this distance of its centre.
inline constexpr double badgeReach = 15;
// An area's corner is caught within this distance, its edges within the next.
inline constexpr double cornerReach = 10;
inline constexpr double edgeReach = 6;
// A window is offered only when its visible part is at least this large.
inline constexpr double minimumWindowSide = 8;
// Tool-strip cells: their narrowest width (wider when a title and its key
// need more) and the first cell's offset in the strip.
inline constexpr double toolCellWidth = 106;
inline constexpr double toolCellOffset = 4;
// Snapshots kept for undo.
inline constexpr int undoDepth = 50;
// The same tool key twice within this time keeps the tool after a mark.
inline constexpr std::chrono::milliseconds stickyKeyWindow{500};

} // namespace tolvan::OverlayMetrics
