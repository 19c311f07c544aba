#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tolvan {

class AgentCard;
class SettingsGroup;
class SettingsRow;
class SettingsView;

// Where screenshots go: one of the coding agents working in a project, or an
// ordinary chat through the clipboard. Under the cards, the agent's image
// size with its whole-screen cost and its command with the state of its
// skill file in the project, or, for the chat, what goes into it. Everything
// is read from the settings again whenever one of them changes, and the
// skill file from disk each time its row is built.
class AgentPage : public QWidget {
    Q_OBJECT

public:
    explicit AgentPage(SettingsView& view, QWidget* parent = nullptr);

    // "Whole screen: 1568×980 px · WEBP · ≈ 2048 tok": the fitted size (whole
    // pixels, fractions dropped), the format of the chosen preset (an
    // unknown id counts as "claude-full") and the token estimate.
    static QString sizeLine(QSizeF size, qint64 tokens, const QString& presetID);
    // What the chosen preset or the stored agent needs said; none for
    // Claude Code, the chat and an unknown agent with a lossy preset.
    static std::optional<QString> sizeNote(const QString& agentRaw, const QString& presetID);
    // The project's name and the skill file's path in it, or a request to
    // choose a project first.
    static QString commandDetail(const QString& agentRaw, const std::optional<QString>& project);
    // What a chat shot does, by the stored chat output.
    static QString chatOutputDetail(const QString& chatOutputRaw);
    // The skill file of the stored agent, relative to the project; an
    // unknown agent counts as Claude Code.
    static QString skillPath(const QString& agentRaw);
    // "$tolvan" for Codex, "/tolvan" for every other agent.
    static QString command(const QString& agentRaw);

    QLabel* intro() const { return m_intro; }
    const QList<AgentCard*>& cards() const { return m_cards; }
    // The chat's group or the agent's, whichever the stored agent shows;
    // the other is none.
    SettingsGroup* chatGroup() const { return m_chat; }
    SettingsGroup* agentGroup() const { return m_agent; }
    SettingsGroup* afterGroup() const { return m_after; }
    // The command row's control; none while the chat is chosen.
    QWidget* skillStatus() const { return m_skillStatus; }

private:
    void rebuild();
    SettingsGroup* makeChatGroup();
    SettingsGroup* makeAgentGroup();
    SettingsGroup* makeAfterGroup();
    QWidget* makeSkillStatus();
    void choose(int agentIndex);

    SettingsView& m_view;
    QLabel* m_intro;
    QList<AgentCard*> m_cards;
    QVBoxLayout* m_groups;
    SettingsGroup* m_chat = nullptr;
    SettingsGroup* m_agent = nullptr;
    SettingsGroup* m_after = nullptr;
    QWidget* m_skillStatus = nullptr;
};

} // namespace tolvan
