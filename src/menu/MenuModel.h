#pragma once

#include "session/Agent.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolvan {

// What the services say at one moment, as far as the menu reads it.
struct MenuInput {
    QString modeRaw;  // as stored; only "review" is review mode
    QString agentRaw; // as stored; unknown values read as Claude Code
    bool sendsToChat = false;
    std::optional<QString> project; // the current project folder
    bool preparing = false;         // the speech model is loading
    std::optional<QString> waitingVersion;
    // The session the next shot joins (build) or the current draft (review).
    std::optional<QString> sessionHereDir;
    QDateTime sessionHereCreated;
    qint64 sessionHereShots = 0;
    qint64 sessionHereNotes = 0;
    std::optional<QString> lastSessionDir;
    // What waits in the draft without a recipient.
    qint64 unaddressedShots = 0;
    qint64 unaddressedNotes = 0;
    bool hasUnaddressed = false;
    std::optional<QString> recipientName; // the current recipient's maker
    qint64 sentDone = 0;                  // sent edits the maker reports done
    qint64 inbox = 0;                     // received packages waiting
    std::optional<QString> lastError;
    bool needsRelaunch = false;
    bool allGranted = true;
    bool pinned = false; // an area is pinned

    bool operator==(const MenuInput&) const = default;
};

// The rows of the menu, top to bottom.
enum class MenuRow {
    header,
    speechNotice,
    updateRow,
    captureButton,
    quickActions,
    separator,
    projectRow,
    sessionCard,
    noSessionCard,
    moveRow,
    editsRow,
    recipientRow,
    myEditsRow,
    earlierShotsRow,
    draftCard,
    emptyDraftCard,
    errorText,
    showLog,
    restartRow,
    permissionsRow,
    settings,
    help,
    quit,
};

struct MenuItem {
    MenuRow row = MenuRow::separator;
    QString key;    // stable across rebuilds: the view keeps the row's widget by it
    QString title;  // already localized and filled
    QString detail; // second line, when the row has one

    bool operator==(const MenuItem&) const = default;
};

struct MenuContent {
    bool review = false;
    Agent agent = Agent::claudeCode;
    bool agentMenu = true; // the header's agent menu (build mode only)
    QList<MenuItem> items;

    bool operator==(const MenuContent&) const = default;
    // The first item of that row, if any.
    std::optional<MenuItem> find(MenuRow row) const;
};

// The menu's content as a pure function of what the services say.
namespace MenuModel {

MenuContent build(const MenuInput& input);

bool isReview(const QString& modeRaw);
// The stored agent, Claude Code when the text names none.
Agent agentOf(const QString& agentRaw);
// The project that holds a session folder: the folder above its
// ".screenshots" folder; none when the session lies elsewhere.
std::optional<QString> projectOf(const QString& sessionDir);
// Whether the move row shows for the last session.
bool showsMoveRow(bool sendsToChat, const std::optional<QString>& lastSessionDir,
                  const std::optional<QString>& project);

} // namespace MenuModel

} // namespace tolvan
