#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileDialog;

namespace tolvan::FileDialogs {

// The answer of a panel: the file or folder chosen, none when cancelled.
using Done = std::function<void(std::optional<QString>)>;

// Where a panel opens: the folder asked for while it exists, else the home
// folder (never the program's working folder, which means nothing to the
// user).
QString startFolder(const std::optional<QString>& startIn);

// Shows the dialog application-modal without blocking the event loop and
// deletes it when it closes; `done` gets the first file chosen.
void run(QFileDialog* dialog, Done done);

// The program's folder panel: the desktop's own chooser through its portal
// when one runs, else the toolkit's dialog (folders only; new ones may be
// made in it). A panel without a prompt keeps the dialog's own button text.
void chooseFolder(const QString& message, const QString& prompt, const std::optional<QString>& startIn, Done done);

} // namespace tolvan::FileDialogs
