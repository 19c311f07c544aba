#pragma once

#include "platform/GlobalKeys.h"
#include "platform/Platform.h"

#include <functional>
#include <memory>

namespace tolvan::test {

// The keyboard source the program hands its trigger monitors and hot keys:
// the loaded platform's, asked again at every start.
inline std::function<std::shared_ptr<GlobalKeys>()> platformKeys()
{
    return [] { return Platform::shared().globalKeys(); };
}

} // namespace tolvan::test
