// The settings window's content over a real settings file: the page list per
// mode, requests to show a page, the mode-change rule and the warning dot.
#include "settings/CapturePage.h"
#include "settings/NotchPage.h"
#include "settings/SettingsFixture.h"

#include <QListWidget>
#include <QScrollArea>

namespace tolvan {
namespace {

using Page = SettingsView::Page;

class SettingsViewTest : public test::SettingsFixture {
protected:
    static QStringList sidebarTitles(const SettingsView& view)
    {
        QStringList titles;
        for (int i = 0; i < view.sidebar()->count(); ++i)
            titles.append(view.sidebar()->item(i)->text());
        return titles;
    }
    static void giveReviewers(SettingsView& view)
    {
        view.setPageFactory(Page::reviewers, [](SettingsView&) { return new QLabel(QStringLiteral("reviewers")); });
    }
};

TEST_F(SettingsViewTest, PagesFollowTheModeAndTheReviewersPageWaitsForItsContent)
{
    SettingsView view(sources(), std::nullopt);
    EXPECT_EQ(view.size(), QSize(900, 620));
    const QStringList buildTitles{"General", "Agent",   "Project",            "Keys",       "Capture", "Voice",
                                  "Island",  "Reviewers", "Access and privacy", "Statistics", "About"};
    QStringList withoutReviewers = buildTitles;
    withoutReviewers.removeAll(QStringLiteral("Reviewers"));
    EXPECT_EQ(sidebarTitles(view), withoutReviewers);
    giveReviewers(view);
    EXPECT_EQ(sidebarTitles(view), buildTitles);

    const struct {
        const char* mode;
        QStringList titles;
    } cases[] = {
        {"review", {"General", "Keys", "Capture", "Voice", "Island", "Access and privacy", "Statistics", "About"}},
        {"Review", buildTitles}, // only the exact raw value is review
        {"", buildTitles},
        {"build", buildTitles},
    };
    for (const auto& c : cases) {
        prefs.setModeRaw(QString::fromLatin1(c.mode));
        EXPECT_EQ(sidebarTitles(view), c.titles) << c.mode;
        EXPECT_EQ(view.pages().size(), c.titles.size()) << c.mode;
    }
}

TEST_F(SettingsViewTest, ProjectRowReadsFilesWithTheChatAgentLive)
{
    SettingsView view(sources(), Page::project);
    EXPECT_EQ(view.header()->text(), QStringLiteral("Project"));
    prefs.setAgentRaw(QStringLiteral("chat"));
    EXPECT_EQ(view.sidebar()->item(2)->text(), QStringLiteral("Files"));
    EXPECT_EQ(view.header()->text(), QStringLiteral("Files"));
    for (const char* agent : {"codex", "bogus"}) {
        prefs.setAgentRaw(QString::fromLatin1(agent));
        EXPECT_EQ(view.sidebar()->item(2)->text(), QStringLiteral("Project")) << agent;
    }
}

TEST_F(SettingsViewTest, ShowPageDropsWhatTheModeDoesNotList)
{
    prefs.setModeRaw(QStringLiteral("review"));
    SettingsView view(sources(), Page::keys);
    giveReviewers(view);
    int changes = 0;
    QObject::connect(&view, &SettingsView::pageChanged, &view, [&changes] { ++changes; });
    for (const char* raw : {"reviewers", "agent", "bogus", "", "About"}) {
        view.showPage(QString::fromLatin1(raw));
        EXPECT_EQ(view.page(), Page::keys) << raw;
    }
    EXPECT_EQ(changes, 0);
    view.showPage(QStringLiteral("about"));
    EXPECT_EQ(view.page(), Page::about);
    EXPECT_EQ(view.header()->text(), QStringLiteral("About"));
    EXPECT_EQ(view.sidebar()->currentItem()->text(), QStringLiteral("About"));
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsViewTest, ModeChangeMovesAnUnlistedPageToGeneral)
{
    SettingsView view(sources(), std::nullopt);
    giveReviewers(view);
    view.showPage(QStringLiteral("reviewers"));
    ASSERT_EQ(view.page(), Page::reviewers);
    prefs.setModeRaw(QStringLiteral("review"));
    EXPECT_EQ(view.page(), Page::general);
    EXPECT_EQ(view.sidebar()->currentItem()->text(), QStringLiteral("General"));
    prefs.setModeRaw(QStringLiteral("build"));
    EXPECT_EQ(view.page(), Page::general); // no way back to the earlier page

    view.showPage(QStringLiteral("keys"));
    prefs.setModeRaw(QStringLiteral("review"));
    EXPECT_EQ(view.page(), Page::keys);
    // A write of the same mode is no change of mode.
    prefs.setModeRaw(QStringLiteral("review"));
    EXPECT_EQ(view.page(), Page::keys);
}

TEST_F(SettingsViewTest, AFirstPageTheModeDoesNotListOpensGeneral)
{
    prefs.setModeRaw(QStringLiteral("review"));
    for (Page first : {Page::agent, Page::project, Page::reviewers}) {
        SettingsView view(sources(), first);
        EXPECT_EQ(view.page(), Page::general);
        ASSERT_TRUE(view.sidebar()->currentItem());
        EXPECT_EQ(view.sidebar()->currentItem()->text(), QStringLiteral("General"));
    }
    SettingsView onVoice(sources(), Page::voice);
    EXPECT_EQ(onVoice.page(), Page::voice);
}

TEST_F(SettingsViewTest, SidebarClicksChooseAndTheChoiceCannotBeCleared)
{
    SettingsView view(sources(), std::nullopt);
    view.sidebar()->setCurrentRow(4);
    EXPECT_EQ(view.page(), Page::capture);
    EXPECT_TRUE(qobject_cast<CapturePage*>(view.content()));
    view.sidebar()->setCurrentRow(6);
    EXPECT_EQ(view.page(), Page::notch);
    EXPECT_TRUE(qobject_cast<NotchPage*>(view.content()));
    view.sidebar()->clearSelection();
    view.sidebar()->setCurrentItem(nullptr);
    EXPECT_EQ(view.page(), Page::notch);
    ASSERT_TRUE(view.sidebar()->currentItem());
    EXPECT_EQ(view.sidebar()->currentItem()->text(), QStringLiteral("Island"));
    EXPECT_EQ(view.sidebar()->selectedItems().size(), 1);
}

TEST_F(SettingsViewTest, PermissionDotFollowsTheWatcher)
{
    SettingsView view(sources(), std::nullopt);
    const auto privacyRow = [&view] {
        for (int i = 0; i < view.sidebar()->count(); ++i)
            if (view.sidebar()->item(i)->data(Qt::UserRole).toInt() == int(Page::privacy))
                return view.sidebar()->item(i);
        return static_cast<QListWidgetItem*>(nullptr);
    };
    ASSERT_TRUE(privacyRow());
    EXPECT_TRUE(view.showsPermissionDot());
    EXPECT_EQ(privacyRow()->toolTip(), QStringLiteral("A permission is missing"));
    probe->keys = true;
    watcher->refresh();
    EXPECT_TRUE(view.showsPermissionDot()); // the screen is still missing
    probe->screen = true;
    watcher->refresh();
    EXPECT_FALSE(view.showsPermissionDot());
    EXPECT_EQ(privacyRow()->toolTip(), QString());
    // The microphone plays no part in the dot.
    probe->sound = false;
    watcher->refresh();
    EXPECT_FALSE(view.showsPermissionDot());
    probe->screen = false;
    watcher->refresh();
    EXPECT_TRUE(view.showsPermissionDot());
}

TEST_F(SettingsViewTest, PicturesInBothModesAndThemes)
{
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const char* mode : {"build", "review"}) {
            prefs.setModeRaw(QString::fromLatin1(mode));
            probe->keys = probe->screen = QString::fromLatin1(mode) == QStringLiteral("review");
            watcher->refresh();
            for (Page page : {Page::capture, Page::notch}) {
                SettingsView view(sources(), page);
                view.setAutoFillBackground(true);
                picture(view, QStringLiteral("view-%1-%2-%3").arg(toString(page), QString::fromLatin1(mode), theme));
                EXPECT_LE(view.content()->width() + 56, view.detail()->viewport()->width() + 1);
            }
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
