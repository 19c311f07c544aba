#pragma once

// Readable GoogleTest failure messages for capture contexts.
#include "session/CaptureContext.h"

#include <ostream>

namespace tolvan {

inline void PrintTo(const CaptureContext& c, std::ostream* out)
{
    auto text = [](const std::optional<QString>& s) { return s ? '"' + s->toStdString() + '"' : std::string("-"); };
    *out << "{app " << text(c.app) << ", title " << text(c.windowTitle) << ", scale " << c.scale << ", id "
         << text(c.bundleID) << ", pid " << (c.pid ? std::to_string(*c.pid) : std::string("-")) << "}";
}

} // namespace tolvan
