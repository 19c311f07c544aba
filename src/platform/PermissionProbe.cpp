#include "platform/PermissionProbe.h"

#include "platform/X11PermissionProbe.h"

namespace tolvan {

PermissionProbe::~PermissionProbe() = default;

std::unique_ptr<PermissionProbe> PermissionProbe::create()
{
    return std::make_unique<X11PermissionProbe>();
}

} // namespace tolvan
