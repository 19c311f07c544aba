// The Agent page over a real settings file and real skill files in a
// temporary project: its texts by agent, preset and chat output, the groups
// each agent shows, and the skill row read from disk.
#include "session/Agent.h"
#include "session/ImageBudget.h"
#include "session/SkillWriter.h"
#include "settings/AgentCard.h"
#include "settings/AgentPage.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "support/LogCapture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>

namespace tolvan {
namespace {

const QString lossless =
    QStringLiteral("Every pixel as captured, lossless PNG. Large files: chats with many images may refuse them.");
const QString codexNote =
    QStringLiteral("In the terminal and the editor type $tolvan; in the Codex app /tolvan works too. Sized so Codex "
                   "never shrinks or re-compresses the image: at most 2048 px a side and 2500 patches.");

TEST(AgentPageTexts, SizeLine)
{
    struct Case {
        QSizeF size;
        qint64 tokens;
        const char* preset;
        const char* line;
    };
    for (const Case& c : {
             Case{{1568.9, 980.4}, 2048, "claude-economy", "Whole screen: 1568×980 px · WEBP · ≈ 2048 tok"},
             Case{{2560, 1600}, 12345678, "document", "Whole screen: 2560×1600 px · PNG · ≈ 12345678 tok"},
             Case{{2000, 1250}, 3334, "", "Whole screen: 2000×1250 px · WEBP · ≈ 3334 tok"},
             Case{{0, 0}, 0, "Document", "Whole screen: 0×0 px · WEBP · ≈ 0 tok"},
         })
        EXPECT_EQ(AgentPage::sizeLine(c.size, c.tokens, QString::fromLatin1(c.preset)), QString::fromUtf8(c.line))
            << c.preset;
}

TEST(AgentPageTexts, SizeNoteByPresetThenAgent)
{
    const QString antigravity = QStringLiteral("Gemini in Antigravity charges about 1 120 tokens per image of any "
                                               "size — a tighter crop keeps more detail for the same price.");
    const QString other = QStringLiteral("Type /tolvan in your agent's chat (@tolvan in Windsurf, $tolvan in "
                                         "JetBrains), or paste the clipboard text after a shot — it holds every path.");
    struct Case {
        const char* agent;
        const char* preset;
        std::optional<QString> note;
    };
    for (const Case& c : {
             Case{"claudeCode", "document", lossless},
             Case{"codex", "document", lossless},
             Case{"antigravity", "document", lossless},
             Case{"other", "document", lossless},
             Case{"bogus", "document", lossless},
             Case{"codex", "claude-full", codexNote},
             Case{"codex", "no-such-preset", codexNote},
             Case{"antigravity", "claude-economy", antigravity},
             Case{"other", "", other},
             Case{"claudeCode", "claude-full", std::nullopt},
             Case{"chat", "claude-economy", std::nullopt},
             Case{"bogus", "claude-full", std::nullopt},
         })
        EXPECT_EQ(AgentPage::sizeNote(QString::fromLatin1(c.agent), QString::fromLatin1(c.preset)), c.note)
            << c.agent << " " << c.preset;
}

TEST(AgentPageTexts, CommandDetailAndChatOutputDetail)
{
    struct Command {
        const char* agent;
        std::optional<QString> project;
        QString detail;
    };
    for (const Command& c : {
             Command{"claudeCode", std::nullopt, "Choose a project first · .claude/skills/tolvan/SKILL.md"},
             Command{"codex", std::nullopt, "Choose a project first · .agents/skills/tolvan/SKILL.md"},
             Command{"codex", "/work/shop", "shop · .agents/skills/tolvan/SKILL.md"},
             Command{"antigravity", "/work/shop/", "shop · .agents/skills/tolvan/SKILL.md"},
             Command{"other", "/work/my\nshop", "my\nshop · .agents/skills/tolvan/SKILL.md"},
             Command{"bogus", "/work/shop", "shop · .claude/skills/tolvan/SKILL.md"},
         })
        EXPECT_EQ(AgentPage::commandDetail(QString::fromLatin1(c.agent), c.project), c.detail) << c.agent;

    const QString notes = QStringLiteral("Mark and speak as in a project, press Enter, then Ctrl+V in the chat: the "
                                         "picture comes with your notes written under it. Works in any chat.");
    struct Output {
        const char* stored;
        QString detail;
    };
    for (const Output& c : {
             Output{"imageOnly", "One area, done as you release the mouse. No marks or notes."},
             Output{"imageThenText", "Mark and speak, press Enter. The first Ctrl+V pastes the picture, the second — "
                                     "your notes as text you can still edit."},
             Output{"textOnImage", notes},
             Output{"", notes},
             Output{"ImageOnly", notes},
         })
        EXPECT_EQ(AgentPage::chatOutputDetail(QString::fromLatin1(c.stored)), c.detail) << c.stored;
}

class AgentPageTest : public test::SettingsFixture {
protected:
    int chooses = 0;
    QStringList installs;

    std::unique_ptr<SettingsView> open()
    {
        SettingsView::Sources s = sources();
        s.actions.onChooseProject = [this] { ++chooses; };
        s.actions.onInstallSkill = [this](const QString& folder) {
            installs.append(folder);
            EXPECT_TRUE(SkillWriter::install(folder, *fromString<Agent>(prefs.agentRaw())));
        };
        return std::make_unique<SettingsView>(std::move(s), SettingsView::Page::agent);
    }
    static AgentPage& page(SettingsView& view) { return *qobject_cast<AgentPage*>(view.content()); }
    static SettingsRow* row(const SettingsGroup* group, int index)
    {
        return group ? qobject_cast<SettingsRow*>(group->rows().value(index)) : nullptr;
    }
    static QStringList titles(const SettingsGroup* group)
    {
        QStringList t;
        for (QWidget* r : group->rows())
            if (auto* settingsRow = qobject_cast<SettingsRow*>(r))
                t.append(settingsRow->titleLabel()->text());
            else
                t.append(QStringLiteral("(note)"));
        return t;
    }
    static QString statusText(AgentPage& page)
    {
        QWidget* status = page.skillStatus();
        if (auto* button = qobject_cast<QPushButton*>(status))
            return button->text();
        if (auto* label = qobject_cast<QLabel*>(status))
            return label->text();
        if (status && status->objectName() == QStringLiteral("skillAdded"))
            return status->findChildren<QLabel*>().last()->text();
        return {};
    }
    QString project()
    {
        const QString folder = dir.filePath(QStringLiteral("shop"));
        QDir().mkpath(folder);
        return folder;
    }
    static void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(AgentPageTest, ChatCardShowsTheChatGroupAndOnlyTheClipboardRow)
{
    prefs.setAgentRaw(QStringLiteral("chat"));
    const auto view = open();
    AgentPage& p = page(*view);
    EXPECT_EQ(p.intro()->text(), QStringLiteral("Where you send screenshots. The choice decides the image size and "
                                                "the command your project gets."));
    ASSERT_EQ(p.cards().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.cards()[i]->agent(), allAgents[size_t(i)]);
        EXPECT_EQ(p.cards()[i]->isSelected(), i == 4);
    }
    ASSERT_TRUE(p.chatGroup());
    EXPECT_EQ(p.chatGroup()->title(), QStringLiteral("Ordinary chat"));
    EXPECT_EQ(titles(p.chatGroup()), (QStringList{"Into the chat goes", "Add the whole screen"}));
    EXPECT_FALSE(p.agentGroup());
    EXPECT_FALSE(p.skillStatus());
    EXPECT_EQ(titles(p.afterGroup()), QStringList{"Copy to the clipboard"});
    EXPECT_EQ(row(p.afterGroup(), 0)->detailLabel()->text(), QStringLiteral("Without it, nothing reaches the chat."));
    for (const char* absent : {"imageSizeRow", "commandRow", "imageTextRow"})
        EXPECT_FALSE(p.findChild<QWidget*>(QString::fromLatin1(absent))) << absent;
}

TEST_F(AgentPageTest, ChatOutputDecidesTheOverviewRowAndIsLogged)
{
    prefs.setAgentRaw(QStringLiteral("chat"));
    prefs.setChatOutputRaw(QStringLiteral("imageOnly"));
    const auto view = open();
    AgentPage& p = page(*view);
    EXPECT_EQ(titles(p.chatGroup()), QStringList{"Into the chat goes"});
    auto* picker = qobject_cast<QComboBox*>(row(p.chatGroup(), 0)->control());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Only the picture"));

    test::LogCapture log;
    picker->setCurrentIndex(picker->findText(QStringLiteral("Picture, then notes as text")));
    settle();
    EXPECT_EQ(prefs.chatOutput(), ChatOutput::imageThenText);
    EXPECT_TRUE(log.contains(QStringLiteral("chat output → imageThenText")));
    EXPECT_EQ(titles(p.chatGroup()), (QStringList{"Into the chat goes", "Add the whole screen"}));
    EXPECT_EQ(row(p.chatGroup(), 0)->detailLabel()->text(), AgentPage::chatOutputDetail("imageThenText"));
    auto* overview = qobject_cast<QCheckBox*>(row(p.chatGroup(), 1)->control());
    overview->click();
    EXPECT_FALSE(prefs.chatOverview());

    // An unknown stored value shows as notes on the picture.
    prefs.setChatOutputRaw(QStringLiteral("bogus"));
    EXPECT_EQ(qobject_cast<QComboBox*>(row(p.chatGroup(), 0)->control())->currentText(),
              QStringLiteral("Notes on the picture"));
}

TEST_F(AgentPageTest, CardsStoreLogAndReadTheSkillFileAgain)
{
    const QString folder = project();
    prefs.setProjectPath(folder);
    const auto view = open();
    AgentPage& p = page(*view);
    ASSERT_TRUE(p.agentGroup());
    EXPECT_EQ(p.agentGroup()->title(), QStringLiteral("Claude Code"));
    EXPECT_EQ(titles(p.agentGroup()), (QStringList{"Image size", "/tolvan in the project"}));
    EXPECT_EQ(statusText(p), QStringLiteral("Add"));
    EXPECT_EQ(titles(p.afterGroup()), (QStringList{"Copy to the clipboard", "Add the image's text for the agent"}));

    // Written behind the page's back: a click on the chosen card reads it.
    ASSERT_TRUE(SkillWriter::install(folder, Agent::claudeCode));
    test::LogCapture log;
    const bool refresh = view->state().refresh;
    p.cards()[0]->click();
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("agent → claudeCode")));
    EXPECT_NE(view->state().refresh, refresh);
    EXPECT_EQ(statusText(p), QStringLiteral("Added"));

    p.cards()[1]->click();
    settle();
    EXPECT_EQ(prefs.agentRaw(), QStringLiteral("codex"));
    EXPECT_TRUE(log.contains(QStringLiteral("agent → codex")));
    EXPECT_TRUE(p.cards()[1]->isSelected());
    EXPECT_FALSE(p.cards()[0]->isSelected());
    EXPECT_EQ(p.agentGroup()->title(), QStringLiteral("Codex"));
    EXPECT_EQ(titles(p.agentGroup()), (QStringList{"Image size", "(note)", "$tolvan in the project"}));
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("sizeNote"))->text(), codexNote);
    EXPECT_EQ(row(p.agentGroup(), 2)->detailLabel()->text(), QStringLiteral("shop · .agents/skills/tolvan/SKILL.md"));
    EXPECT_EQ(statusText(p), QStringLiteral("Add")); // the .agents file is not there

    p.cards()[4]->click();
    settle();
    EXPECT_TRUE(p.chatGroup());
    EXPECT_FALSE(p.agentGroup());
}

TEST_F(AgentPageTest, SkillRowByProjectAndFileState)
{
    const auto view = open();
    AgentPage& p = page(*view);
    EXPECT_EQ(row(p.agentGroup(), 1)->detailLabel()->text(),
              QStringLiteral("Choose a project first · .claude/skills/tolvan/SKILL.md"));
    ASSERT_EQ(statusText(p), QStringLiteral("Choose…"));
    qobject_cast<QPushButton*>(p.skillStatus())->click();
    EXPECT_EQ(chooses, 1);

    const QString folder = project();
    const QString skill = folder + QStringLiteral("/.claude/skills/tolvan/SKILL.md");
    prefs.setProjectPath(folder);
    settle();
    ASSERT_EQ(statusText(p), QStringLiteral("Add"));
    qobject_cast<QPushButton*>(p.skillStatus())->click();
    settle();
    EXPECT_EQ(installs, QStringList{folder});
    EXPECT_EQ(statusText(p), QStringLiteral("Added"));

    struct Case {
        QByteArray text;
        const char* shown;
    };
    for (const Case& c : {
             Case{"<!-- tolvan-skill v0 -->\nold steps\n", "Added"},
             Case{"my own notes\n", "Your own SKILL.md — left as is"},
             Case{"\xff\xfe not text", "Add"},
         }) {
        put(skill, c.text);
        prefs.setProjectPath(folder); // any redraw reads the file again
        EXPECT_EQ(statusText(p), QString::fromUtf8(c.shown)) << c.shown;
    }
}

TEST_F(AgentPageTest, PresetSegmentsSizeLineAndNotes)
{
    prefs.setPresetID(QStringLiteral("document"));
    const auto view = open();
    AgentPage& p = page(*view);
    for (const char* agent : {"claudeCode", "codex", "antigravity", "other"}) {
        prefs.setAgentRaw(QString::fromLatin1(agent));
        EXPECT_TRUE(row(p.agentGroup(), 0)->detailLabel()->text().contains(QStringLiteral(" · PNG · "))) << agent;
        EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("sizeNote"))->text(), lossless) << agent;
    }

    // An id that names no preset: no segment, the format and note of "Detailed".
    prefs.setAgentRaw(QStringLiteral("codex"));
    prefs.setPresetID(QString());
    QList<QPushButton*> segments = p.findChild<QWidget*>(QStringLiteral("presetPicker"))->findChildren<QPushButton*>();
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[0]->text(), QStringLiteral("Economy"));
    for (QPushButton* segment : segments)
        EXPECT_FALSE(segment->isChecked()) << segment->text().toStdString();
    const ImageBudget::Screen screen = ImageBudget::of(prefs).wholeScreen();
    EXPECT_EQ(row(p.agentGroup(), 0)->detailLabel()->text(), AgentPage::sizeLine(screen.size, screen.tokens, "claude-full"));
    EXPECT_TRUE(row(p.agentGroup(), 0)->detailLabel()->text().contains(QStringLiteral(" · WEBP · ")));
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("sizeNote"))->text(), codexNote);

    test::LogCapture log;
    segments[0]->click();
    settle();
    EXPECT_EQ(prefs.presetID(), QStringLiteral("claude-economy"));
    EXPECT_TRUE(log.contains(QStringLiteral("preset → claude-economy")));
    segments = p.findChild<QWidget*>(QStringLiteral("presetPicker"))->findChildren<QPushButton*>();
    EXPECT_TRUE(segments[0]->isChecked());
    segments[0]->click(); // the chosen one again: no change, no line
    settle();
    EXPECT_EQ(log.entries().filter(QStringLiteral("preset →")).size(), 1);
}

} // namespace
} // namespace tolvan
