/*
 * Lists the six drawing tools in strip order and maps indices and tools to that order and to
 * translated names.
 */
#include "overlay/MarkTool.h"

#include <QCoreApplication>

namespace tolvan {

QList<MarkTool> markTools()
{
    return {MarkTool::point, MarkTool::box, MarkTool::oval, MarkTool::cover, MarkTool::arrow, MarkTool::marker};
}

std::optional<MarkTool> markToolAt(int index)
{
    const QList<MarkTool> tools = markTools();
    // The list holds six tools, so any index outside 0–5 yields none.
    if (index < 0 || index >= tools.size())
        return std::nullopt;
    return tools[index];
}

QString title(MarkTool tool)
{
    switch (tool) {
    case MarkTool::point: return QCoreApplication::translate("MarkTool", "Point");
    case MarkTool::box: return QCoreApplication::translate("MarkTool", "Box");
    case MarkTool::oval: return QCoreApplication::translate("MarkTool", "Oval");
    case MarkTool::cover: return QCoreApplication::translate("MarkTool", "Hide");
    case MarkTool::arrow: return QCoreApplication::translate("MarkTool", "Arrow");
    case MarkTool::marker: return QCoreApplication::translate("MarkTool", "Marker");
    }
    // Reached only for a value outside the enumerators, such as a cast integer; it gives an empty
    // name.
    return {};
}

} // namespace tolvan
