#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

namespace tolvan {

class Preferences;

// The one-time tips a moment after a saved shot: first where the shot went
// (unless the walkthrough is showing or the shot went to a review draft),
// later, once the agent has read a session of the project, that one shot
// can hold several places. Each tip is shown at most once per user: its
// flag in the settings is set when the tip is handled.
struct ShotTips {
    Q_DECLARE_TR_FUNCTIONS(ShotTips)

public:
    struct Tip {
        QString text;
        double seconds = 0;

        bool operator==(const Tip&) const = default;
    };

    static constexpr double firstShotSeconds = 7;
    static constexpr double readSeconds = 8;

    // The tip to show after this shot, at most one, with the settings' flags
    // updated; none when nothing is to be shown now. `welcomeVisible`: the
    // walkthrough is on the screen.
    static std::optional<Tip> next(Preferences& preferences, bool welcomeVisible);

    // The read tip for the stored note key: without its second sentence
    // when the note key is off; a value that names no key is Alt+Super+N.
    static QString readTip(const QString& noteHotKeyRaw);
};

} // namespace tolvan
