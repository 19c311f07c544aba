#pragma once

#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tolvan {

class Notify;
class SettingsGroup;
class SettingsRow;
class SettingsView;
class Toggle;

// The settings of the program as a whole: the mode and the user's name,
// opening at login, where the icon stands, notifications and the interface
// language. Every control takes effect at once.
class GeneralPage : public QWidget {
    Q_OBJECT

public:
    // What the page reaches beyond the settings; unset members do nothing.
    struct Icon {
        // Puts the icon where the settings now say.
        std::function<void()> apply;
        // Whether the user cannot see the tray icon now.
        std::function<bool()> hidden;
    };

    GeneralPage(SettingsView& view, Notify* notify, Icon icon, QWidget* parent = nullptr);

    // The icon row's explanation for a placement and whether the tray icon is hidden.
    static QString iconDetail(const QString& iconPlaceRaw, bool hidden);

    QButtonGroup* modePicker() const { return m_modes; }
    SettingsRow* modeRow() const { return m_modeRow; }
    QLineEdit* nameField() const { return m_name; }
    Toggle* loginSwitch() const { return m_login; }
    QComboBox* iconPicker() const { return m_icon; }
    SettingsRow* iconRow() const { return m_iconRow; }
    SettingsGroup* notificationsGroup() const { return m_notices; }
    QPushButton* notificationButton() const;
    QComboBox* languagePicker() const { return m_language; }
    SettingsGroup* languageGroup() const { return m_languages; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fillMode();
    void fillIcon();
    void readIcon();
    void fillNotifications();
    void fillLanguage();

    SettingsView& m_view;
    Notify* m_notify;
    Icon m_iconActions;
    SettingsGroup* m_mode;
    SettingsGroup* m_startup;
    SettingsGroup* m_iconGroup;
    SettingsGroup* m_notices;
    SettingsGroup* m_languages;
    QButtonGroup* m_modes;
    SettingsRow* m_modeRow = nullptr;
    QLineEdit* m_name;
    Toggle* m_login;
    QComboBox* m_icon;
    SettingsRow* m_iconRow = nullptr;
    QComboBox* m_language;
    // The tray embeds an icon some time after it is shown: while the page is
    // on screen the hidden state is read again, so the row catches up.
    QTimer* m_iconWatch;
};

} // namespace tolvan
