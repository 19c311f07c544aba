#include "settings/ProjectPage.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "session/SessionCleanup.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsView.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>

namespace tolvan {

namespace {

// The cleanup ages offered, in whole days; 0 is never.
constexpr std::array<qint64, 4> cleanupDays{0, 1, 7, 30};

// The settings whose change redraws the page.
constexpr Preferences::Setting redrawing[] = {Preferences::Setting::projectPath, Preferences::Setting::agentRaw,
                                              Preferences::Setting::mode, Preferences::Setting::saveDirectoryPath,
                                              Preferences::Setting::cleanReadAfterDays};

// A path as one log line: a folder name may hold a line break, which must
// not start a line of its own in the log.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

} // namespace

QString ProjectPage::projectTitle(const std::optional<QString>& project)
{
    if (!project)
        return tr("No project");
    return QFileInfo(QDir::cleanPath(*project)).fileName();
}

QString ProjectPage::projectDetail(const std::optional<QString>& project)
{
    if (!project)
        return tr("Screenshots go to the folder below");
    return Log::shortPath(QDir::cleanPath(*project)) + QStringLiteral("/.screenshots");
}

QString ProjectPage::cleanedNote(qint64 count)
{
    return tr("%n folders moved to the Trash.", nullptr, int(std::clamp<qint64>(count, 0, INT_MAX)));
}

ProjectPage::ProjectPage(SettingsView& view, FolderChooser chooseFolder, QWidget* parent)
    : QWidget(parent), m_view(view), m_chooseFolder(std::move(chooseFolder)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(18);
    rebuild();
    for (Preferences::Setting setting : redrawing)
        m_view.preferences().onChanged(setting, this, &ProjectPage::rebuild);
}

void ProjectPage::rebuild()
{
    for (SettingsGroup* group : {m_project, m_save, m_cleanup})
        SettingsBlocks::discard(group);
    m_project = m_save = m_cleanup = nullptr;
    m_picker = nullptr;
    m_cleanedRow = nullptr;
    Preferences& prefs = m_view.preferences();
    const bool chat = prefs.sendsToChat();

    if (!chat) {
        const std::optional<QString> project = prefs.projectURL();
        m_project = new SettingsGroup(tr("Project"));
        m_project->setObjectName(QStringLiteral("projectGroup"));
        auto* choose = new QPushButton(tr("Choose…"));
        choose->setObjectName(QStringLiteral("chooseProject"));
        connect(choose, &QPushButton::clicked, this, [this] {
            if (m_view.actions().onChooseProject)
                m_view.actions().onChooseProject();
        });
        m_project->setRows({new SettingsRow(projectTitle(project), projectDetail(project), choose)});
        m_project->setFooter(tr("Forgot to switch? The menu moves the last session to another project."));
        m_project->footer()->setForegroundRole(QPalette::PlaceholderText);
        m_layout->addWidget(m_project);
    }

    m_save = new SettingsGroup(tr("Without a project"));
    m_save->setObjectName(QStringLiteral("saveGroup"));
    auto* chooseSave = new QPushButton(tr("Choose…"));
    chooseSave->setObjectName(QStringLiteral("chooseSaveFolder"));
    connect(chooseSave, &QPushButton::clicked, this, &ProjectPage::chooseDirectory);
    const QString saveFolder = prefs.saveDirectoryPath();
    m_save->setRows({new SettingsRow(tr("Save to"),
                                     Log::shortPath(saveFolder.isEmpty() ? saveFolder : QDir::cleanPath(saveFolder)),
                                     chooseSave)});
    m_layout->addWidget(m_save);

    if (!chat) {
        m_cleanup = new SettingsGroup(tr("Old screenshots"));
        m_cleanup->setObjectName(QStringLiteral("cleanupGroup"));
        fillCleanup();
        m_layout->addWidget(m_cleanup);
    }
}

void ProjectPage::fillCleanup()
{
    Preferences& prefs = m_view.preferences();
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("cleanupAge"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->addItem(tr("Never"), qint64(0));
    m_picker->addItem(tr("After 1 day"), qint64(1));
    m_picker->addItem(tr("After 7 days"), qint64(7));
    m_picker->addItem(tr("After 30 days"), qint64(30));
    // Another stored age stays stored and in use; it shows no choice here.
    const auto offered = std::find(cleanupDays.begin(), cleanupDays.end(), prefs.cleanReadAfterDays());
    m_picker->setCurrentIndex(offered == cleanupDays.end() ? -1 : int(offered - cleanupDays.begin()));
    QComboBox* picker = m_picker;
    connect(picker, &QComboBox::currentIndexChanged, this, [this, picker](int index) {
        if (index >= 0)
            m_view.preferences().setCleanReadAfterDays(picker->itemData(index).toLongLong());
    });

    auto* trash = new QPushButton(tr("Move to the Trash"));
    trash->setObjectName(QStringLiteral("moveReadToTrash"));
    connect(trash, &QPushButton::clicked, this, &ProjectPage::moveReadToTrash);
    m_cleanedRow = new SettingsRow(tr("Everything read so far"), m_view.state().cleanedNote.value_or(QString()), trash);
    m_cleanedRow->setObjectName(QStringLiteral("cleanedRow"));
    m_cleanup->setRows({new SettingsRow(tr("Remove what the agent has read"),
                                        tr("What the agent has read goes to the Trash after this many days; unread "
                                           "stays."),
                                        m_picker),
                        m_cleanedRow});
}

void ProjectPage::moveReadToTrash()
{
    const Trash* trash = m_view.trash();
    if (!trash)
        return;
    // Synchronous on purpose: the count shown is what this press moved.
    const qint64 moved = SessionCleanup::run(0, m_view.preferences(), Clock::system(), *trash);
    m_view.state().cleanedNote = cleanedNote(moved);
    rebuild();
}

void ProjectPage::chooseDirectory()
{
    if (!m_chooseFolder)
        return;
    // The panel may outlive this page (the window moves to another page
    // meanwhile); the choice is still the user's and is stored.
    const QPointer<Preferences> prefs(&m_view.preferences());
    m_chooseFolder(prefs->saveDirectoryPath(), [prefs](const std::optional<QString>& folder) {
        if (!prefs || !folder || folder->isEmpty())
            return;
        prefs->setSaveDirectoryPath(*folder);
        Log::write(Log::Level::info, Log::Category::settings,
                   QStringLiteral("save folder → ") + oneLine(Log::shortPath(*folder)));
    });
}

} // namespace tolvan
