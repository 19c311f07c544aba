#include "settings/AgentPage.h"

#include "core/ChatOutput.h"
#include "core/L10n.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "session/Agent.h"
#include "session/ImageBudget.h"
#include "session/Preset.h"
#include "session/SkillWriter.h"
#include "settings/AgentCard.h"
#include "settings/CapturePage.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsView.h"
#include "ui/SegmentedPicker.h"
#include "ui/Toggle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// The settings whose change redraws the page; the switches follow their own.
constexpr Preferences::Setting redrawing[] = {Preferences::Setting::agentRaw, Preferences::Setting::presetID,
                                              Preferences::Setting::chatOutputRaw, Preferences::Setting::projectPath,
                                              Preferences::Setting::mode};

Agent storedAgent(const QString& agentRaw)
{
    return fromString<Agent>(agentRaw).value_or(Agent::claudeCode);
}

Preset chosenPreset(const QString& presetID)
{
    return Preset::builtIn(presetID).value_or(*Preset::builtIn(QStringLiteral("claude-full")));
}

QLabel* secondaryText(const QString& text, int pixelSize = 0)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (pixelSize > 0) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    return label;
}

// "Added" with a check, in green.
QWidget* addedMark()
{
    QWidget* mark = SettingsBlocks::doneMark(AgentPage::tr("Added"));
    mark->setObjectName(QStringLiteral("skillAdded"));
    return mark;
}

} // namespace

QString AgentPage::sizeLine(QSizeF size, qint64 tokens, const QString& presetID)
{
    const QString format = toString(chosenPreset(presetID).format).toUpper();
    return L10n::format(tr("Whole screen: %lld×%lld px · %@ · ≈ %lld tok"),
                        {qint64(size.width()), qint64(size.height()), format, tokens});
}

std::optional<QString> AgentPage::sizeNote(const QString& agentRaw, const QString& presetID)
{
    if (chosenPreset(presetID).id == QLatin1String("document"))
        return tr("Every pixel as captured, lossless PNG. Large files: chats with many images may refuse them.");
    const std::optional<Agent> agent = fromString<Agent>(agentRaw);
    if (!agent)
        return std::nullopt;
    switch (*agent) {
    case Agent::codex: {
        const QString sized =
            tr("Sized so Codex never shrinks or re-compresses the image: at most 2048 px a side and 2500 patches.");
        const std::optional<QString> alternative = commandAlternative(Agent::codex);
        return alternative ? *alternative + QLatin1Char(' ') + sized : sized;
    }
    case Agent::antigravity:
        return tr("Gemini in Antigravity charges about 1 120 tokens per image of any size — a tighter crop keeps more "
                  "detail for the same price.");
    case Agent::other:
        return tr("Type /tolvan in your agent's chat (@tolvan in Windsurf, $tolvan in JetBrains), or paste the "
                  "clipboard text after a shot — it holds every path.");
    case Agent::claudeCode:
    case Agent::chat: return std::nullopt;
    }
    return std::nullopt;
}

QString AgentPage::skillPath(const QString& agentRaw)
{
    return storedAgent(agentRaw) == Agent::claudeCode ? QStringLiteral(".claude/skills/tolvan/SKILL.md")
                                                      : QStringLiteral(".agents/skills/tolvan/SKILL.md");
}

QString AgentPage::command(const QString& agentRaw)
{
    return readCommand(fromString<Agent>(agentRaw).value_or(Agent::claudeCode));
}

QString AgentPage::commandDetail(const QString& agentRaw, const std::optional<QString>& project)
{
    const QString path = skillPath(agentRaw);
    if (!project)
        return L10n::format(tr("Choose a project first · %@"), {path});
    return QFileInfo(QDir::cleanPath(*project)).fileName() + QStringLiteral(" · ") + path;
}

QString AgentPage::chatOutputDetail(const QString& chatOutputRaw)
{
    switch (fromString<ChatOutput>(chatOutputRaw).value_or(ChatOutput::textOnImage)) {
    case ChatOutput::imageOnly: return tr("One area, done as you release the mouse. No marks or notes.");
    case ChatOutput::imageThenText:
        return tr("Mark and speak, press Enter. The first Ctrl+V pastes the picture, the second — your notes as text "
                  "you can still edit.");
    case ChatOutput::textOnImage: break;
    }
    return tr("Mark and speak as in a project, press Enter, then Ctrl+V in the chat: the picture comes with your notes "
              "written under it. Works in any chat.");
}

AgentPage::AgentPage(SettingsView& view, QWidget* parent)
    : QWidget(parent),
      m_view(view),
      m_intro(secondaryText(tr("Where you send screenshots. The choice decides the image size and the command your "
                               "project gets."))),
      m_groups(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    m_intro->setObjectName(QStringLiteral("agentIntro"));
    layout->addWidget(m_intro);

    auto* cardRow = new QHBoxLayout;
    cardRow->setSpacing(10);
    for (int i = 0; i < int(allAgents.size()); ++i) {
        auto* card = new AgentCard(allAgents[size_t(i)], false, [this, i] { choose(i); });
        // Five share the pane's width, however narrow: a card's own wish for
        // width neither pushes the page wider than the window nor makes the
        // page ask for too little height. All take the tallest one's
        // height, their texts kept at the bottom.
        card->setMinimumWidth(1);
        QSizePolicy policy = card->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        card->setSizePolicy(policy);
        m_cards.append(card);
        cardRow->addWidget(card, 1);
    }
    layout->addLayout(cardRow);

    m_groups->setContentsMargins(0, 0, 0, 0);
    m_groups->setSpacing(18);
    layout->addLayout(m_groups);
    rebuild();

    for (Preferences::Setting setting : redrawing)
        m_view.preferences().onChanged(setting, this, &AgentPage::rebuild);
}

void AgentPage::choose(int agentIndex)
{
    const QString raw = toString(allAgents[size_t(agentIndex)]);
    // Stored and logged also when it is the agent already chosen: the write
    // redraws the page, which reads the skill file again.
    m_view.preferences().setAgentRaw(raw);
    Log::write(Log::Level::info, Log::Category::settings, QStringLiteral("agent → ") + raw);
    m_view.state().refresh = !m_view.state().refresh;
}

void AgentPage::rebuild()
{
    const Agent agent = storedAgent(m_view.preferences().agentRaw());
    for (AgentCard* card : m_cards)
        card->setSelected(card->agent() == agent);

    for (SettingsGroup* group : {m_chat, m_agent, m_after})
        SettingsBlocks::discard(group);
    m_chat = m_agent = m_after = nullptr;
    m_skillStatus = nullptr;
    if (agent == Agent::chat) {
        m_chat = makeChatGroup();
        m_groups->addWidget(m_chat);
    } else {
        m_agent = makeAgentGroup();
        m_groups->addWidget(m_agent);
    }
    m_after = makeAfterGroup();
    m_groups->addWidget(m_after);
}

SettingsGroup* AgentPage::makeChatGroup()
{
    Preferences& prefs = m_view.preferences();
    auto* group = new SettingsGroup(title(Agent::chat));
    group->setObjectName(QStringLiteral("chatGroup"));
    group->setFooter(tr("No project and no command: the picture goes to the clipboard, up to 2000 px and without "
                        "loss of quality. The files are kept in the folder under Files."));
    group->footer()->setForegroundRole(QPalette::PlaceholderText);

    const QString stored = prefs.chatOutputRaw();
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("chatOutput"));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const ChatOutput output : allChatOutputs)
        picker->addItem(title(output), toString(output));
    // Every value but the other two shows as notes on the picture.
    const int index = picker->findData(stored);
    picker->setCurrentIndex(index >= 0 ? index : picker->findData(toString(ChatOutput::textOnImage)));
    connect(picker, &QComboBox::currentIndexChanged, this, [this, picker](int chosen) {
        if (const auto output = fromString<ChatOutput>(picker->itemData(chosen).toString()))
            m_view.preferences().setChatOutput(*output);
    });

    QList<QWidget*> rows{new SettingsRow(tr("Into the chat goes"), chatOutputDetail(stored), picker)};
    if (stored != toString(ChatOutput::imageOnly)) {
        auto* overview = new SettingsRow(
            tr("Add the whole screen"), tr("The whole screen with numbered frames on top, so the chat sees where each "
                                           "area is."),
            SettingsBlocks::storedSwitch(prefs, Preferences::Setting::chatOverview, &Preferences::chatOverview,
                                         &Preferences::setChatOverview));
        overview->setObjectName(QStringLiteral("chatOverviewRow"));
        rows.append(overview);
    }
    group->setRows(rows);
    return group;
}

SettingsGroup* AgentPage::makeAgentGroup()
{
    Preferences& prefs = m_view.preferences();
    const QString agentRaw = prefs.agentRaw();
    auto* group = new SettingsGroup(title(storedAgent(agentRaw)));
    group->setObjectName(QStringLiteral("agentGroup"));

    const QList<Preset>& builtIn = Preset::builtIn();
    QList<std::pair<QString, int>> titles;
    for (int i = 0; i < int(builtIn.size()); ++i)
        titles.append({builtIn[i].title(), i});
    auto* presets = new QButtonGroup(group);
    auto* segments = new SegmentedPicker(presets, titles);
    segments->setObjectName(QStringLiteral("presetPicker"));
    for (int i = 0; i < int(builtIn.size()); ++i) {
        const Preset& preset = builtIn[i];
        QAbstractButton* button = presets->button(i);
        // A stored id that names no preset leaves every segment unchosen.
        button->setChecked(preset.id == prefs.presetID());
        connect(button, &QAbstractButton::clicked, this, [this, id = preset.id] {
            // Only a change is stored and logged, not a click on the chosen one.
            if (m_view.preferences().presetID() == id)
                return;
            m_view.preferences().setPresetID(id);
            Log::write(Log::Level::info, Log::Category::settings, QStringLiteral("preset → ") + id);
        });
    }

    const ImageBudget::Screen screen = ImageBudget::of(prefs).wholeScreen();
    auto* size = new SettingsRow(tr("Image size"), sizeLine(screen.size, screen.tokens, prefs.presetID()), segments);
    size->setObjectName(QStringLiteral("imageSizeRow"));
    QList<QWidget*> rows{size};
    if (const std::optional<QString> note = sizeNote(agentRaw, prefs.presetID())) {
        // In a box of its own, so the card gives it the height its lines need.
        auto* box = new QWidget;
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 10, 0, 10);
        QLabel* text = secondaryText(*note, 12);
        text->setObjectName(QStringLiteral("sizeNote"));
        boxLayout->addWidget(text);
        rows.append(box);
    }
    m_skillStatus = makeSkillStatus();
    auto* commandRow = new SettingsRow(L10n::format(tr("%@ in the project"), {command(agentRaw)}),
                                       commandDetail(agentRaw, prefs.projectURL()), m_skillStatus);
    commandRow->setObjectName(QStringLiteral("commandRow"));
    rows.append(commandRow);
    group->setRows(rows);
    return group;
}

QWidget* AgentPage::makeSkillStatus()
{
    const std::optional<QString> project = m_view.preferences().projectURL();
    if (!project) {
        auto* choose = new QPushButton(tr("Choose…"));
        choose->setObjectName(QStringLiteral("chooseProject"));
        connect(choose, &QPushButton::clicked, this, [this] {
            if (m_view.actions().onChooseProject)
                m_view.actions().onChooseProject();
        });
        return choose;
    }
    const QString folder = *project;
    switch (SkillWriter::state(folder, skillPath(m_view.preferences().agentRaw()), SkillWriter::mainTemplate)) {
    case SkillWriter::State::missing: {
        auto* add = new QPushButton(tr("Add"));
        add->setObjectName(QStringLiteral("addSkill"));
        connect(add, &QPushButton::clicked, this, [this, folder] {
            if (m_view.actions().onInstallSkill)
                m_view.actions().onInstallSkill(folder);
            // Read again whether or not it worked: a failure keeps "Add".
            m_view.state().refresh = !m_view.state().refresh;
            rebuild();
        });
        return add;
    }
    case SkillWriter::State::current:
    case SkillWriter::State::outdated: return addedMark();
    case SkillWriter::State::own: {
        QLabel* own = secondaryText(tr("Your own SKILL.md — left as is"));
        own->setWordWrap(false);
        own->setObjectName(QStringLiteral("ownSkill"));
        return own;
    }
    }
    return nullptr;
}

SettingsGroup* AgentPage::makeAfterGroup()
{
    Preferences& prefs = m_view.preferences();
    const bool chat = storedAgent(prefs.agentRaw()) == Agent::chat;
    auto* group = new SettingsGroup(tr("After capture"));
    group->setObjectName(QStringLiteral("afterGroup"));
    QList<QWidget*> rows{new SettingsRow(
        tr("Copy to the clipboard"),
        chat ? tr("Without it, nothing reaches the chat.")
             : tr("Without notes — the image and its path; with notes — text with every path."),
        SettingsBlocks::storedSwitch(prefs, Preferences::Setting::copyToClipboard, &Preferences::copyToClipboard,
                                     &Preferences::setCopyToClipboard))};
    if (!chat)
        rows.append(CapturePage::imageTextRow(prefs));
    group->setRows(rows);
    return group;
}

} // namespace tolvan
