#include "platform/PanelShapes.h"

namespace tolvan {

PanelShapes::~PanelShapes() = default;

bool PanelShapes::setVisibleRegion(quint64, const QRegion&)
{
    return false;
}

bool PanelShapes::watchCompositing(std::function<void()>)
{
    return false;
}

} // namespace tolvan
