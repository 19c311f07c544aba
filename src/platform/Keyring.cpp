#include "platform/Keyring.h"

namespace tolvan {

Keyring::~Keyring() = default;

void Keyring::unlock(const QStringList&, QObject*, std::function<void(bool unlocked)> done)
{
    done(true);
}

} // namespace tolvan
