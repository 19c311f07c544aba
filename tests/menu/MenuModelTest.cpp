/*
 * Checks MenuModel::build, which maps a MenuInput to an ordered list of MenuItems without any
 * widgets. The helpers flatten the content to rows or keys, so a whole order can be compared at
 * once. The tests cover the section order in each mode and the exact match on the mode word. They
 * also cover when the move row shows, the chat agent, the titles of the review rows, the notices
 * and how agent names are read.
 */
#include "menu/MenuModel.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tolvan;

namespace {

// Keeps the order and any repeats, such as several separators.
QList<MenuRow> rows(const MenuContent& content)
{
    QList<MenuRow> out;
    for (const MenuItem& item : content.items)
        out.append(item.row);
    return out;
}

QStringList keys(const MenuContent& content)
{
    QStringList out;
    for (const MenuItem& item : content.items)
        out.append(item.key);
    return out;
}

// Sets every input that makes some row appear. The last session lies in project A while the
// current project is B, so the move row shows too.
MenuInput everything(const QString& mode)
{
    MenuInput in;
    in.modeRaw = mode;
    in.agentRaw = QStringLiteral("claudeCode");
    in.project = QStringLiteral("/home/u/projects/B");
    in.preparing = true;
    in.waitingVersion = QStringLiteral("2.0");
    in.sessionHereDir = QStringLiteral("/home/u/projects/B/.screenshots/s1");
    in.lastSessionDir = QStringLiteral("/home/u/projects/A/.screenshots/s0");
    in.hasUnaddressed = true;
    in.unaddressedShots = 3;
    in.unaddressedNotes = 2;
    in.recipientName = QStringLiteral("Maker");
    in.lastError = QStringLiteral("Screen capture failed.");
    in.allGranted = false;
    return in;
}

} // namespace

TEST(MenuModel, SectionsComeInTheirOrder)
{
    using R = MenuRow;
    EXPECT_EQ(rows(MenuModel::build(everything(QStringLiteral("build")))),
              QList<MenuRow>({R::header, R::speechNotice, R::updateRow, R::captureButton, R::quickActions,
                              R::separator, R::projectRow, R::sessionCard, R::moveRow, R::editsRow, R::separator,
                              R::errorText, R::showLog, R::separator, R::permissionsRow, R::separator, R::settings,
                              R::help, R::quit}));
    // Review mode swaps the project, session, move and edits rows for the recipient, my-edits,
    // earlier-shots and draft rows; everything around them stays the same.
    EXPECT_EQ(rows(MenuModel::build(everything(QStringLiteral("review")))),
              QList<MenuRow>({R::header, R::speechNotice, R::updateRow, R::captureButton, R::quickActions,
                              R::separator, R::recipientRow, R::myEditsRow, R::earlierShotsRow, R::draftCard,
                              R::separator, R::errorText, R::showLog, R::separator, R::permissionsRow,
                              R::separator, R::settings, R::help, R::quit}));
    // Keys are unique: the view keeps one widget per key.
    const QStringList all = keys(MenuModel::build(everything(QStringLiteral("build"))));
    // The set is only as large as the list if no key repeats, so each separator needs a key of its
    // own.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());

    // Nothing to report: the lower separator follows the mode block at once.
    MenuInput quiet;
    quiet.modeRaw = QStringLiteral("build");
    EXPECT_EQ(rows(MenuModel::build(quiet)),
              QList<MenuRow>({R::header, R::captureButton, R::quickActions, R::separator, R::projectRow,
                              R::noSessionCard, R::editsRow, R::separator, R::settings, R::help, R::quit}));
    const MenuContent content = MenuModel::build(quiet);
    // find returns the first item with that row; these detail strings are the shortcuts shown
    // beside the entries.
    EXPECT_EQ(content.find(R::settings)->detail, "Ctrl+,");
    EXPECT_EQ(content.find(R::quit)->detail, "Ctrl+Q");
}

TEST(MenuModel, OnlyTheExactWordReviewIsReviewMode)
{
    // The match is exact in case and spacing, so "Review" and "review " both count as build mode.
    for (const char* mode : {"review", "Review", "", "xyz", "build", "review "}) {
        SCOPED_TRACE(mode);
        MenuInput in;
        in.modeRaw = QString::fromUtf8(mode);
        const MenuContent content = MenuModel::build(in);
        const bool review = in.modeRaw == QLatin1String("review");
        EXPECT_EQ(content.review, review);
        // The agent menu shows exactly when the mode is not review.
        EXPECT_EQ(content.agentMenu, !review);
        EXPECT_EQ(content.find(MenuRow::recipientRow).has_value(), review);
        EXPECT_EQ(content.find(MenuRow::editsRow).has_value(), !review);
    }
}

TEST(MenuModel, MoveRowFollowsTheProjectOfTheLastSession)
{
    struct Case {
        const char* name;
        std::optional<QString> last;
        std::optional<QString> project;
        bool shown;
    };
    // This path's parent folder is .screenshots inside /p/A, so projectOf gives /p/A.
    const QString inA = QStringLiteral("/p/A/.screenshots/2025-01-01-1");
    const QString elsewhere = QStringLiteral("/home/u/Pictures/Tolvan/2025-01-01-1");
    // A trailing slash still matches the project. A session in a project folder shows the row when
    // there is no current project. A session outside any project folder shows it only when a
    // project is set. ".Screenshots" differs in case and so is no project folder.
    const Case cases[] = {
        {"in A, project A", inA, QStringLiteral("/p/A"), false},
        {"in A, project A with a trailing slash", inA, QStringLiteral("/p/A/"), false},
        {"in A, project B", inA, QStringLiteral("/p/B"), true},
        {"in A, no project", inA, std::nullopt, true},
        {"no project folder, no project", elsewhere, std::nullopt, false},
        {"no project folder, a project", elsewhere, QStringLiteral("/p/A"), true},
        {"no last session", std::nullopt, QStringLiteral("/p/A"), false},
        {"parent named like it but not exactly", QStringLiteral("/p/A/.Screenshots/s"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuInput in;
        in.lastSessionDir = c.last;
        in.project = c.project;
        EXPECT_EQ(MenuModel::build(in).find(MenuRow::moveRow).has_value(), c.shown);
    }
    EXPECT_EQ(MenuModel::projectOf(inA), QStringLiteral("/p/A"));
    EXPECT_EQ(MenuModel::projectOf(elsewhere), std::nullopt);
}

TEST(MenuModel, ChatAgentHasNoProjectAndNoMoveRow)
{
    MenuInput in;
    // Even though the last session lies in a project folder, the chat agent gets neither the
    // project row nor the move row.
    in.agentRaw = QStringLiteral("chat");
    in.sendsToChat = true;
    in.lastSessionDir = QStringLiteral("/p/A/.screenshots/s");
    const MenuContent content = MenuModel::build(in);
    EXPECT_FALSE(content.find(MenuRow::projectRow));
    EXPECT_FALSE(content.find(MenuRow::moveRow));
    EXPECT_TRUE(content.find(MenuRow::noSessionCard));
    EXPECT_TRUE(content.find(MenuRow::editsRow));
    EXPECT_EQ(content.agent, Agent::chat);
}

TEST(MenuModel, ReviewRowsCountAndName)
{
    MenuInput in;
    in.modeRaw = QStringLiteral("review");
    in.sentDone = 2;
    // The count appears in the title only when sentDone is above zero.
    EXPECT_EQ(MenuModel::build(in).find(MenuRow::myEditsRow)->title, "My edits: 2 to check");
    in.sentDone = 0;
    EXPECT_EQ(MenuModel::build(in).find(MenuRow::myEditsRow)->title, "My edits");

    // Unaddressed shots wait for a recipient before the row shows.
    in.hasUnaddressed = true;
    in.unaddressedShots = 3;
    in.unaddressedNotes = 2;
    // Without a recipient the row stays hidden, even with shots waiting.
    EXPECT_FALSE(MenuModel::build(in).find(MenuRow::earlierShotsRow));
    in.recipientName = QStringLiteral("Maker");
    const std::optional<MenuItem> earlier = MenuModel::build(in).find(MenuRow::earlierShotsRow);
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->title, "Earlier screenshots: 3 screenshots · 2 notes");
    EXPECT_EQ(earlier->detail, "Taken before the invite — add to the edits for Maker");
    // A recipient but nothing waiting: no row.
    in.hasUnaddressed = false;
    EXPECT_FALSE(MenuModel::build(in).find(MenuRow::earlierShotsRow));

    // Which draft card shows depends only on whether sessionHereDir is set.
    EXPECT_TRUE(MenuModel::build(in).find(MenuRow::emptyDraftCard));
    in.sessionHereDir = QStringLiteral("/drafts/x");
    EXPECT_TRUE(MenuModel::build(in).find(MenuRow::draftCard));
    // A name holding a placeholder is inserted as it stands.
    in.recipientName = QStringLiteral("%@ %1 %lld");
    // hasUnaddressed is still false from above, so the row stays hidden until the next line sets
    // it.
    EXPECT_EQ(MenuModel::build(in).find(MenuRow::earlierShotsRow), std::nullopt);
    in.hasUnaddressed = true;
    EXPECT_EQ(MenuModel::build(in).find(MenuRow::earlierShotsRow)->detail,
              "Taken before the invite — add to the edits for %@ %1 %lld");
}

TEST(MenuModel, Notices)
{
    struct Case {
        const char* name;
        bool needsRelaunch;
        bool allGranted;
        bool restart;
        bool permissions;
    };
    // When a relaunch is needed, the restart row shows and the permissions row is left out,
    // whatever allGranted says.
    const Case cases[] = {
        {"all granted", false, true, false, false},
        {"something missing", false, false, false, true},
        {"restart wins over missing", true, false, true, false},
        {"restart alone", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuInput in;
        in.needsRelaunch = c.needsRelaunch;
        in.allGranted = c.allGranted;
        const MenuContent content = MenuModel::build(in);
        EXPECT_EQ(content.find(MenuRow::restartRow).has_value(), c.restart);
        EXPECT_EQ(content.find(MenuRow::permissionsRow).has_value(), c.permissions);
    }
    MenuInput in;
    in.waitingVersion = QStringLiteral("2.0");
    in.lastError = QStringLiteral("Screen capture is not allowed yet.");
    const MenuContent content = MenuModel::build(in);
    EXPECT_EQ(content.find(MenuRow::updateRow)->title, "Tolvan 2.0 is out — install");
    EXPECT_EQ(content.find(MenuRow::errorText)->title, "Screen capture is not allowed yet.");
    EXPECT_EQ(content.find(MenuRow::showLog)->title, "Show log");
    MenuInput missing;
    missing.allGranted = false;
    EXPECT_EQ(MenuModel::build(missing).find(MenuRow::permissionsRow)->title, "Permissions needed — set up…");
}

TEST(MenuModel, UnknownAgentReadsAsClaudeCode)
{
    // A name that is unknown or empty falls back to the default agent.
    EXPECT_EQ(MenuModel::agentOf(QStringLiteral("codex")), Agent::codex);
    EXPECT_EQ(MenuModel::agentOf(QStringLiteral("xyz")), Agent::claudeCode);
    EXPECT_EQ(MenuModel::agentOf(QString()), Agent::claudeCode);
}
