#pragma once

#include "core/AppMode.h"
#include "session/Agent.h"
#include "session/Preset.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace tolvan {

class Preferences;

// What the next shot is sized and priced for: an agent and a preset. Made
// when needed, never stored. Everything but of(), current(), currentInvite()
// and wholeScreen() is a pure function, safe on any thread.
struct ImageBudget {
    Agent agent = Agent::claudeCode;
    Preset preset = Preset::builtIn().front();

    bool operator==(const ImageBudget&) const = default;

    // The pixel size an image of that pixel size is stored at: unchanged for
    // the "document" preset, else the agent's fit. Unusable sides count as 0.
    QSizeF fittedSize(QSizeF size) const;
    // The image tokens the agent's model spends on an image of that size.
    qint64 tokens(QSizeF size) const;
    // Counts of these agents are rough estimates, shown with "≈".
    bool isApproximate() const;
    // The chip text of a size as given (not fitted): "1000×500 · 648 tok".
    QString badge(QSizeF size) const;

    struct Screen {
        QSizeF size;   // fitted pixel size
        qint64 tokens = 0;
    };
    // A shot of the whole primary screen (else the first one; none: 0×0).
    // Main thread.
    Screen wholeScreen() const;

    // ceil(w / patch) × ceil(h / patch), with no lower bound of 1.
    static qint64 patches(QSizeF size, double patch);

    // What the maker of an invite asks for: raw values as the invite carries them.
    struct InviteChoice {
        std::optional<QString> agent;
        std::optional<QString> preset;
        bool operator==(const InviteChoice&) const = default;
    };

    // The budget an invite asks for: its agent (claudeCode when absent or
    // unknown) with its built-in preset ("claude-economy" when absent or unknown).
    static ImageBudget forInvite(const InviteChoice& invite);

    // The budget of the next shot from the stored settings and, in review
    // mode, the current recipient's invite (none: no recipient chosen).
    static ImageBudget choose(AppMode mode, const QString& agentRaw, const QString& presetID,
                              const std::optional<InviteChoice>& currentInvite);

    // Where the current recipient's invite comes from; the review exchange
    // sits above this library, so the application sets it at start. Until
    // then there is no recipient.
    using InviteProvider = std::function<std::optional<InviteChoice>()>;
    static void setCurrentInviteProvider(InviteProvider provider);
    static std::optional<InviteChoice> currentInvite();

    // The budget of the next shot by the stored mode, agent and preset of
    // these settings and the current invite. Main thread.
    static ImageBudget of(const Preferences& preferences);
    // The same for the program's settings store.
    static ImageBudget current();

private:
    QSizeF agentFit(QSizeF size) const;
};

} // namespace tolvan
