#include "platform/GlobalKeys.h"

#include "platform/X11GlobalKeys.h"

namespace tolvan {

GlobalKeys::~GlobalKeys() = default;

std::shared_ptr<GlobalKeys> GlobalKeys::acquire()
{
    // Main-thread state: the one instance while anybody holds it.
    static std::weak_ptr<GlobalKeys> current;
    if (std::shared_ptr<GlobalKeys> keys = current.lock(); keys && !keys->isLost())
        return keys;
    std::shared_ptr<GlobalKeys> keys = X11GlobalKeys::open();
    current = keys;
    return keys;
}

} // namespace tolvan
