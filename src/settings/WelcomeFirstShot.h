#pragma once

#include "core/Trigger.h"
#include "session/Delivery.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace tolvan {
class Preferences;
}

// What the walkthrough's last page says, decided from the settings as they
// are now. No state of its own; the page only lays these texts out.
namespace tolvan::welcome {

// The line under "All set": where shots go and what to do when something is
// off. `recipient` is the maker's name in review mode, when there is one.
QString allSetDetail(const Preferences& prefs, const std::optional<QString>& recipient);

// What to do with the first shot, by where it went.
struct NextAfterShot {
    enum class Kind {
        review,          // send the edits from the menu
        clipboardEditor, // paste into "your editor"
        clipboardAgent,  // paste into the named agent
        skillMissing,    // the project lacks the agent's skill: offer to add it
        chat,            // paste into the chat
        project,         // type the command in the agent
    };
    Kind kind = Kind::review;
    QString text;
    // skillMissing and project: the command, never translated.
    QString command;
    // project: the agent's second way to call the command, when it has one.
    std::optional<QString> alternative;
    bool operator==(const NextAfterShot&) const = default;
};
NextAfterShot nextAfterShot(const Preferences& prefs, const Delivery& delivery);

// The offer to choose a project folder: build mode, an agent that reads a
// project, none chosen yet; otherwise none.
std::optional<QString> noProjectOffer(const Preferences& prefs);

// The command the agent is called with: "$tolvan" for Codex, "/tolvan" for
// every other agent, an unknown one included.
QString agentCommand(const Preferences& prefs);

// The words beside the drawn key caps: the key's side, then ", twice" for a
// double tap ("right, twice"; empty for a single tap of fn).
QString keyCaption(const Trigger& trigger);

// How the island is introduced and how it greets, for the main screen's
// island rectangle (width 0: the virtual island) and the resting setting.
QString islandExplanation(const QRectF& notch, bool notchRest);
QString greetingTitle(const QRectF& notch, bool notchRest);

} // namespace tolvan::welcome
