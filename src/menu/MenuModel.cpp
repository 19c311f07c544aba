/*
 * Turns one MenuInput snapshot into MenuContent: the mode and agent flags for the header, and the
 * ordered rows, each with a fixed key and any texts already known. build() is a pure function of
 * its input and relies on isReview, agentOf and showsMoveRow. These helpers are public, so
 * MenuSections applies the same rules when it draws. Rows whose texts come from live services,
 * such as the project row, session card, move row and draft card, get only a row kind and key
 * here. find() looks up the first item of a row kind.
 */
#include "menu/MenuModel.h"

#include "core/L10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tolvan {

namespace {

// "3 screenshots · 2 notes", each noun in the form its count wants.
QString shotsAndNotes(qint64 shots, qint64 notes)
{
    // The counts go in as the plural argument, so the translation picks the noun form for each
    // number. For example, shots 3 and notes 2 give "3 screenshots · 2 notes" in the source
    // language.
    return QCoreApplication::translate("tolvan::MenuModel", "%n screenshots", nullptr, int(shots))
        + QStringLiteral(" · ") + QCoreApplication::translate("tolvan::MenuModel", "%n notes", nullptr, int(notes));
}

} // namespace

// A linear scan that returns a copy of the first match. For separator, which build adds up to four
// times, this is always "separator.top".
std::optional<MenuItem> MenuContent::find(MenuRow row) const
{
    for (const MenuItem& item : items)
        if (item.row == row)
            return item;
    return std::nullopt;
}

namespace MenuModel {

bool isReview(const QString& modeRaw)
{
    // An exact, case-sensitive match; any other text, the empty one included, means build mode.
    return modeRaw == QLatin1String("review");
}

Agent agentOf(const QString& agentRaw)
{
    // Text that fromString cannot read falls back to Agent::claudeCode rather than leaving the
    // agent unset.
    return fromString<Agent>(agentRaw).value_or(Agent::claudeCode);
}

std::optional<QString> projectOf(const QString& sessionDir)
{
    // cleanPath comes first so a trailing slash cannot make path() return the session folder
    // itself. For example, "/p/app/.screenshots/s1/" cleans to "/p/app/.screenshots/s1", the
    // parent is "/p/app/.screenshots", its name matches, and the result is "/p/app".
    const QString parent = QFileInfo(QDir::cleanPath(sessionDir)).path();
    if (QFileInfo(parent).fileName() != QLatin1String(".screenshots"))
        return std::nullopt;
    return QFileInfo(parent).path();
}

bool showsMoveRow(bool sendsToChat, const std::optional<QString>& lastSessionDir,
                  const std::optional<QString>& project)
{
    // Sending to chat keeps no sessions in projects, and with no last session there is nothing to
    // move.
    if (sendsToChat || !lastSessionDir)
        return false;
    const std::optional<QString> holder = projectOf(*lastSessionDir);
    // The session lies outside any project and no project is chosen, so both sides agree.
    if (!holder && !project)
        return false;
    // Exactly one side has a project, so they differ and the row shows.
    if (!holder || !project)
        return true;
    // Cleaning both paths lets "/p/app/" and "/p/app" count as the same project.
    return QDir::cleanPath(*holder) != QDir::cleanPath(*project);
}

MenuContent build(const MenuInput& in)
{
    // Items are appended in call order, so the order of the add calls below is the menu's order
    // from top to bottom.
    MenuContent out;
    out.review = isReview(in.modeRaw);
    out.agent = agentOf(in.agentRaw);
    // The header's agent menu exists only in build mode.
    out.agentMenu = !out.review;
    QList<MenuItem>& items = out.items;
    const auto add = [&items](MenuRow row, const QString& key, const QString& title = {},
                              const QString& detail = {}) { items.append(MenuItem{row, key, title, detail}); };

    add(MenuRow::header, QStringLiteral("header"));
    if (in.preparing)
        add(MenuRow::speechNotice, QStringLiteral("speech"),
            QCoreApplication::translate("tolvan::MenuModel",
                "Getting speech recognition ready — after installing or updating Tolvan, up to a couple of minutes"));
    // The waiting version fills %@. The row is absent when no update waits.
    if (in.waitingVersion)
        add(MenuRow::updateRow, QStringLiteral("update"),
            L10n::format(QCoreApplication::translate("tolvan::MenuModel", "Tolvan %@ is out — install"),
                { *in.waitingVersion }));
    add(MenuRow::captureButton, QStringLiteral("capture"));
    add(MenuRow::quickActions, QStringLiteral("quick"));
    add(MenuRow::separator, QStringLiteral("separator.top"));

    if (!out.review) {
        // The project row, session card and move row take their texts from
        // the services when they are drawn (MenuSections).
        if (!in.sendsToChat)
            add(MenuRow::projectRow, QStringLiteral("project"));
        // sessionCard and noSessionCard share the key "session", as draftCard and emptyDraftCard
        // share "draft". The empty text names a project only when one is set and shots do not go
        // to chat.
        if (in.sessionHereDir)
            add(MenuRow::sessionCard, QStringLiteral("session"));
        else
            add(MenuRow::noSessionCard, QStringLiteral("session"),
                in.project && !in.sendsToChat
                    ? QCoreApplication::translate("tolvan::MenuModel", "No sessions in this project yet")
                    : QCoreApplication::translate("tolvan::MenuModel", "No sessions in this folder yet"),
                QCoreApplication::translate("tolvan::MenuModel", "The first screenshot starts one."));
        // Placed after the session card and before the edits row; see showsMoveRow for when it
        // appears.
        if (showsMoveRow(in.sendsToChat, in.lastSessionDir, in.project))
            add(MenuRow::moveRow, QStringLiteral("move"));
        // For example, inbox 3 gives "Edits waiting: 3"; zero or less gives the plain title.
        add(MenuRow::editsRow, QStringLiteral("edits"),
            in.inbox > 0
                ? L10n::format(QCoreApplication::translate("tolvan::MenuModel", "Edits waiting: %lld"), { in.inbox })
                : QCoreApplication::translate("tolvan::MenuModel", "Edits"));
    } else {
        add(MenuRow::recipientRow, QStringLiteral("recipient"));
        add(MenuRow::myEditsRow, QStringLiteral("myEdits"),
            in.sentDone > 0 ? L10n::format(
                QCoreApplication::translate("tolvan::MenuModel", "My edits: %lld to check"), { in.sentDone })
                            : QCoreApplication::translate("tolvan::MenuModel", "My edits"));
        // Needs both unaddressed shots and a recipient, because the detail line names the
        // recipient.
        if (in.hasUnaddressed && in.recipientName)
            add(MenuRow::earlierShotsRow, QStringLiteral("earlier"),
                L10n::format(QCoreApplication::translate("tolvan::MenuModel", "Earlier screenshots: %@"),
                    { shotsAndNotes(in.unaddressedShots, in.unaddressedNotes) }),
                L10n::format(QCoreApplication::translate(
                                 "tolvan::MenuModel", "Taken before the invite — add to the edits for %@"),
                    { *in.recipientName }));
        if (in.sessionHereDir)
            add(MenuRow::draftCard, QStringLiteral("draft"));
        else
            add(MenuRow::emptyDraftCard, QStringLiteral("draft"),
                QCoreApplication::translate("tolvan::MenuModel", "The draft is empty"),
                QCoreApplication::translate(
                    "tolvan::MenuModel", "Your screenshots with notes collect here until you send them."));
    }

    // Each optional block brings its own separator with its own key, so every key in the list
    // stays unique.
    if (in.lastError) {
        add(MenuRow::separator, QStringLiteral("separator.error"));
        add(MenuRow::errorText, QStringLiteral("error"), *in.lastError);
        add(MenuRow::showLog, QStringLiteral("showLog"), QCoreApplication::translate("tolvan::MenuModel", "Show log"));
    }
    // A pending relaunch takes precedence: when both apply, only the restart row shows and the
    // permissions row is left out.
    if (in.needsRelaunch) {
        add(MenuRow::separator, QStringLiteral("separator.permissions"));
        add(MenuRow::restartRow, QStringLiteral("restart"),
            QCoreApplication::translate("tolvan::MenuModel", "Restart to turn on screen capture"));
    } else if (!in.allGranted) {
        add(MenuRow::separator, QStringLiteral("separator.permissions"));
        add(MenuRow::permissionsRow, QStringLiteral("permissions"),
            QCoreApplication::translate("tolvan::MenuModel", "Permissions needed — set up…"));
    }

    // The bottom block is added in every mode and state.
    add(MenuRow::separator, QStringLiteral("separator.bottom"));
    add(MenuRow::settings, QStringLiteral("settings"), QCoreApplication::translate("tolvan::MenuModel", "Settings…"),
        QStringLiteral("Ctrl+,"));
    add(MenuRow::help, QStringLiteral("help"), QCoreApplication::translate("tolvan::MenuModel", "Help"));
    add(MenuRow::quit, QStringLiteral("quit"), QCoreApplication::translate("tolvan::MenuModel", "Quit"),
        QStringLiteral("Ctrl+Q"));
    return out;
}

} // namespace MenuModel

} // namespace tolvan
