#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace tolvan {

// The desktop's own folder chooser, through the XDG desktop portal's
// FileChooser over D-Bus: the dialog the user knows from every other program
// on the desktop, with its places and bookmarks. Main thread only.
namespace PortalFolderChooser {

struct Request {
    QString title;
    QString acceptLabel; // "" keeps the chooser's own
    QString startIn;     // the folder shown first; "" leaves it to the chooser
};

struct Answer {
    enum class Outcome {
        chosen,
        cancelled,
        unavailable, // no portal with a folder chooser answered: show a dialog of our own
    };
    Outcome outcome = Outcome::unavailable;
    QString folder; // only for `chosen`
    QString why;    // only for `unavailable`: for the log
};

// Asks the portal on `bus` for one folder; `done` is called once, from the
// event loop, never before this returns. A portal that is neither running
// nor startable on demand, that offers no FileChooser able to choose
// folders, or that fails the request answers `unavailable`.
void chooseFolder(const Request& request, std::function<void(Answer)> done,
                  QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace PortalFolderChooser
} // namespace tolvan
