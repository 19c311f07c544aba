#pragma once

#include "core/Uninstall.h"
#include "core/Updates.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QEvent;
class QMessageBox;
class QPushButton;
class QShowEvent;

namespace tolvan {

class SettingsGroup;
class SettingsRow;
class SettingsView;

// The program's name and version, the update controls and the help actions:
// writing to the developer, the walkthrough again, the open-source notices,
// the log, the screen-capture self-test and removing the program. It keeps
// no state of its own: whether a self-test runs belongs to the settings
// view, so it survives switching pages.
class AboutPage : public QWidget {
    Q_OBJECT

public:
    explicit AboutPage(SettingsView& view, QWidget* parent = nullptr);

    // "Version 1.2.3", or "Version ?" when the program carries none.
    static QString versionLine(const QString& version);
    // The "New version" row's detail when nothing can update this copy: a
    // debug build says that is why; a release build only says it does not.
    static QString noUpdaterText(bool debugBuild);

    // The notices file: beside an installed program (or the build folder)
    // under <programFolder>/../share/tolvan, else in the XDG data folders
    // under tolvan/; "" when there is none.
    static QString acknowledgementsFile(const QString& programFolder);

    // The answer to the user's own update check, in a box that is not waited
    // for; a newer version with a page offers to open it. An earlier answer
    // still on the screen goes.
    static QMessageBox* showUpdateAnswer(const Updates::Answer& answer, QWidget* parent);

    // The removal's question: "Remove" (the default) calls `remove`,
    // "Cancel" or Escape nothing. Not waited for.
    static QMessageBox* askToRemove(const Uninstall::Question& question, QWidget* parent,
                                    std::function<void()> remove);

    // Reads the services and the view's state again and shows them.
    void refresh();

    SettingsGroup* updatesGroup() const { return m_updates; }
    SettingsGroup* helpGroup() const { return m_help; }
    QCheckBox* automaticSwitch() const { return m_automatic; }
    QPushButton* checkNowButton() const { return m_checkNow; }
    SettingsRow* newVersionRow() const { return m_newVersion; }
    SettingsRow* captureCheckRow() const { return m_captureRow; }
    QPushButton* captureCheckButton() const { return m_captureCheck; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* header();
    void fillUpdates();
    void fillHelp();
    // Whether the self-test is offered now: the screen cannot be read, or
    // only after a restart, or a shot of this run came out blank.
    bool offersCaptureCheck() const;
    void startCaptureCheck();

    SettingsView& m_view;
    Updates* m_service;
    SettingsGroup* m_updates;
    SettingsGroup* m_help;
    QCheckBox* m_automatic = nullptr;
    QPushButton* m_checkNow = nullptr;
    SettingsRow* m_newVersion = nullptr;
    SettingsRow* m_captureRow = nullptr;
    QPushButton* m_captureCheck = nullptr;
};

} // namespace tolvan
