/*
 * Builds the alert shown when an action stops because this computer's keys could not be had.
 * alert() asks DeviceKeys where the keyring stands and logs the answer. It then pairs the action's
 * sentence, or the locked sentence, with advice() for that place. advice() appends fileStoreCost()
 * wherever it points the user to the file store. show() hands the alert to Prompts with a callback
 * that ignores the button and returns the sentence it used. otherStore() is a separate alert for a
 * file-store start while the login keyring holds keys from before.
 */
#include "review/KeysAlert.h"

#include "core/L10n.h"
#include "core/Log.h"
#include "exchange/DeviceKeys.h"
#include "platform/FileKeyring.h"

namespace tolvan {

QString KeysAlert::fileStoreCost(const QString& fileStore)
{
    // L10n::format puts the folder in place of %@. The same cost sentence closes every case that
    // suggests TOLVAN_KEYRING=file.
    return L10n::format(tr("Tolvan then keeps its keys as files in %@ that only you can read (mode 0600), without "
                           "the keyring's encryption and password: anyone who can read your files can read the keys."),
                        {fileStore});
}

QString KeysAlert::advice(Keyring::Place place, const QString& fileStore)
{
    // Separates the advice into paragraphs inside the alert's informative text.
    const QString between = QStringLiteral("\n\n");
    switch (place) {
    // Locked keys exist, so unlocking comes first. The file store is offered only as the fallback,
    // with its cost spelled out.
    case Keyring::Place::locked:
        return tr("Tolvan keeps its keys in your login keyring, and it is locked. Unlock it, then try again: enter "
                  "your login password when the desktop asks for it, or unlock the keyring in its app (Passwords and "
                  "Keys, say).")
               + between + tr("Where no keyring can be unlocked, quit Tolvan and start it with the variable "
                              "TOLVAN_KEYRING=file.")
               + u' ' + fileStoreCost(fileStore);
    case Keyring::Place::open:
        return tr("The keyring did not hand Tolvan its keys. Try again.") + between
               + tr("Should it keep refusing, quit Tolvan and start it with the variable TOLVAN_KEYRING=file.") + u' '
               + fileStoreCost(fileStore);
    // The file store is already in use here, so there is no cost sentence. The folder is named so
    // the user can check it.
    case Keyring::Place::files:
        return L10n::format(tr("Tolvan keeps its keys as files in %@ (no keyring service runs here, or "
                               "TOLVAN_KEYRING=file is set), and they could not be read or written there. Check that "
                               "the folder is yours and the disk has room, then try again."),
                            {fileStore});
    case Keyring::Place::none:
        return tr("No keyring runs here. Start Tolvan with the variable TOLVAN_KEYRING=file.") + u' '
               + fileStoreCost(fileStore);
    }
    // Reached only for a Place value outside the four enumerators, which gets empty advice.
    return {};
}

Prompts::Alert KeysAlert::alert(const QString& message)
{
    const Keyring::Place place = DeviceKeys::shared().keyringPlace();
    // The place is logged by name, so the log shows which advice the user was given.
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("keys alert shown (keyring: %1)").arg(DeviceKeys::toString(place)));
    // Behind a locked keyring the keys exist: nothing refused to make them,
    // the keyring was only not unlocked.
    return {.message = place == Keyring::Place::locked ? lockedMessage() : message,
            .informative = advice(place, Log::shortPath(FileKeyring::defaultFolder())),
            .buttons = {tr("OK")}};
}

QString KeysAlert::lockedMessage()
{
    return tr("Tolvan could not use its keys: the keyring is locked.");
}

Prompts::Alert KeysAlert::otherStore()
{
    return {.message = tr("Tolvan's keys in the login keyring cannot be reached"),
            .informative = L10n::format(tr("Tolvan was started with TOLVAN_KEYRING=file and keeps its keys as files "
                                           "in %@, while the keys it made before are in your login keyring. What "
                                           "those keys sealed cannot be opened here: your invites, the links you "
                                           "added and the replies to your edits stay aside, untouched."),
                                        {Log::shortPath(FileKeyring::defaultFolder())})
                           + QStringLiteral("\n\n")
                           + tr("To use them again, quit Tolvan and start it without TOLVAN_KEYRING."),
            .buttons = {tr("OK")}};
}

QString KeysAlert::show(Prompts& prompts, const QString& message)
{
    Prompts::Alert shown = alert(message);
    // The sentence is copied before the alert is moved into prompts. The caller's window line then
    // shows exactly what the alert said.
    QString said = shown.message;
    prompts.alert(std::move(shown), [](int) {});
    return said;
}

} // namespace tolvan
