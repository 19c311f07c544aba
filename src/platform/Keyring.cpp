#include "platform/Keyring.h"

#include "platform/FileKeyring.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/SystemKeyring.h"

namespace tolvan {

Keyring::~Keyring() = default;

Keyring& Keyring::shared()
{
    static SecretServiceKeyring secrets;
    static FileKeyring files(FileKeyring::defaultFolder());
    static SystemKeyring keyring(secrets, &SecretServiceKeyring::isRunning, files);
    return keyring;
}

} // namespace tolvan
