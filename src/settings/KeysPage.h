#pragma once

#include "core/ModifierKey.h"
#include "core/Trigger.h"

#include <QList>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;

namespace tolvan {

class SettingsGroup;
class SettingsView;

// The three keys that drive the program from the keyboard: the screenshot
// key, the note hot key and the key that deletes the last shot. Every change
// is stored, logged, and then the key monitors are started again.
class KeysPage : public QWidget {
    Q_OBJECT

public:
    explicit KeysPage(SettingsView& view, QWidget* parent = nullptr);

    // What becomes of the stored delete key when `trigger` is picked: none
    // when it stays; otherwise the raw value to store ("" for off). Only a
    // delete key equal to the trigger moves, to the first key in order that
    // is neither the trigger nor fn.
    static std::optional<QString> deleteKeyAfter(ModifierKey trigger, const QString& deleteKeyRaw);
    // The delete key's choices: off (none), then every key but the trigger.
    static QList<std::optional<ModifierKey>> deleteChoices(ModifierKey trigger);
    // "Works now: right Super ×2".
    static QString worksNowText(const Trigger& trigger);
    // "delete key → doubleTap(leftControl)" or "delete key → off".
    static QString deleteLogLine(const std::optional<Trigger>& deleteTrigger);

    SettingsGroup* triggerGroup() const { return m_trigger; }
    QComboBox* triggerPicker() const { return m_triggerKey; }
    QButtonGroup* triggerTaps() const { return m_triggerTaps; }
    QComboBox* notePicker() const { return m_note; }
    QComboBox* deletePicker() const { return m_deleteKey; }
    QButtonGroup* deleteTaps() const { return m_deleteTaps; }
    QWidget* illustration() const { return m_illustration; }

private:
    void fill();
    void triggerChanged();
    void deleteChanged();

    SettingsView& m_view;
    SettingsGroup* m_trigger;
    QWidget* m_illustration;
    QHBoxLayout* m_caps;
    QLabel* m_first;
    QLabel* m_second;
    QComboBox* m_triggerKey;
    QButtonGroup* m_triggerTaps;
    QComboBox* m_note;
    QComboBox* m_deleteKey;
    QButtonGroup* m_deleteTaps;
    QWidget* m_deleteTapsBox;
};

} // namespace tolvan
