#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvan {

// The overlay's drawing tools, in the order of the tool strip and of the keys
// Ctrl+1 … Ctrl+6.
enum class MarkTool { point, box, oval, cover, arrow, marker };

// All tools in strip order.
QList<MarkTool> markTools();

// The tool of a strip cell or key index 0–5; none outside.
std::optional<MarkTool> markToolAt(int index);

// The tool's name in the tool strip, translated: "Point", "Box", "Oval",
// "Hide", "Arrow", "Marker".
QString title(MarkTool tool);

} // namespace tolvan
