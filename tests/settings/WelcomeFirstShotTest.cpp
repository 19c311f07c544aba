// The walkthrough's last page over a real settings file, a permission
// watcher whose probe the test answers, real skill files in a temporary
// project folder and the island's HUD on made-up screens.
#include "island/NotchHUD.h"
#include "session/Agent.h"
#include "session/SkillWriter.h"
#include "settings/SettingsFixture.h"
#include "settings/WelcomeFirstShot.h"
#include "settings/WelcomeKeyHint.h"
#include "settings/WelcomeTitle.h"
#include "settings/WelcomeView.h"
#include "support/QtPrinters.h"

#include <QPushButton>

namespace tolvan {
namespace {

using S = OnboardingStep;

ScreenFacts screen(bool hardwareNotch)
{
    ScreenFacts s;
    s.frame = QRectF(0, 0, 1512, 982);
    s.visibleFrame = QRectF(0, 24, 1512, 958);
    if (hardwareNotch) {
        s.visibleFrame = QRectF(0, 37, 1512, 945);
        s.auxiliaryTopLeft = QRectF(0, 0, 660, 37);
        s.auxiliaryTopRight = QRectF(852, 0, 660, 37);
        s.topInset = 37;
    }
    return s;
}

class WelcomeFirstShotTest : public test::SettingsFixture {
protected:
    QList<ScreenFacts> screens{screen(false)};
    std::unique_ptr<NotchHUD> hud;
    std::optional<QString> recipient;
    QStringList installs;

    WelcomeFirstShotTest()
    {
        IslandScreens fake;
        fake.list = [this] { return screens; };
        fake.pointer = [] { return QPointF(700, 500); };
        fake.primary = [] { return qsizetype(0); };
        hud = std::make_unique<NotchHUD>(fake);
        prefs.setModeRaw(QStringLiteral("build"));
        prefs.setAgentRaw(QStringLiteral("claudeCode"));
        island(true, true);
    }
    ~WelcomeFirstShotTest() override { island(true, true); }

    // The HUD reads the program's own settings; the page reads the test's.
    void island(bool on, bool rest)
    {
        for (Preferences* p : {&prefs, &Preferences::shared()}) {
            p->setNotchHUD(on);
            p->setNotchPill(true);
            p->setNotchRest(rest);
        }
    }
    void grant()
    {
        probe->keys = true;
        probe->screen = true;
        watcher->refresh();
        settle();
    }
    WelcomeView::Sources welcomeSources()
    {
        WelcomeView::Sources s;
        s.preferences = &prefs;
        s.permissions = watcher.get();
        s.hud = hud.get();
        s.currentRecipient = [this]() -> std::optional<std::pair<QString, QString>> {
            if (!recipient)
                return std::nullopt;
            return std::pair(*recipient, QStringLiteral("label"));
        };
        s.actions.onInstallSkill = [this](const QString& folder) {
            installs.append(folder);
            ASSERT_TRUE(SkillWriter::install(folder, fromString<Agent>(prefs.agentRaw()).value_or(Agent::claudeCode)));
        };
        return s;
    }
    QString project(bool withSkill)
    {
        const QString folder = dir.filePath(QStringLiteral("shop"));
        QDir().mkpath(folder);
        if (withSkill) {
            EXPECT_TRUE(SkillWriter::install(folder, fromString<Agent>(prefs.agentRaw()).value_or(Agent::claudeCode)));
        }
        return folder;
    }
    void shot(WelcomeView& view)
    {
        view.lastShotChanged(QUrl::fromLocalFile(dir.filePath(QStringLiteral("shot.webp"))));
        settle();
    }
    static QString heading(const WelcomeView& view)
    {
        const auto titles = view.page()->findChildren<welcome::Title*>();
        return titles.isEmpty() ? QString() : titles.first()->heading()->text();
    }
    template <typename T = QLabel>
    static T* named(const WelcomeView& view, const QString& name)
    {
        return view.page()->findChild<T*>(name);
    }
    static QStringList texts(const QWidget* widget)
    {
        QStringList all;
        if (!widget)
            return all;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                all.append(label->text());
        for (const QPushButton* button : widget->findChildren<QPushButton*>())
            all.append(button->text());
        return all;
    }
};

TEST_F(WelcomeFirstShotTest, AllSetDetailByModeAgentAndFolder)
{
    const QString folder = project(false);
    const QString what = QStringLiteral(
        "When something should change, press the screenshot key, select the place and say what to change.");
    const QString asUsual = QStringLiteral(
        "Work as usual: when something is off, press the screenshot key, select the place and say what is wrong.");
    struct Case {
        const char* mode;
        const char* agent;
        bool project;
        std::optional<QString> recipient;
        QString detail;
    };
    const QList<Case> cases{
        {"review", "codex", true, std::nullopt, what},
        {"review", "codex", false, QStringLiteral("Maker"), QStringLiteral("Your edits go to Maker. ") + what},
        {"build", "chat", true, std::nullopt,
         QStringLiteral("Tolvan is set up for ordinary chats. When something is off, press the screenshot key, select "
                        "the place, say what is wrong and press Enter — then Ctrl+V in the chat.")},
        {"build", "claudeCode", false, std::nullopt,
         QStringLiteral("Tolvan is set up for Claude Code without a project folder: every screenshot goes to the "
                        "clipboard — paste it into Claude Code with Ctrl+V.")},
        // An agent this version does not know reads as Claude Code.
        {"build", "bogus", false, std::nullopt,
         QStringLiteral("Tolvan is set up for Claude Code without a project folder: every screenshot goes to the "
                        "clipboard — paste it into Claude Code with Ctrl+V.")},
        {"build", "other", false, std::nullopt,
         QStringLiteral("Tolvan is set up for your editor without a project folder: every screenshot goes to the "
                        "clipboard — paste it into your editor with Ctrl+V.")},
        {"build", "other", true, std::nullopt, QStringLiteral("Tolvan is set up for the project shop and your editor. ") + asUsual},
        {"build", "codex", true, std::nullopt, QStringLiteral("Tolvan is set up for the project shop and Codex. ") + asUsual},
    };
    for (const Case& c : cases) {
        prefs.setModeRaw(QLatin1String(c.mode));
        prefs.setAgentRaw(QLatin1String(c.agent));
        prefs.selectProject(c.project ? std::optional(folder) : std::nullopt);
        EXPECT_EQ(welcome::allSetDetail(prefs, c.recipient), c.detail) << c.mode << " " << c.agent;
    }
}

TEST_F(WelcomeFirstShotTest, StatesFollowThePermissionsAndTheShot)
{
    prefs.setShareStats(false);
    probe->keys = true; // screen capture still missing
    watcher->refresh();
    WelcomeView view(welcomeSources(), S::firstShot);
    view.show();
    settle();
    EXPECT_EQ(heading(view), QStringLiteral("Almost there"));
    EXPECT_TRUE(texts(view.page()).contains(
        QStringLiteral("Tolvan cannot take screenshots yet: allow the screenshot key and screen capture.")));
    EXPECT_EQ(named(view, QStringLiteral("sharingNote")), nullptr);
    EXPECT_EQ(named(view, QStringLiteral("island")), nullptr);
    EXPECT_FALSE(hud->showing()) << "no greeting while shots cannot be taken";

    // Granting elsewhere turns the page without any action here.
    grant();
    EXPECT_EQ(heading(view), QStringLiteral("All set"));
    QLabel* note = named(view, QStringLiteral("sharingNote"));
    ASSERT_TRUE(note) << "shown with sharing off too";
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Tolvan shares only anonymous daily numbers")));

    // A shot on another step does not count; one on this page does, and a
    // deleted shot does not undo it.
    view.lastShotChanged(std::nullopt);
    settle();
    EXPECT_EQ(heading(view), QStringLiteral("All set"));
    shot(view);
    EXPECT_EQ(heading(view), QStringLiteral("Got it"));
    view.lastShotChanged(std::nullopt);
    settle();
    EXPECT_EQ(heading(view), QStringLiteral("Got it"));
    EXPECT_TRUE(named(view, QStringLiteral("sharingNote")));

    // Withdrawn screen capture: back to blocked, and its button moves the
    // walkthrough to the permissions, stored.
    probe->screen = false;
    watcher->refresh();
    settle();
    EXPECT_EQ(heading(view), QStringLiteral("Almost there"));
    named<QPushButton>(view, QStringLiteral("backToPermissions"))->click();
    settle();
    EXPECT_EQ(view.step(), S::permissions);
    EXPECT_EQ(prefs.onboardingStep(), QStringLiteral("permissions"));
}

TEST_F(WelcomeFirstShotTest, NextStepFollowsWhereTheShotWent)
{
    struct Case {
        const char* mode;
        const char* agent;
        std::optional<bool> skill; // none: no project folder
        QString text;
        QString command;           // the command row, empty: none
        bool addButton;
        QString alternative;
    };
    const QList<Case> cases{
        {"review", "claudeCode", true,
         QStringLiteral("Take as many as you need. When you are done, choose Review and send… in the Tolvan menu."),
         {}, false, {}},
        {"build", "other", std::nullopt,
         QStringLiteral("The screenshot is in the clipboard. Press Ctrl+V in your editor: it gets the picture with your words."),
         {}, false, {}},
        {"build", "antigravity", std::nullopt,
         QStringLiteral("The screenshot is in the clipboard. Press Ctrl+V in Google Antigravity: it gets the picture with your words."),
         {}, false, {}},
        {"build", "claudeCode", false,
         QStringLiteral("The screenshot is in the project, but /tolvan is not there yet. Add it — then the agent reads "
                        "every screenshot of the session with your notes."),
         {}, true, {}},
        {"build", "chat", false,
         QStringLiteral("Now press Ctrl+V in the chat: the picture comes with your words on it."), {}, false, {}},
        {"build", "codex", true,
         QStringLiteral("The screenshot is in the project. Now type $tolvan in Codex: it reads every screenshot of the "
                        "session with your notes."),
         QStringLiteral("$tolvan"), false,
         QStringLiteral("In the terminal and the editor type $tolvan; in the Codex app /tolvan works too.")},
        {"build", "other", true,
         QStringLiteral("The screenshot is in the project. Now type /tolvan in your editor: it reads every screenshot "
                        "of the session with your notes."),
         QStringLiteral("/tolvan"), false, {}},
    };
    grant();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.agent);
        QDir(dir.filePath(QStringLiteral("shop"))).removeRecursively();
        prefs.setModeRaw(QLatin1String(c.mode));
        prefs.setAgentRaw(QLatin1String(c.agent));
        prefs.selectProject(c.skill ? std::optional(project(*c.skill)) : std::nullopt);
        WelcomeView view(welcomeSources(), S::firstShot);
        shot(view);
        QWidget* block = named<QWidget>(view, QStringLiteral("nextStep"));
        ASSERT_TRUE(block);
        EXPECT_EQ(texts(block).value(0), c.text);
        QLabel* command = named(view, QStringLiteral("command"));
        EXPECT_EQ(command ? command->text() : QString(), c.command);
        EXPECT_EQ(named<QPushButton>(view, QStringLiteral("addSkill")) != nullptr, c.addButton);
        if (!c.alternative.isEmpty()) {
            EXPECT_TRUE(texts(block).contains(c.alternative));
        }
    }
}

TEST_F(WelcomeFirstShotTest, AddingTheSkillShowsTheCommandAtOnce)
{
    grant();
    const QString folder = project(false);
    prefs.selectProject(folder);
    WelcomeView view(welcomeSources(), S::firstShot);
    shot(view);
    QPushButton* add = named<QPushButton>(view, QStringLiteral("addSkill"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), QStringLiteral("Add /tolvan"));
    add->click();
    settle();
    EXPECT_EQ(installs, QStringList{folder});
    ASSERT_TRUE(named(view, QStringLiteral("command")));
    EXPECT_EQ(named(view, QStringLiteral("command"))->text(), QStringLiteral("/tolvan"));
    EXPECT_EQ(named<QPushButton>(view, QStringLiteral("copy"))->text(), QStringLiteral("Copy"));
}

TEST_F(WelcomeFirstShotTest, ProjectOfferOnlyForAnAgentThatReadsAProject)
{
    struct Case {
        const char* mode;
        const char* agent;
        bool project;
        QString offer; // empty: none
    };
    const QList<Case> cases{
        {"build", "claudeCode", false,
         QStringLiteral("With a project folder Claude Code takes the screenshots itself with /tolvan, notes and all.")},
        {"build", "other", false,
         QStringLiteral("With a project folder your editor takes the screenshots itself with /tolvan, notes and all.")},
        {"build", "codex", false,
         QStringLiteral("With a project folder Codex takes the screenshots itself with $tolvan, notes and all.")},
        {"build", "codex", true, {}},
        {"build", "chat", false, {}},
        {"review", "claudeCode", false, {}},
    };
    grant();
    for (const Case& c : cases) {
        prefs.setModeRaw(QLatin1String(c.mode));
        prefs.setAgentRaw(QLatin1String(c.agent));
        prefs.selectProject(c.project ? std::optional(project(false)) : std::nullopt);
        WelcomeView view(welcomeSources(), S::firstShot);
        QWidget* offer = named<QWidget>(view, QStringLiteral("projectOffer"));
        EXPECT_EQ(offer ? texts(offer).value(0) : QString(), c.offer) << c.mode << " " << c.agent;
        if (offer) {
            EXPECT_TRUE(texts(offer).contains(QStringLiteral("Choose project folder…")));
        }
    }
}

TEST_F(WelcomeFirstShotTest, KeyRowDrawsTheTriggerCaps)
{
    struct Case {
        const char* key;
        bool doubleTap;
        QStringList caps;
        QString caption;
    };
    const QList<Case> cases{
        {"rightCommand", true, {"Super", "Super"}, "right, twice"},
        {"leftOption", false, {"Alt"}, "left"},
        {"fn", false, {"fn"}, ""},
        {"fn", true, {"fn", "fn"}, ", twice"},
    };
    grant();
    for (const Case& c : cases) {
        prefs.setTriggerKeyRaw(QLatin1String(c.key));
        prefs.setTriggerIsDoubleTap(c.doubleTap);
        WelcomeView view(welcomeSources(), S::firstShot);
        QStringList caps;
        for (const welcome::KeyHint* hint : view.page()->findChildren<welcome::KeyHint*>())
            caps.append(hint->symbol());
        EXPECT_EQ(caps, c.caps) << c.key;
        EXPECT_EQ(named(view, QStringLiteral("keyCaption"))->text(), c.caption) << c.key;
    }
}

TEST_F(WelcomeFirstShotTest, IslandBlockAndGreetingFollowTheIsland)
{
    const QString pointAt = QStringLiteral("Tolvan is here — point at the island for quick ways");
    struct Case {
        bool hardware;
        bool on;
        bool rest;
        QString explanation; // empty: no block and no greeting
        QString greeting;
    };
    const QList<Case> cases{
        {false, true, true,
         QStringLiteral("The small island with three dots at the top centre of the screen is Tolvan. Point at it for "
                        "quick ways: the whole page, a note, edits. While you take a shot, the hints and the "
                        "microphone are there too."),
         pointAt},
        {false, true, false,
         QStringLiteral("While you take a shot, the hints and the microphone sit at the top centre of the screen. Push "
                        "the pointer to the very top there for quick ways: the whole page, a note, edits."),
         QStringLiteral("Tolvan is here — push the pointer to the top")},
        {true, true, false,
         QStringLiteral("While you take a shot, the hints and the microphone sit in the island around the notch at the "
                        "top of the screen. Point at it for quick ways: the whole page, a note, edits."),
         pointAt},
        {false, false, true, {}, {}},
    };
    grant();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explanation.left(30).toStdString());
        screens = {screen(c.hardware)};
        island(c.on, c.rest);
        hud = std::make_unique<NotchHUD>(hud->screens());
        // Inside its window, as the program shows it.
        QWidget window;
        WelcomeView& view = *new WelcomeView(welcomeSources(), S::firstShot, &window);
        window.show();
        settle();
        QWidget* block = named<QWidget>(view, QStringLiteral("island"));
        if (c.explanation.isEmpty()) {
            EXPECT_EQ(block, nullptr);
            EXPECT_FALSE(hud->showing());
            view.greetFromNotch();
            EXPECT_FALSE(hud->showing());
            continue;
        }
        ASSERT_TRUE(block);
        EXPECT_EQ(texts(block).mid(0, 2), (QStringList{QStringLiteral("Hints are in the island"), c.explanation}));
        // Showing the page greets with the title alone.
        ASSERT_TRUE(hud->showing());
        EXPECT_EQ(*hud->showing(), (NotchHUD::Message{c.greeting, std::nullopt, {}, false, std::nullopt}));
        // "Show" greets too, also on a page not (yet) shown.
        NotchHUD other(hud->screens());
        WelcomeView::Sources sources = welcomeSources();
        sources.hud = &other;
        WelcomeView hidden(std::move(sources), S::firstShot);
        EXPECT_FALSE(other.showing());
        named<QPushButton>(hidden, QStringLiteral("showIsland"))->click();
        ASSERT_TRUE(other.showing());
        EXPECT_EQ(other.showing()->title, c.greeting);
    }
}

TEST_F(WelcomeFirstShotTest, CopyTurnsIntoCopiedForTheViewsLife)
{
    grant();
    prefs.selectProject(project(true));
    WelcomeView view(welcomeSources(), S::firstShot);
    shot(view);
    QPushButton* copy = named<QPushButton>(view, QStringLiteral("copy"));
    ASSERT_TRUE(copy);
    copy->click();
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    copy->click();
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    // A rebuild keeps it.
    prefs.setNotchRest(!prefs.notchRest());
    settle();
    EXPECT_EQ(named<QPushButton>(view, QStringLiteral("copy"))->text(), QStringLiteral("Copied"));
}

} // namespace
} // namespace tolvan
