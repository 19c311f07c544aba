/*
 * Posts the notification, and when `notify` refuses it shows the toast for toastSeconds and
 * returns false.
 */
#include "app/Announce.h"

#include "core/Toast.h"

namespace tolvan::Announce {

bool notifyElseToast(Notify& notify, Notify::Kind kind, const QString& title, const QString& body,
                     const QString& toast)
{
    if (notify.post(kind, title, body))
        return true;
    Toast::show(toast, toastSeconds);
    return false;
}

} // namespace tolvan::Announce
