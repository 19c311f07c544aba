#pragma once

#include "core/AppMode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;

namespace tolvan {

class Preferences;
class SessionStore;
class WindowFocus;

// What the menu, the island and the settings ask of the mode and the
// project: switching the mode, choosing or switching the project folder,
// moving the last session into a project, and offering and installing the
// agent's skill there. Folder panels and alerts are windows of this program;
// while one is open the keyboard is taken from the application in front,
// which gets it back when the window closes. Main thread only.
class ProjectActions : public QObject {
    Q_OBJECT

public:
    // A folder panel's texts and where it starts.
    struct FolderPanel {
        QString message;
        QString prompt;
        std::optional<QString> startIn;
        bool operator==(const FolderPanel&) const = default;
    };
    // Runs a folder panel and hands back the folder, none when cancelled.
    // The program's runner shows a file dialog; tests answer themselves.
    using PanelRunner = std::function<void(const FolderPanel& panel, std::function<void(std::optional<QString>)> done)>;

    // `isCapturing` says whether a shot is under way (a move waits for none).
    ProjectActions(Preferences& preferences, SessionStore& sessions, std::function<bool()> isCapturing,
                   std::unique_ptr<WindowFocus> focus, QObject* parent = nullptr);
    ~ProjectActions() override;

    void setPanelRunner(PanelRunner runner);

    // Stores the mode, records that the user chose one, and has the session
    // store announce a change so its views read the new mode's sessions.
    void setMode(AppMode mode);
    // Build to review or back, said in a toast for 3 s.
    void switchModeFromIsland();
    // Makes the folder the project (none: no project), starts a new session
    // and offers the skill there.
    void switchProject(const std::optional<QString>& folder);
    // The same through a folder panel.
    void chooseProject();
    // Moves the last session into the project; an alert says why it failed.
    void moveLastSession(const QString& project);
    // The same after a folder panel.
    void moveLastSessionToChosenFolder();
    // A plain folder panel starting in `startIn` (folders only; new ones may
    // be made in it); none when cancelled.
    void chooseFolder(const QString& startIn, std::function<void(std::optional<QString>)> done);
    // Asks whether to install the agent's skill into the folder, when the
    // agent needs one and the folder has none.
    void offerSkill(const QString& folder);
    // Installs the agent's skill into the folder; an alert says why it failed.
    void installSkill(const QString& folder);

    // The alert on screen now, none when there is none.
    QMessageBox* openAlert() const;

    // The texts of the skill offer for a folder and a stored agent: message,
    // informative text and the two buttons; none when no offer is made for
    // that agent (the chat).
    struct Offer {
        QString message;
        QString informative;
        QString accept;
        QString decline;
        QString skillPath;
        bool operator==(const Offer&) const = default;
    };
    static std::optional<Offer> offerTexts(const QString& agentRaw, const QString& folder);

signals:
    // The agent's skill was written into `folder`: views that show whether
    // a project has it read the state again.
    void skillInstalled(const QString& folder);

private:
    // The focused window when it belongs to another program.
    std::optional<quint64> otherFrontmostApp() const;
    void giveFocusBack(const std::optional<quint64>& window) const;
    // Returns whether an alert was shown; it then gives the focus back to
    // `returnTo` when it closes.
    bool offer(const QString& folder, std::optional<quint64> returnTo);
    bool install(const QString& folder, std::optional<quint64> returnTo);
    bool move(const QString& project, std::optional<quint64> returnTo);
    // An alert with `buttons` (the first the default); `done` gets the index
    // of the button chosen, -1 when it was closed without an answer.
    void alert(const QString& message, const QString& informative, const QStringList& buttons,
               std::optional<quint64> returnTo, std::function<void(int)> done);
    void runPanel(const FolderPanel& panel, std::function<void(std::optional<QString>)> done);

    Preferences& m_prefs;
    SessionStore& m_sessions;
    std::function<bool()> m_isCapturing;
    std::unique_ptr<WindowFocus> m_focus;
    PanelRunner m_panelRunner;
    QPointer<QMessageBox> m_alert;
};

} // namespace tolvan
