#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Removes the program's own data from this computer after one confirmation,
// and leaves everything it wrote into the user's projects alone. On the
// developer's own computer the device identity stays, because it opens the
// feedback that users send; the confirmation then says so.
namespace tolvan::Uninstall {

// The keyring services whose items go.
inline const QString atRestService = QStringLiteral("app.tolvan.linux.atrest");
inline const QString identityService = QStringLiteral("app.tolvan.linux.identity");

// What goes.
struct Paths {
    // Removed with everything inside: the data, cache and log folders.
    QStringList folders;
    // Removed: the settings file and the autostart entry.
    QStringList files;
    // Removed when nothing else is left in them: the settings folder.
    QStringList foldersIfEmpty;
    // Files inside `folders` that hold the identity (the file keyring); they
    // stay, with the folders above them, while the developer key is held.
    QStringList identityFiles;
    // The running program: moved to the Trash only when the user owns it and
    // it lies inside `home`; an installed package stays.
    QString executable;
    QString home;

    // This process's paths; the application names the file keyring.
    static Paths current(const QStringList& identityFiles);
};

// What the removal asks of the layers above.
struct Hooks {
    // True on the developer's own computer (the built-in key is this
    // computer's identity).
    std::function<bool()> developerKeyHeld;
    // Deletes every keyring item of a service.
    std::function<void(const QString& service)> removeService;
};

// The confirmation: message, informative text and the two buttons, the
// first ("Remove") being the default.
struct Question {
    QString message;
    QString informative;
    QString removeButton;
    QString cancelButton;
};

Question question(bool developerKeyHeld, bool removesProgram);

// Whether `executable` goes too: owned by this user and inside `home`.
bool removesProgram(const QString& executable, const QString& home);

// The removal: the keyring items, the folders, the files and perhaps the
// program. Logs nothing; every step goes on when one before it failed.
void run(const Paths& paths, const Hooks& hooks);

// Asks `confirm` with the question; when it answers true, removes everything
// and ends the process with status 0 without the normal quit path.
// Returns only when the user cancelled.
void confirmAndRun(const Paths& paths, const Hooks& hooks, const std::function<bool(const Question&)>& confirm);

} // namespace tolvan::Uninstall
