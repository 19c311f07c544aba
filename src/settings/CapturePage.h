#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;

namespace tolvan {

class Preferences;
class SettingsGroup;
class SettingsRow;

// The settings of the selection overlay and of what follows a shot: what a
// plain click takes, the loupe, the element highlight, the image's text (in
// review mode) and the shutter sound. Each control stores its setting at
// once and follows changes made elsewhere.
class CapturePage : public QWidget {
    Q_OBJECT

public:
    // `onTriggerChanged` runs after the element highlight is switched: the
    // key monitors are started again with it.
    CapturePage(Preferences& preferences, std::function<void()> onTriggerChanged, QWidget* parent = nullptr);

    // The switch for the text read from an image, in the wording of the
    // stored mode (the review page shows it here, the build mode on the
    // agent's page). One setting serves both.
    static SettingsRow* imageTextRow(Preferences& preferences);

    SettingsGroup* selectionGroup() const { return m_selection; }
    SettingsGroup* afterGroup() const { return m_after; }

private:
    void fillAfter();

    Preferences& m_prefs;
    SettingsGroup* m_selection;
    SettingsGroup* m_after;
};

} // namespace tolvan
