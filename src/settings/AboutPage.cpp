#include "settings/AboutPage.h"

#include "capture/BlankImageCheck.h"
#include "capture/CaptureDiagnostics.h"
#include "core/BuildInfo.h"
#include "core/Log.h"
#include "core/LogFile.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "platform/FileManager.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsView.h"
#include "ui/Symbols.h"
#include "ui/Toggle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvan {

namespace {

const QString acknowledgementsName = QStringLiteral("tolvan/Acknowledgements.txt");

// Opens the log with the desktop's default application, after the lines
// still queued are in the file.
void openLog()
{
    Log::flush();
    QDesktopServices::openUrl(QUrl::fromLocalFile(LogFile::shared().path()));
}

QPushButton* button(const QString& text, const QString& name)
{
    auto* made = new QPushButton(text);
    made->setObjectName(name);
    return made;
}

} // namespace

QString AboutPage::versionLine(const QString& version)
{
    return tr("Version %1").arg(version.isEmpty() ? QStringLiteral("?") : version);
}

QString AboutPage::acknowledgementsFile(const QString& programFolder)
{
    if (!programFolder.isEmpty()) {
        const QString beside = QDir::cleanPath(programFolder + QStringLiteral("/../share/") + acknowledgementsName);
        if (QFileInfo(beside).isFile())
            return beside;
    }
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, acknowledgementsName);
    return QFileInfo(found).isFile() ? found : QString();
}

QMessageBox* AboutPage::showUpdateAnswer(const Updates::Answer& answer, QWidget* parent)
{
    static QPointer<QMessageBox> shown;
    if (shown)
        shown->close();
    const bool failed = answer.outcome == Updates::Answer::Outcome::failed;
    auto* box = new QMessageBox(failed ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Tolvan"),
                                answer.message(), QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QUrl page = answer.page;
    if (answer.outcome == Updates::Answer::Outcome::newer && page.isValid() && !page.isEmpty()) {
        QPushButton* open = box->addButton(tr("Open page"), QMessageBox::AcceptRole);
        QPushButton* later = box->addButton(QMessageBox::Close);
        box->setDefaultButton(open);
        box->setEscapeButton(later);
        QObject::connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    shown = box;
    box->open();
    return box;
}

QMessageBox* AboutPage::askToRemove(const Uninstall::Question& question, QWidget* parent, std::function<void()> remove)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tolvan"), question.message,
                                QMessageBox::NoButton, parent);
    box->setInformativeText(question.informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* removeButton = box->addButton(question.removeButton, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(question.cancelButton, QMessageBox::RejectRole);
    box->setDefaultButton(removeButton);
    box->setEscapeButton(cancel);
    QObject::connect(removeButton, &QPushButton::clicked, box, [remove = std::move(remove)] {
        if (remove)
            remove();
    });
    // Window-modal and not waited for: no nested event loop.
    box->open();
    return box;
}

AboutPage::AboutPage(SettingsView& view, QWidget* parent)
    : QWidget(parent),
      m_view(view),
      m_service(view.updates()),
      m_updates(new SettingsGroup(tr("Updates"))),
      m_help(new SettingsGroup(tr("Help")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(header());
    fillUpdates();
    layout->addWidget(m_updates);
    fillHelp();
    layout->addWidget(m_help);

    auto* note = new QLabel(tr("Claude Code, Codex and Google Antigravity are trademarks of Anthropic, PBC, OpenAI "
                               "and Google LLC respectively. Tolvan is an independent product and is not affiliated "
                               "with, sponsored or endorsed by them."));
    note->setObjectName(QStringLiteral("trademarks"));
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPixelSize(12);
    note->setFont(small);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);
    // A page shorter than the pane keeps its spacing; the rest lies below.
    layout->addStretch(1);

    if (m_service) {
        connect(m_service, &Updates::canCheckChanged, this, &AboutPage::refresh);
        connect(m_service, &Updates::automaticChecksChanged, this, &AboutPage::refresh);
    }
    if (PermissionWatcher* watcher = m_view.permissions())
        connect(watcher, &PermissionWatcher::screenRecordingChanged, this, &AboutPage::refresh);
    connect(&m_view.preferences(), &Preferences::changed, this, &AboutPage::refresh);
    refresh();
}

QWidget* AboutPage::header()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("appIcon"));
    const QIcon appIcon = QApplication::windowIcon();
    icon->setPixmap(appIcon.isNull() ? QPixmap::fromImage(Symbols::glyph(Symbols::named("viewfinder"), 64,
                                                                         palette().color(QPalette::WindowText),
                                                                         devicePixelRatioF()))
                                     : appIcon.pixmap(QSize(64, 64), devicePixelRatioF()));
    icon->setFixedSize(64, 64);
    icon->setScaledContents(true);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // The two lines stay together, centred beside the icon.
    texts->addStretch(1);
    auto* name = new QLabel(QStringLiteral("Tolvan"));
    QFont big = name->font();
    big.setPixelSize(17);
    big.setWeight(QFont::DemiBold);
    name->setFont(big);
    texts->addWidget(name);
    auto* version = new QLabel(versionLine(BuildInfo::version()));
    version->setObjectName(QStringLiteral("version"));
    version->setForegroundRole(QPalette::PlaceholderText);
    // Copied into bug reports, so it can be selected.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(version);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);
    return box;
}

QString AboutPage::noUpdaterText(bool debugBuild)
{
    // A release built without an update feed is no debug build; saying so
    // would send a user looking for a build setting that is not the cause.
    return debugBuild ? tr("Debug builds do not update themselves.") : tr("This build does not update itself.");
}

void AboutPage::fillUpdates()
{
    const bool reader = m_service && m_service->hasReader();
    m_automatic = new Toggle;
    m_automatic->setObjectName(QStringLiteral("automaticUpdates"));
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        if (m_service && m_service->hasReader())
            m_service->setAutomaticChecks(on);
        refresh();
    });
    m_checkNow = button(tr("Check now"), QStringLiteral("checkNow"));
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        if (m_service)
            m_service->check();
    });
    m_newVersion = new SettingsRow(tr("New version"), reader ? QString() : noUpdaterText(BuildInfo::isDebugBuild()),
                                   m_checkNow);
    m_updates->setRows({new SettingsRow(tr("Check automatically"),
                                        tr("Every 6 hours; nothing is installed without your click."), m_automatic),
                        m_newVersion});
}

void AboutPage::fillHelp()
{
    const SettingsActions& actions = m_view.actions();
    QList<QWidget*> rows;
    if (actions.showDeveloperFeedback) {
        QPushButton* write = button(tr("Write…"), QStringLiteral("writeToDeveloper"));
        connect(write, &QPushButton::clicked, this, [this] {
            if (m_view.actions().showDeveloperFeedback)
                m_view.actions().showDeveloperFeedback();
        });
        rows << new SettingsRow(tr("Write to the developer"), tr("In words or by voice, with screenshots if you like."),
                                write);
    }

    QPushButton* tour = button(tr("Show"), QStringLiteral("showWelcome"));
    connect(tour, &QPushButton::clicked, this, [this] {
        if (m_view.actions().showWelcome)
            m_view.actions().showWelcome();
    });
    rows << new SettingsRow(tr("First steps"), tr("A short tour: the keys, the first shot, the agent."), tour);

    QPushButton* licences = button(tr("Show"), QStringLiteral("showLicences"));
    connect(licences, &QPushButton::clicked, this, [] {
        const QString file = acknowledgementsFile(QCoreApplication::applicationDirPath());
        if (!file.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    });
    rows << new SettingsRow(tr("Open-source licences"),
                            tr("The open-source parts of Tolvan and the Whisper model, with their licences."),
                            licences);

    auto* logButtons = new QWidget;
    auto* logRow = new QHBoxLayout(logButtons);
    logRow->setContentsMargins(0, 0, 0, 0);
    logRow->setSpacing(6);
    QPushButton* showLog = button(tr("Show log"), QStringLiteral("showLog"));
    connect(showLog, &QPushButton::clicked, this, [] { openLog(); });
    // No share sheet here: the file manager shows the log, selected, ready
    // to be dragged into a mail or a chat.
    QPushButton* sendLog = button(tr("Send…"), QStringLiteral("sendLog"));
    connect(sendLog, &QPushButton::clicked, this, [] {
        Log::flush();
        FileManager::reveal(LogFile::shared().path());
    });
    logRow->addWidget(showLog, 0, Qt::AlignVCenter);
    logRow->addWidget(sendLog, 0, Qt::AlignVCenter);
    rows << new SettingsRow(tr("Log"), tr("Attach it when reporting a problem. No keystrokes, no screenshots."),
                            logButtons);

    m_captureCheck = button(tr("Check"), QStringLiteral("captureCheck"));
    // As wide as its longer title, so the row does not jump while it runs.
    m_captureCheck->setText(tr("Checking…"));
    const int wide = m_captureCheck->sizeHint().width();
    m_captureCheck->setText(tr("Check"));
    m_captureCheck->setMinimumWidth(std::max(wide, m_captureCheck->sizeHint().width()));
    connect(m_captureCheck, &QPushButton::clicked, this, &AboutPage::startCaptureCheck);
    m_captureRow = new SettingsRow(tr("Check screen capture"),
                                   tr("One test shot taken several ways; whether each worked goes to the log."), m_captureCheck);
    m_captureRow->setObjectName(QStringLiteral("captureCheckRow"));
    rows << m_captureRow;

    QPushButton* remove = button(tr("Remove…"), QStringLiteral("removeProgram"));
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_view.removeProgram())
            m_view.removeProgram()();
    });
    rows << new SettingsRow(tr("Remove Tolvan from this computer"),
                            tr("The speech model, settings, log and keys go too. Screenshots in your projects stay."),
                            remove);
    m_help->setRows(rows);
}

bool AboutPage::offersCaptureCheck() const
{
    const PermissionWatcher* watcher = m_view.permissions();
    // Without a watcher nothing says the screen can be read.
    if (!watcher || !watcher->screenRecording() || watcher->needsRelaunch())
        return true;
    return BlankImageCheck::seen();
}

void AboutPage::refresh()
{
    const bool reader = m_service && m_service->hasReader();
    {
        const QSignalBlocker quiet(m_automatic);
        m_automatic->setChecked(reader && m_service->automaticChecks());
    }
    m_automatic->setEnabled(reader);
    m_checkNow->setEnabled(reader && m_service->canCheck());

    m_captureRow->setHidden(!offersCaptureCheck());
    const bool checking = m_view.state().checking;
    m_captureCheck->setText(checking ? tr("Checking…") : tr("Check"));
    m_captureCheck->setEnabled(!checking);
}

void AboutPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void AboutPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Coming back to the window after a shot: a blank one shows here now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh();
}

void AboutPage::startCaptureCheck()
{
    SettingsView* view = &m_view;
    if (view->state().checking)
        return;
    view->state().checking = true;
    refresh();
    // Owned by the view, not by this page: switching pages or closing the
    // window does not stop it, and the log still opens at the end.
    auto* watcher = new QFutureWatcher<void>(view);
    connect(watcher, &QFutureWatcher<void>::finished, view, [view, watcher] {
        watcher->deleteLater();
        view->state().checking = false;
        if (auto* about = qobject_cast<AboutPage*>(view->content()))
            about->refresh();
        openLog();
    });
    watcher->setFuture(CaptureDiagnostics::run());
}

} // namespace tolvan
