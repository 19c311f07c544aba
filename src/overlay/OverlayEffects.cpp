#include "overlay/OverlayEffects.h"

#include "core/Log.h"

namespace tolvan {

void OverlayEffects::writeLog() const
{
    for (const QString& line : logLines)
        Log::write(Log::Level::info, Log::Category::capture, line);
}

} // namespace tolvan
