#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace tolvan {

class SettingsGroup;
class SettingsRow;
class SettingsView;

// Where build-mode screenshots are written: the project whose .screenshots
// folder gets the sessions, the save folder for shots without a project or
// for a chat, and the cleanup of what the agent has read. While shots go to
// a chat only the save folder is shown. Redrawn whenever one of its settings
// changes; the project itself is changed only through the program's chooser.
class ProjectPage : public QWidget {
    Q_OBJECT

public:
    // Runs the program's folder panel starting in `startIn` and hands back
    // the chosen folder, none when the user cancelled.
    using FolderChooser =
        std::function<void(const QString& startIn, std::function<void(const std::optional<QString>& folder)> done)>;

    // Without a chooser, "Choose…" of the save folder does nothing.
    ProjectPage(SettingsView& view, FolderChooser chooseFolder, QWidget* parent = nullptr);

    // The project row: its folder's name and where its screenshots go, or
    // that there is none and they go to the save folder.
    static QString projectTitle(const std::optional<QString>& project);
    static QString projectDetail(const std::optional<QString>& project);
    // The line after moving read folders to the Trash.
    static QString cleanedNote(qint64 count);

    // Asks for the save folder; a folder chosen is stored and logged, a
    // cancel changes nothing.
    void chooseDirectory();
    // Moves every folder the agent has read to the Trash now, whatever its
    // age, and shows how many went.
    void moveReadToTrash();

    // Groups not shown now are none.
    SettingsGroup* projectGroup() const { return m_project; }
    SettingsGroup* saveGroup() const { return m_save; }
    SettingsGroup* cleanupGroup() const { return m_cleanup; }
    QComboBox* cleanupPicker() const { return m_picker; }
    SettingsRow* cleanedRow() const { return m_cleanedRow; }

private:
    void rebuild();
    void fillCleanup();

    SettingsView& m_view;
    FolderChooser m_chooseFolder;
    QVBoxLayout* m_layout;
    SettingsGroup* m_project = nullptr;
    SettingsGroup* m_save = nullptr;
    SettingsGroup* m_cleanup = nullptr;
    QComboBox* m_picker = nullptr;
    SettingsRow* m_cleanedRow = nullptr;
};

} // namespace tolvan
