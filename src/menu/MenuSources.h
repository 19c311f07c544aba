#pragma once

#include <functional>

namespace tolvan {

class InboxCounts;
class PermissionWatcher;
class Preferences;
class RecipientStore;
class ScreenshotService;
class SessionStore;
class Updates;

// The services the menu reads. Absent ones read as empty: no session, no
// recipient, no counts, no waiting update, no error, all permissions.
struct MenuSources {
    Preferences* preferences = nullptr;
    SessionStore* sessions = nullptr;
    PermissionWatcher* permissions = nullptr;
    RecipientStore* recipients = nullptr;
    InboxCounts* counts = nullptr;
    Updates* updates = nullptr;
    ScreenshotService* service = nullptr;
    // Whether Help lists "Write to the developer…": only where the build
    // can seal and deliver a message to the developer.
    bool developerFeedback = false;
    // Whether the speech model is loading; unset reads as false.
    std::function<bool()> preparing;
};

} // namespace tolvan
