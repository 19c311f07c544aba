#pragma once

#include <QWidget>

class QComboBox;
class QHBoxLayout;

namespace tolvan {

class DictationController;
class Preferences;
class SettingsGroup;
class SettingsRow;

// Spoken notes: dictation on or off, its language, when the microphone opens
// and the speech model on disk. The model row follows the controller live;
// the page itself only starts a download or a deletion when asked.
class VoicePage : public QWidget {
    Q_OBJECT

public:
    // `dictation` may be absent (no speech in this build): the model row then
    // has no control.
    VoicePage(Preferences& preferences, DictationController* dictation, QWidget* parent = nullptr);

    // The key named in the first microphone choice: the stored trigger key,
    // the right Super key when the stored value names none.
    static QString triggerKeyName(const QString& storedKey);
    // The whole percent of a download fraction, the rest dropped: 0.999 → "99%".
    static QString percentText(double fraction);
    // The model's download size in whole megabytes.
    static qint64 downloadMegabytes(qint64 bytes);

    SettingsGroup* group() const { return m_group; }
    SettingsRow* microphoneRow() const { return m_microphone; }
    QComboBox* languagePicker() const { return m_language; }
    QComboBox* microphonePicker() const { return m_mic; }
    // The model row's control, rebuilt on each state change.
    QWidget* modelControl() const { return m_modelControl; }
    SettingsRow* modelRow() const { return m_modelRow; }

private:
    static QString singleTapText();
    static QString modelText();
    void fillMicrophone();
    void showModel();

    Preferences& m_prefs;
    DictationController* m_dictation;
    SettingsGroup* m_group;
    QComboBox* m_language;
    QComboBox* m_mic;
    SettingsRow* m_microphone = nullptr;
    SettingsRow* m_modelRow = nullptr;
    QWidget* m_modelHolder;
    QHBoxLayout* m_modelLayout;
    QWidget* m_modelControl = nullptr;
};

} // namespace tolvan
