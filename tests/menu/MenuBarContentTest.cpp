#include "MenuFixture.h"

#include "core/LogFile.h"
#include "menu/CapsuleMenuButton.h"
#include "menu/MenuHeader.h"
#include "menu/PanelRow.h"
#include "menu/MenuLook.h"
#include "menu/RowLabel.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetrics>
#include <QFile>
#include <QMenu>
#include <QUrl>

using namespace tolvan;
using namespace tolvan::test;
using namespace std::chrono_literals;

namespace {

// Receives what QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

QAction* item(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

using MenuBarContentTest = MenuFixture;

TEST_F(MenuBarContentTest, ActionsCloseThePanelFirstButQuitAndChoicesDoNot)
{
    struct Case {
        const char* mode;
        const char* row;
        const char* call;
        bool closes;
    };
    const Case cases[] = {
        {"build", "settings", "showSettings", true},
        {"build", "edits", "showInbox", true},
        {"build", "capture", "capture", true},
        {"review", "myEdits", "showMyEdits", true},
        {"build", "quit", "quit", false},
    };
    makePanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        prefs.setModeRaw(QString::fromUtf8(c.mode));
        openPanel();
        ASSERT_TRUE(panel->isVisible());
        actions.calls.clear();
        actions.openAtCall.clear();
        click(content().row(QString::fromUtf8(c.row)));
        ASSERT_EQ(actions.calls, QStringList{QString::fromUtf8(c.call)});
        // The window was already closed when the call came.
        EXPECT_EQ(actions.openAtCall.first(), !c.closes);
        EXPECT_EQ(panel->isVisible(), !c.closes);
        panel->close();
    }
}

TEST_F(MenuBarContentTest, BeforeTheWindowIsKnownTheCallRunsAndThePanelStays)
{
    makePanel(false);
    panel->show();
    ASSERT_EQ(content().hostWindow(), nullptr);
    click(content().row("settings"));
    EXPECT_EQ(actions.calls, QStringList{"showSettings"});
    EXPECT_TRUE(panel->isVisible());
    // A turn later the content knows its window, once.
    int reports = 0;
    content().onWindow = [&](QWidget* window) {
        ++reports;
        EXPECT_EQ(window, panel.get());
    };
    turn();
    EXPECT_EQ(content().hostWindow(), panel.get());
    content().rebuild();
    turn();
    EXPECT_EQ(reports, 1);
}

TEST_F(MenuBarContentTest, OpeningAnnouncesAChangeAndLooksAtTheFeedAfterHalfAnHour)
{
    makePanel();
    int announced = 0;
    QObject::connect(&service.sessions(), &SessionStore::changed, [&] { ++announced; });
    offerUpdate("1.4.2");
    const QString look = QStringLiteral("updates: looking at the feed (menu opened)");

    clock.advance(10min);
    {
        LogCapture log;
        openPanel();
        EXPECT_EQ(announced, 1);
        EXPECT_FALSE(log.contains(look));
        panel->close();
    }
    clock.advance(21min);
    {
        LogCapture log;
        openPanel();
        EXPECT_EQ(announced, 2);
        EXPECT_EQ(log.lines().filter(look).size(), 1);
        ASSERT_TRUE(waitUntil([&] { return updates.canCheck(); }));
        panel->close();
        // At once again: the look just made is recent.
        openPanel();
        EXPECT_EQ(log.lines().filter(look).size(), 1);
    }
}

TEST_F(MenuBarContentTest, NoLookWithoutAnEarlierOne)
{
    makePanel();
    LogCapture log;
    clock.advance(2h);
    openPanel();
    EXPECT_FALSE(log.contains(QStringLiteral("updates: looking at the feed (menu opened)")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MenuBarContentTest, RebuildsOncePerTurnInPlaceAndOnlyWhenShown)
{
    makePanel();
    openPanel();
    auto* settings = static_cast<PanelRow*>(content().row("settings"));
    QEnterEvent enter(QPointF(20, 10), settings->mapToGlobal(QPointF(20, 10)), settings->mapToGlobal(QPointF(20, 10)));
    QApplication::sendEvent(settings, &enter);
    ASSERT_TRUE(settings->hover());
    const int before = content().rebuildCount();
    prefs.setAgentRaw("codex");
    counts.setInbox(2);
    emit service.sessions().changed();
    EXPECT_EQ(content().rebuildCount(), before);
    turn();
    EXPECT_EQ(content().rebuildCount(), before + 1);
    // The rows that stay are the same widgets, in the state they had.
    EXPECT_EQ(content().row("settings"), settings);
    EXPECT_TRUE(settings->hover());
    EXPECT_EQ(static_cast<PanelRow*>(content().row("edits"))->title(), "Edits waiting: 2");

    panel->close();
    counts.setInbox(3);
    turn();
    EXPECT_EQ(content().rebuildCount(), before + 1);
    openPanel();
    EXPECT_EQ(static_cast<PanelRow*>(content().row("edits"))->title(), "Edits waiting: 3");
}

TEST_F(MenuBarContentTest, TheModeBlockSwapsAtOnceAndTheHeightFollows)
{
    makePanel();
    openPanel();
    const int buildHeight = panel->height();
    const int top = panel->geometry().top();
    prefs.setModeRaw("review");
    turn();
    EXPECT_TRUE(content().row("recipient"));
    EXPECT_FALSE(content().row("project"));
    EXPECT_EQ(panel->height(), content().height());
    EXPECT_NE(panel->height(), buildHeight);
    // Opened from a tray at the top: the top edge stays.
    EXPECT_EQ(panel->geometry().top(), top);
}

TEST_F(MenuBarContentTest, TheIconsReportOfTheClosingPressDoesNotReopen)
{
    makePanel();
    const QRect icon(500, 0, 22, 22);
    panel->toggle(icon);
    ASSERT_TRUE(panel->isVisible());
    // The press on the icon reaches the open popup first and closes it…
    const QPointF at = panel->mapFromGlobal(QPointF(icon.center()));
    QMouseEvent press(QEvent::MouseButtonPress, at, QPointF(icon.center()), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &press);
    ASSERT_FALSE(panel->isVisible());
    // …and the icon's own report of the same click, should it come, is
    // not taken for a new one.
    panel->toggle(icon);
    EXPECT_FALSE(panel->isVisible());
    // The next click opens it.
    panel->toggle(icon);
    EXPECT_TRUE(panel->isVisible());
    panel->close();

    // A press elsewhere does not swallow a click on the icon.
    panel->toggle(icon);
    QMouseEvent away(QEvent::MouseButtonPress, panel->mapFromGlobal(QPointF(50, 500)), QPointF(50, 500),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &away);
    ASSERT_FALSE(panel->isVisible());
    panel->toggle(icon);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MenuBarContentTest, OpenedFromBelowTheBottomEdgeStays)
{
    makePanel();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect icon(available.center().x(), available.bottom() - 20, 20, 20);
    panel->open(icon);
    turn();
    const int bottom = panel->geometry().bottom();
    EXPECT_EQ(bottom + 1, icon.top() - MenuPanel::edgeGap);
    const int buildHeight = panel->height();
    prefs.setModeRaw("review");
    turn();
    EXPECT_NE(panel->height(), buildHeight);
    EXPECT_EQ(panel->geometry().bottom(), bottom);
}

TEST_F(MenuBarContentTest, HeaderModeAndAgentMenus)
{
    makePanel();
    openPanel();
    auto* header = static_cast<MenuHeader*>(content().row("header"));
    QMenu* modes = header->modeButton()->menu();
    QMenu* agents = header->agentButton()->menu();

    // The current mode does nothing; the other one goes to the program.
    item(modes, "Build")->trigger();
    EXPECT_TRUE(actions.calls.isEmpty());
    EXPECT_TRUE(item(modes, "Build")->isChecked());
    item(modes, "Review")->trigger();
    EXPECT_EQ(actions.calls, QStringList{"setMode review"});
    EXPECT_TRUE(panel->isVisible());

    {
        LogCapture log;
        item(agents, "Codex")->trigger();
        EXPECT_EQ(prefs.agentRaw(), "codex");
        EXPECT_EQ(log.entries(), QStringList{"INFO settings: agent → codex (menu)"});
        turn();
        EXPECT_EQ(header->agentButton()->text(), "Codex");
        EXPECT_TRUE(item(agents, "Codex")->isChecked());
        EXPECT_TRUE(panel->isVisible());
    }
    {
        // A stored value that names no agent shows Claude Code, unwritten.
        prefs.setAgentRaw("xyz");
        turn();
        LogCapture log;
        EXPECT_EQ(header->agentButton()->text(), "Claude Code");
        EXPECT_TRUE(item(agents, "Claude Code")->isChecked());
        item(agents, "Claude Code")->trigger();
        EXPECT_EQ(prefs.agentRaw(), "xyz");
        EXPECT_TRUE(log.entries().isEmpty());
        EXPECT_TRUE(item(agents, "Claude Code")->isChecked());
    }

    EXPECT_TRUE(header->showsName());
    header->resize(200, header->height());
    EXPECT_FALSE(header->showsName());
    header->resize(content().width() - 12, header->height());

    prefs.setModeRaw("review");
    turn();
    EXPECT_TRUE(header->agentButton()->isHidden());
    EXPECT_EQ(header->modeButton()->text(), "Review");
}

TEST_F(MenuBarContentTest, HelpItemsCloseFirst)
{
    makePanel();
    for (const auto& [title, call] : {std::pair{"First steps…", "showWelcome -"},
                                      std::pair{"Write to the developer…", "showDeveloperFeedback"},
                                      std::pair{"Check for updates…", "checkForUpdates"}}) {
        SCOPED_TRACE(title);
        openPanel();
        actions.calls.clear();
        actions.openAtCall.clear();
        QWidget* help = content().row("help");
        click(help);
        auto* menu = help->findChild<QMenu*>("helpMenu");
        ASSERT_TRUE(menu);
        item(menu, QString::fromUtf8(title))->trigger();
        EXPECT_EQ(actions.calls, QStringList{QString::fromUtf8(call)});
        EXPECT_EQ(actions.openAtCall, QList<bool>{false});
        menu->close();
    }
}

TEST_F(MenuBarContentTest, HelpOffersNoFeedbackWhereNoneCanBeSent)
{
    developerFeedback = false;
    makePanel();
    openPanel();
    QWidget* help = content().row("help");
    click(help);
    auto* menu = help->findChild<QMenu*>("helpMenu");
    ASSERT_TRUE(menu);
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"First steps…", "Check for updates…"}));
    menu->close();
}

TEST_F(MenuBarContentTest, UpdateRowClosesAndChecks)
{
    makePanel();
    offerUpdate("2.0");
    openPanel();
    auto* row = static_cast<PanelRow*>(content().row("update"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), "Tolvan 2.0 is out — install");
    click(row);
    EXPECT_EQ(actions.calls, QStringList{"checkForUpdates"});
    EXPECT_EQ(actions.openAtCall, QList<bool>{false});
}

TEST_F(MenuBarContentTest, ErrorNoticeAndShowLogKeepThePanelOpen)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    makePanel();
    service.capture(CaptureRequest::interactive());
    ASSERT_EQ(service.lastError(), ScreenshotService::notAllowedText());
    openPanel();
    ASSERT_TRUE(content().row("error"));
    click(content().row("showLog"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(LogFile::shared().path())});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(actions.calls.isEmpty());
    QDesktopServices::unsetUrlHandler("file");
}

TEST_F(MenuBarContentTest, PermissionsRowOpensTheWalkthrough)
{
    // The microphone alone never asks.
    probe->sound = false;
    permissions->refresh();
    makePanel();
    openPanel();
    EXPECT_FALSE(content().row("permissions"));

    probe->keys = false;
    permissions->refresh();
    turn();
    ASSERT_TRUE(content().row("permissions"));
    click(content().row("permissions"));
    prefs.setHasSeenWelcome(true);
    openPanel();
    click(content().row("permissions"));
    EXPECT_EQ(actions.calls, QStringList({"showWelcome -", "showWelcome permissions"}));
    EXPECT_EQ(actions.openAtCall, QList<bool>({false, false}));
}

TEST_F(MenuBarContentTest, SpeechNoticeFollowsPreparing)
{
    makePanel();
    preparing = true;
    openPanel();
    EXPECT_TRUE(content().row("speech"));
    preparing = false;
    content().scheduleRebuild();
    turn();
    EXPECT_FALSE(content().row("speech"));
}

TEST_F(MenuBarContentTest, UnreadableSessionGivesTheNoSessionCard)
{
    const QString project = dir.filePath("project");
    prefs.selectProject(project);
    SessionStore& sessions = service.sessions();
    ASSERT_TRUE(sessions.nextIndex());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const auto saved = sessions.addImage(png, "png", SessionEntry{});
    ASSERT_TRUE(saved);
    makePanel();
    openPanel();
    ASSERT_TRUE(content().content().find(MenuRow::sessionCard));
    panel->close();

    QFile json(saved->directory + "/session.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    json.write("{ not json");
    json.close();
    openPanel();
    EXPECT_TRUE(content().content().find(MenuRow::noSessionCard));
}

TEST_F(MenuBarContentTest, HostileNamesStayOneShortenedLine)
{
    // A project folder's name as the row shows it: placeholders, a line
    // break, a right-to-left mark and ten thousand characters.
    const QString name = QStringLiteral("%@ %1 Ma\nker \u200F") + QString(10000, QChar(u'x'));
    prefs.setProjectPath("/p/" + name);
    makePanel();
    openPanel();
    auto* row = static_cast<RowLabel*>(content().row("project"));
    ASSERT_TRUE(row);
    // One title line and one detail line, however long the name.
    EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    EXPECT_EQ(row->detailShown().size(), 1);
    EXPECT_TRUE(row->detailShown().first().startsWith("Project · /p/%@ %1"));
    EXPECT_EQ(content().width(), MenuBarContent::contentWidth);
    const QString shown = row->titleShown();
    // Shortened in the middle: the start and the end stay, placeholders as written.
    EXPECT_TRUE(shown.startsWith("%@ %1 Ma ker"));
    EXPECT_TRUE(shown.endsWith("xxx"));
    EXPECT_TRUE(shown.contains(u'…'));
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_LE(QFontMetrics(MenuLook::font(13, QFont::Medium)).horizontalAdvance(shown), row->width());
}

#include "MenuBarContentTest.moc"
