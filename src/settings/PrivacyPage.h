#pragma once

#include "settings/PermissionStatusRow.h"

#include <QWidget>

class QCheckBox;
class QMessageBox;

namespace tolvan {

class SettingsGroup;
class SettingsView;

// Which permissions the program has and how to get the missing ones, and
// what it does with what is sensitive: hiding keys and passwords, window
// titles in review edits, and where voice, text and edits go.
class PrivacyPage : public QWidget {
    Q_OBJECT

public:
    explicit PrivacyPage(SettingsView& view, QWidget* parent = nullptr);

    // The screen capture row: granted since launch is on; granted during
    // this run works only after a restart.
    static PermissionStatusRow::State screenState(bool granted, bool needsRelaunch);
    // Once asked, a further press leads to the system settings.
    static QString allowTitle(bool asked);

    SettingsGroup* permissionsGroup() const { return m_permissions; }
    SettingsGroup* secretsGroup() const { return m_secrets; }
    PermissionStatusRow* keysRow() const { return m_keys; }
    PermissionStatusRow* screenRow() const { return m_screen; }
    PermissionStatusRow* microphoneRow() const { return m_microphone; }
    QCheckBox* secretsSwitch() const { return m_secretsSwitch; }
    // The open confirmation for turning the review check off; none when closed.
    QMessageBox* confirmation() const { return m_confirm; }

private:
    void fillPermissions();
    void fillSecrets();
    void confirmSecretsOff();

    SettingsView& m_view;
    SettingsGroup* m_permissions;
    SettingsGroup* m_secrets;
    PermissionStatusRow* m_keys;
    PermissionStatusRow* m_screen;
    PermissionStatusRow* m_microphone;
    QCheckBox* m_secretsSwitch = nullptr;
    QMessageBox* m_confirm = nullptr;
};

} // namespace tolvan
