/*
 * Picks the tip to show after a saved shot from two shown-flags in the preferences. The first-shot
 * tip is handled first; the read tip is considered only on a later shot, once that flag is set.
 */
#include "app/ShotTips.h"

#include "core/HotKeyChoice.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "session/Delivery.h"
#include "session/ReadScan.h"
#include "settings/OnboardingStep.h"

#include <QDir>

namespace tolvan {

std::optional<ShotTips::Tip> ShotTips::next(Preferences& preferences, bool welcomeVisible)
{
    if (!preferences.hintAfterShotShown()) {
        if (welcomeVisible) {
            // The walkthrough's own last step answers the shot; at an
            // earlier step the shot was a try, and the tip waits.
            if (fromString<OnboardingStep>(preferences.onboardingStep()) == OnboardingStep::firstShot)
                preferences.setHintAfterShotShown(true);
            return std::nullopt;
        }
        // The flag is set before the review check, so a first shot that goes to a review draft
        // uses up the tip without showing it.
        preferences.setHintAfterShotShown(true);
        const Delivery delivery = Delivery::current(preferences);
        if (delivery.kind == Delivery::Kind::review)
            return std::nullopt;
        return Tip{Delivery::firstShotHint(delivery, preferences), firstShotSeconds};
    }
    // There is no read tip once it was shown, in review mode, or when shots go to the chat.
    if (preferences.hintAfterReadShown() || preferences.mode() == AppMode::review || preferences.sendsToChat())
        return std::nullopt;
    const std::optional<QString> project = preferences.projectURL();
    // The read tip waits until something in the project's .screenshots folder is marked read. With
    // no project, or nothing marked, the flag stays unset and a later shot checks again.
    if (!project || !ReadScan::anyMarked(QDir(*project).filePath(QStringLiteral(".screenshots"))))
        return std::nullopt;
    preferences.setHintAfterReadShown(true);
    return Tip{readTip(preferences.noteHotKeyRaw()), readSeconds};
}

QString ShotTips::readTip(const QString& noteHotKeyRaw)
{
    // A stored value that names no key falls back to optionCommandN. When the key is off, the
    // second sentence, which names the key, is left out.
    const HotKeyChoice key = fromString<HotKeyChoice>(noteHotKeyRaw).value_or(HotKeyChoice::optionCommandN);
    if (key == HotKeyChoice::off)
        return tr("Tip: one shot can hold several places — select them one after another, ↩ to finish");
    return L10n::format(tr("Tip: one shot can hold several places — select them one after another, ↩ to finish. "
                           "A thought without a shot — %@"),
                        {displayText(key)});
}

} // namespace tolvan
