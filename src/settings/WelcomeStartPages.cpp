// The first pages of the walkthrough: how the user works, the agent, and the
// project folder.
#include "core/AppMode.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "session/Agent.h"
#include "session/SkillWriter.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsRow.h"
#include "settings/WelcomeCard.h"
#include "settings/WelcomeChoice.h"
#include "settings/WelcomeFirstShot.h"
#include "settings/WelcomePages.h"
#include "settings/WelcomeTitle.h"
#include "settings/WelcomeView.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvan::welcome {

namespace {

QVBoxLayout* column(QWidget* page, int spacing)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

Agent selectedAgent(const Preferences& prefs)
{
    return fromString<Agent>(prefs.agentRaw()).value_or(Agent::claudeCode);
}

// A small label with a symbol before it, in the secondary colour, wrapping
// in full.
QWidget* helpLine(const QString& symbol, const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(QPixmap::fromImage(Symbols::glyph(symbol, 12, row->palette().color(QPalette::PlaceholderText))));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text);
    QFont small = label->font();
    small.setPixelSize(12);
    label->setFont(small);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

QWidget* rolePage(WelcomeView& view)
{
    Preferences& prefs = view.preferences();
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page, 18);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* icon = new QLabel;
    const QIcon appIcon = QApplication::windowIcon();
    icon->setPixmap(appIcon.isNull()
                        ? QPixmap::fromImage(Symbols::glyph(Symbols::named("viewfinder"), 64,
                                                            page->palette().color(QPalette::Highlight)))
                        : appIcon.pixmap(QSize(64, 64)));
    icon->setFixedSize(64, 64);
    icon->setScaledContents(true);
    header->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* running = new QLabel(QCoreApplication::translate("WelcomePages", "Tolvan is running"));
    QFont big = running->font();
    big.setPixelSize(22);
    big.setWeight(QFont::DemiBold);
    running->setFont(big);
    texts->addWidget(running);
    auto* where = new QLabel(QCoreApplication::translate("WelcomePages", "It lives in the tray — look for the viewfinder icon."));
    where->setWordWrap(true);
    where->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(where);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    layout->addWidget(new Title(QCoreApplication::translate("WelcomePages", "How will you use Tolvan?")));

    auto* choices = new QVBoxLayout;
    choices->setSpacing(8);
    const bool review = prefs.mode() == AppMode::review;
    for (const AppMode mode : {AppMode::build, AppMode::review}) {
        const bool selected = (mode == AppMode::review) == review;
        const QString symbol = mode == AppMode::build ? Symbols::named("hammer") : Symbols::named("checkmark.bubble");
        choices->addWidget(new Choice(selected, symbol, title(mode), choice(mode), [&prefs, mode] {
            prefs.setMode(mode);
            prefs.setModeChosen(true);
        }));
    }
    layout->addLayout(choices);

    layout->addWidget(helpLine(Symbols::named("questionmark.circle"),
                               QCoreApplication::translate("WelcomePages", "Can't see the icon? Some desktops have no tray or hide icons that do not fit; "
                                  "Tolvan then offers its taskbar icon. Launch Tolvan again to reopen this window.")));
    layout->addStretch(1);
    return page;
}

QWidget* agentPage(WelcomeView& view)
{
    Preferences& prefs = view.preferences();
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page, 14);
    layout->addWidget(new Title(QCoreApplication::translate("WelcomePages", "Where do you work?"),
                                QCoreApplication::translate("WelcomePages", "Tolvan sizes screenshots for it and counts their cost the way it does. You can "
                                   "change it later in Settings.")));
    auto* choices = new QVBoxLayout;
    choices->setSpacing(8);
    const Agent selected = selectedAgent(prefs);
    for (const Agent agent : allAgents) {
        choices->addWidget(new Choice(agent == selected, QString(), title(agent), onboardingLine(agent), [&prefs, agent] {
            prefs.setAgentRaw(toString(agent));
            Log::write(Log::Level::info, Log::Category::settings,
                       QStringLiteral("agent → ") + toString(agent) + QStringLiteral(" (first steps)"));
        }));
    }
    layout->addLayout(choices);
    layout->addStretch(1);
    return page;
}

QWidget* projectPage(WelcomeView& view)
{
    Preferences& prefs = view.preferences();
    const Agent agent = selectedAgent(prefs);
    const std::optional<QString> project = prefs.projectURL();
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page, 14);
    layout->addWidget(new Title(QCoreApplication::translate("WelcomePages", "Project folder"),
                                QCoreApplication::translate("WelcomePages", "Choose the folder %1 works in. Screenshots go to .screenshots inside it, kept "
                                   "out of git, and the agent reads them from there.")
                                    .arg(title(agent))));

    QList<QWidget*> rows;
    auto* choose = new QPushButton(project ? QCoreApplication::translate("WelcomePages", "Another…") : QCoreApplication::translate("WelcomePages", "Choose…"));
    QObject::connect(choose, &QPushButton::clicked, &view, [&view] {
        if (view.actions().onChooseProject)
            view.actions().onChooseProject();
        view.rebuildLater();
    });
    if (project) {
        const QString name = QFileInfo(QDir::cleanPath(*project)).fileName();
        rows.append(new SettingsRow(name, Log::shortPath(*project), choose));
    } else {
        rows.append(new SettingsRow(QCoreApplication::translate("WelcomePages", "No folder yet"), QString(), choose));
    }

    if (project && agent != Agent::chat) {
        const QString command = agentCommand(prefs);
        const QString relative = SkillWriter::mainPath(agent).value_or(QString());
        const SkillWriter::State state = SkillWriter::state(*project, relative, SkillWriter::mainTemplate);
        QWidget* control = nullptr;
        if (state == SkillWriter::State::missing) {
            auto* add = new QPushButton(QCoreApplication::translate("WelcomePages", "Add %1").arg(command));
            const QString folder = *project;
            QObject::connect(add, &QPushButton::clicked, &view, [&view, folder] {
                if (view.actions().onInstallSkill)
                    view.actions().onInstallSkill(folder);
                view.rebuildLater();
            });
            control = add;
        } else {
            control = SettingsBlocks::doneMark(QCoreApplication::translate("WelcomePages", "Added"));
            control->setObjectName(QStringLiteral("added"));
        }
        rows.append(new SettingsRow(QCoreApplication::translate("WelcomePages", "The %1 command").arg(command),
                                    QCoreApplication::translate("WelcomePages", "One word in the chat, and the agent reads every screenshot with your notes."),
                                    control));
    }
    layout->addWidget(new Card(rows));
    layout->addStretch(1);
    return page;
}

} // namespace tolvan::welcome
