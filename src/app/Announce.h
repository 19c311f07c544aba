#pragma once

#include "core/Notify.h"

#include <QString>

// News that should reach the user even where notifications are not allowed.
namespace tolvan::Announce {

// How long the toast stands in for a refused notification.
inline constexpr double toastSeconds = 6;

// Posts the notification; when `notify` refuses, shows `toast` for
// toastSeconds instead. True when the notification was posted.
bool notifyElseToast(Notify& notify, Notify::Kind kind, const QString& title, const QString& body,
                     const QString& toast);

} // namespace tolvan::Announce
