/*
 * Carries out the project-level actions: switching mode and project, choosing folders through a
 * replaceable panel runner, moving the last session into a project, and offering and installing
 * the agent's skill. Alerts go through one message box at a time. When an alert ends, focus goes
 * back to the other program's window that was in front before. The bool-returning helpers report
 * whether such an alert now owns that hand-back, so callers return focus themselves only on false.
 * Panel and alert callbacks reach this object through a guarded pointer and do nothing once it is
 * destroyed.
 */
#include "app/ProjectActions.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "platform/WindowFocus.h"
#include "session/Agent.h"
#include "session/PasteboardWriter.h"
#include "session/SessionStore.h"
#include "session/SkillWriter.h"
#include "ui/FileDialogs.h"
#include "ui/PlainText.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace tolvan {

namespace {

// A folder's name as a sentence shows it: on one line, cut in the middle
// when very long, and set apart from the sentence's own direction when it
// is written right to left.
QString shownName(const QString& folder)
{
    // The root has no file name, so the whole cleaned path is shown instead.
    QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    if (name.isEmpty())
        name = QDir::cleanPath(folder);
    // Line and paragraph separators and control characters become spaces, which keeps the name on
    // one line inside the sentence.
    for (QChar& c : name)
        if (c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
            || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    constexpr qsizetype longest = 80;
    // For a 100-character name, head is 40 and tail 60, so the first 40 and the last 40 characters
    // surround an ellipsis; a surrogate pair split by either cut is dropped whole by moving that
    // cut inward.
    if (name.size() > longest) {
        qsizetype head = longest / 2;
        qsizetype tail = name.size() - (longest - head);
        if (name.at(head - 1).isHighSurrogate())
            --head;
        if (name.at(tail).isLowSurrogate())
            ++tail;
        name = name.left(head) + QChar(0x2026) + name.mid(tail);
    }
    // A single strong right-to-left character is enough to isolate the name, so it cannot reorder
    // the surrounding sentence.
    const bool rightToLeft = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
    if (rightToLeft)
        name = QChar(0x2068) + name + QChar(0x2069); // first-strong isolate … pop
    return name;
}

// The program's folder panel: the desktop's portal chooser, else the
// toolkit's dialog.
void desktopPanel(const ProjectActions::FolderPanel& panel, std::function<void(std::optional<QString>)> done)
{
    FileDialogs::chooseFolder(panel.message, panel.prompt, panel.startIn, std::move(done));
}

} // namespace

ProjectActions::ProjectActions(Preferences& preferences, SessionStore& sessions, std::function<bool()> isCapturing,
                               std::unique_ptr<WindowFocus> focus, QObject* parent)
    : QObject(parent),
      m_prefs(preferences),
      m_sessions(sessions),
      m_isCapturing(std::move(isCapturing)),
      m_focus(focus ? std::move(focus) : WindowFocus::refusing()),
      m_panelRunner(desktopPanel)
{
}

ProjectActions::~ProjectActions()
{
    // An alert still open answers nobody once its owner is gone.
    if (m_alert) {
        // Disconnecting before deleting keeps any signal of the box from reaching the handler
        // connected to this object.
        m_alert->disconnect(this);
        delete m_alert.data();
    }
}

QMessageBox* ProjectActions::openAlert() const
{
    return m_alert.data();
}

void ProjectActions::setPanelRunner(PanelRunner runner)
{
    // A null runner restores the desktop panel, so runPanel always has one to call.
    m_panelRunner = runner ? std::move(runner) : PanelRunner(desktopPanel);
}

// --- Mode

void ProjectActions::setMode(AppMode mode)
{
    m_prefs.setMode(mode);
    m_prefs.setModeChosen(true);
    // Every view of the session reads it again under the new mode's root.
    emit m_sessions.changed();
}

void ProjectActions::switchModeFromIsland()
{
    setMode(m_prefs.mode() == AppMode::review ? AppMode::build : AppMode::review);
    if (m_prefs.mode() == AppMode::review)
        Toast::show(tr("Review mode is on: edits on someone else's work"), 3);
    else
        Toast::show(tr("Build mode is on: your own projects"), 3);
}

// --- Project

void ProjectActions::switchProject(const std::optional<QString>& folder)
{
    // The session is restarted after the selection, so it begins under the new project; an absent
    // or empty folder gets neither a skill update nor an offer.
    m_prefs.selectProject(folder);
    m_sessions.startNew();
    if (folder && !folder->isEmpty()) {
        SkillWriter::updateIfOutdated(*folder);
        offerSkill(*folder);
    }
}

void ProjectActions::chooseProject()
{
    FolderPanel panel{tr("Choose the project folder — the one your coding agent works in"),
                      tr("Choose"), m_prefs.projectURL()};
    // The window in front is recorded before the panel opens, so it can be handed focus back
    // afterwards.
    const std::optional<quint64> before = otherFrontmostApp();
    QPointer<ProjectActions> self(this);
    runPanel(panel, [self, before](const std::optional<QString>& folder) {
        // The panel answers later; the guard skips all work when this object was destroyed
        // meanwhile.
        if (!self)
            return;
        bool handedOn = false;
        if (folder) {
            self->m_prefs.selectProject(*folder);
            self->m_sessions.startNew();
            handedOn = self->offer(*folder, before);
        }
        // When offer opened an alert, that alert returns focus when it ends; otherwise focus is
        // returned here, also after a cancelled panel.
        if (!handedOn)
            self->giveFocusBack(before);
    });
}

void ProjectActions::chooseFolder(const QString& startIn, std::function<void(std::optional<QString>)> done)
{
    runPanel({QString(), QString(), startIn}, std::move(done));
}

void ProjectActions::moveLastSession(const QString& project)
{
    move(project, std::nullopt);
}

void ProjectActions::moveLastSessionToChosenFolder()
{
    FolderPanel panel{tr("Choose the project to move the last session into"), tr("Move"),
                      m_prefs.projectURL()};
    const std::optional<quint64> before = otherFrontmostApp();
    QPointer<ProjectActions> self(this);
    runPanel(panel, [self, before](const std::optional<QString>& folder) {
        if (!self)
            return;
        const bool handedOn = folder && self->move(*folder, before);
        if (!handedOn)
            self->giveFocusBack(before);
    });
}

bool ProjectActions::move(const QString& project, std::optional<quint64> returnTo)
{
    // Nothing is moved while a capture runs; false tells the caller that no alert was opened.
    if (m_isCapturing && m_isCapturing())
        return false;
    const std::optional<SessionStore::Last> last = m_sessions.lastSession();
    if (!last)
        return false;
    // The store makes the folders on the way; a project folder that went
    // away since it was chosen would come back as an empty one holding only
    // the moved session.
    const auto moved = QFileInfo(project).isDir()
                           ? m_sessions.move(last->dir, project)
                           : std::expected<QString, SessionStore::Error>(std::unexpected(SessionStore::Error{
                                 SessionStore::Error::Kind::notMoved, project, tr("The folder is gone.")}));
    if (!moved) {
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("session move failed: ") + Log::errorText(moved.error()));
        // Callers without a saved window let the failure alert record the current one now.
        if (!returnTo)
            returnTo = otherFrontmostApp();
        alert(moved.error().message(), QString(), {tr("OK")}, returnTo, {});
        // True: the failure alert now owns returning focus.
        return true;
    }
    // Going by its log texts, the clipboard's paths are rewritten to the moved session only when
    // the clipboard still holds what the shot put there.
    const bool rewritten = PasteboardWriter::replacePaths(last->dir, *moved);
    Log::write(Log::Level::info, Log::Category::output,
               rewritten ? QStringLiteral("clipboard: paths now point to the moved session")
                         : QStringLiteral("clipboard: changed since the shot — left as is"));
    m_prefs.selectProject(project);
    SkillWriter::updateIfOutdated(project);
    return offer(project, returnTo);
}

// --- Skill

std::optional<ProjectActions::Offer> ProjectActions::offerTexts(const QString& agentRaw, const QString& folder)
{
    const std::optional<Agent> stored = fromString<Agent>(agentRaw);
    if (stored == Agent::chat)
        return std::nullopt; // a chat needs no skill
    // An agent this version does not know is offered as Claude Code.
    const Agent agent = stored.value_or(Agent::claudeCode);
    const QString command = readCommand(agent);
    const QString path = SkillWriter::mainPath(agent).value_or(QString());
    const QString name = shownName(folder);
    Offer offer;
    offer.skillPath = path;
    // Agent::other has no product title, so its wording names only the command and "your editor".
    if (agent == Agent::other) {
        offer.message = tr("Add %1 to «%2»?").arg(command, name);
        offer.informative =
            tr("Then type %1 in your editor, and it reads every screenshot of the session with your notes. "
                       "Tolvan will create %2 and, if the project uses git, add .screenshots/ to .gitignore so "
                       "screenshots never get committed.")
                .arg(command, path);
    } else {
        offer.message = tr("Add %1 to %2 in «%3»?").arg(command, title(agent), name);
        offer.informative =
            tr("Then type %1 in %2, and it reads every screenshot of the session with your notes. Tolvan "
                       "will create %3 and, if the project uses git, add .screenshots/ to .gitignore so screenshots "
                       "never get committed.")
                .arg(command, title(agent), path);
    }
    // Some agents add a second paragraph with an alternative command.
    if (const std::optional<QString> alternative = commandAlternative(agent))
        offer.informative += QStringLiteral("\n\n") + *alternative;
    offer.accept = tr("Add %1").arg(command);
    offer.decline = tr("Not now");
    return offer;
}

void ProjectActions::offerSkill(const QString& folder)
{
    offer(folder, std::nullopt);
}

bool ProjectActions::offer(const QString& folder, std::optional<quint64> returnTo)
{
    // An existing outdated skill is brought up to date whatever the outcome below.
    SkillWriter::updateIfOutdated(folder);
    const std::optional<Offer> texts = offerTexts(m_prefs.agentRaw(), folder);
    if (!texts)
        return false;
    // A file of ours, old or new, or one of the user's own is never offered again.
    if (SkillWriter::state(folder, texts->skillPath, QString(SkillWriter::mainTemplate))
        != SkillWriter::State::missing)
        return false;
    if (!returnTo)
        returnTo = otherFrontmostApp();
    QPointer<ProjectActions> self(this);
    alert(texts->message, texts->informative, {texts->accept, texts->decline}, returnTo,
          [self, folder](int chosen) {
              // Only the first button, the accept one, installs; a decline, escape or an alert
              // closed without an answer (-1) does nothing.
              if (self && chosen == 0)
                  self->installSkill(folder);
          });
    return true;
}

void ProjectActions::installSkill(const QString& folder)
{
    install(folder, std::nullopt);
}

bool ProjectActions::install(const QString& folder, std::optional<quint64> returnTo)
{
    // An unknown stored agent installs the Claude Code skill, the same agent that offerTexts names
    // for it.
    const Agent agent = fromString<Agent>(m_prefs.agentRaw()).value_or(Agent::claudeCode);
    const auto installed = SkillWriter::install(folder, agent);
    if (installed) {
        emit skillInstalled(folder);
        // False: success opens no alert, so the caller still has to give focus back.
        return false;
    }
    Log::write(Log::Level::error, Log::Category::output,
               QStringLiteral("skill install failed: ") + Log::errorText(installed.error()));
    alert(installed.error().message(), QString(), {tr("OK")}, returnTo, {});
    return true;
}

// --- Windows

std::optional<quint64> ProjectActions::otherFrontmostApp() const
{
    const std::optional<WindowFocus::Window> active = m_focus->active();
    // When our own window is in front, there is no other window to hand focus back to.
    if (!active || active->pid == QCoreApplication::applicationPid())
        return std::nullopt;
    return active->id;
}

void ProjectActions::giveFocusBack(const std::optional<quint64>& window) const
{
    if (window)
        m_focus->activate(*window);
}

void ProjectActions::alert(const QString& message, const QString& informative, const QStringList& buttons,
                           std::optional<quint64> returnTo, std::function<void(int)> done)
{
    // One alert at a time: an earlier one ends unanswered.
    if (m_alert)
        m_alert->done(-1);
    auto* box = new QMessageBox;
    // The box deletes itself once closed; m_alert only watches it, and the destructor deletes one
    // still open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Tolvan"));
    box->setIcon(QMessageBox::Information);
    box->setText(message);
    box->setInformativeText(informative);
    // Project and folder names come from the disk, as they were written.
    PlainText::set(*box);
    QList<QAbstractButton*> made;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Button 0 accepts and is the default, each later one rejects, and with two or more the
        // last is the escape button: "Add …" and "Not now" in the skill offer.
        QPushButton* button =
            box->addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        made.append(button);
        if (i == 0)
            box->setDefaultButton(button);
    }
    if (buttons.size() > 1)
        box->setEscapeButton(made.last());
    box->setWindowModality(Qt::ApplicationModal);
    m_alert = box;
    QPointer<ProjectActions> self(this);
    connect(box, &QDialog::finished, this, [self, box, made, returnTo, done = std::move(done)](int) {
        // A closed alert whose button nobody clicked (a trigger closed it)
        // counts as no answer.
        const int chosen = int(made.indexOf(box->clickedButton()));
        if (self) {
            // m_alert is cleared only while it still names this box, never when it names another.
            if (self->m_alert == box)
                self->m_alert = nullptr;
            self->giveFocusBack(returnTo);
        }
        // done runs even when the owner is gone; the callbacks passed in here guard themselves
        // with their own pointer.
        if (done)
            done(chosen);
    });
    box->show();
    box->raise();
    box->activateWindow();
    // Besides Qt's own activation, the focus helper is asked to activate the box by its window id,
    // for when another program holds the keyboard.
    m_focus->activate(box->winId());
}

void ProjectActions::runPanel(const FolderPanel& panel, std::function<void(std::optional<QString>)> done)
{
    m_panelRunner(panel, std::move(done));
}

} // namespace tolvan
