#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

namespace tolvan {

class Preferences;

// Where shots go now, decided from the settings on every call, and the
// sentences that tell the user after a shot. No state of its own.
struct Delivery {
    Q_DECLARE_TR_FUNCTIONS(Delivery)

public:
    enum class Kind {
        review,    // review mode: shots collect in the recipient's draft
        chat,      // build mode with the chat agent: the answer goes to a chat
        clipboard, // build mode without a project: save folder and clipboard
        project,   // build mode with a project: the agent reads the session
    };

    Kind kind = Kind::clipboard;
    QString command;           // project: what the user types, "/tolvan" or "$tolvan"
    bool skillMissing = false; // project: the project has no skill file for the agent yet

    bool operator==(const Delivery&) const = default;

    static Delivery review() { return {Kind::review, {}, false}; }
    static Delivery chat() { return {Kind::chat, {}, false}; }
    static Delivery clipboard() { return {Kind::clipboard, {}, false}; }
    static Delivery project(const QString& command, bool skillMissing) { return {Kind::project, command, skillMissing}; }

    // The delivery for the settings as they are now (the skill file is
    // looked for in the project each time).
    static Delivery current();
    static Delivery current(const Preferences& preferences);

    // The sentences. The agent is named as the settings say now.
    // The headline after an ordinary shot; none for chat and review.
    static std::optional<QString> afterShot(const Delivery& delivery);
    static std::optional<QString> afterShot(const Delivery& delivery, const Preferences& preferences);
    // The longer hint after the very first shot.
    static QString firstShotHint(const Delivery& delivery);
    static QString firstShotHint(const Delivery& delivery, const Preferences& preferences);
    // The next step after a page capture or a series; none for chat.
    static std::optional<QString> nextStep(const Delivery& delivery);
    static std::optional<QString> nextStep(const Delivery& delivery, const Preferences& preferences);
    // After a note typed without a shot was copied.
    static QString noteInClipboard();
    static QString noteInClipboard(const Preferences& preferences);

    // The agent's name in the sentences; none for the "other" agent, whose
    // sentences say "your editor". A stored value that names no agent counts
    // as Claude Code.
    static std::optional<QString> named(const Preferences& preferences);
};

} // namespace tolvan
