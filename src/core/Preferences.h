#pragma once

#include "core/AppMode.h"
#include "core/ChatOutput.h"
#include "core/HotKeyChoice.h"
#include "core/ModifierKey.h"
#include "core/Trigger.h"

#include <QObject>
#include <QRectF>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The stored settings, in the order of the store's fields, one per line:
//   X(property, setter, "key in the settings file", Type, default)
// Type is Bool, Int (64-bit) or String. The defaults are never written: a
// setting that was never set keeps following its default, which matters for
// the two computed ones (the save folder and the dictation language).
// "Raw" settings hold the raw value of an enumeration or a text form that its
// owner parses; the typed views of them are the derived values below.
#define TOLVAN_PREFERENCES(X)                                                                          \
    X(saveDirectoryPath, setSaveDirectoryPath, "saveDirectory", String, m_defaultSaveDirectory)        \
    X(presetID, setPresetID, "presetID", String, QStringLiteral("claude-full"))                        \
    X(agentRaw, setAgentRaw, "agent", String, QStringLiteral("claudeCode"))                            \
    X(triggerKeyRaw, setTriggerKeyRaw, "triggerKey", String, QStringLiteral("rightCommand"))           \
    X(triggerIsDoubleTap, setTriggerIsDoubleTap, "triggerIsDoubleTap", Bool, true)                     \
    X(smartBox, setSmartBox, "smartBox", Bool, true)                                                   \
    X(showLoupe, setShowLoupe, "showLoupe", Bool, true)                                                \
    X(notchHUD, setNotchHUD, "notchHUD", Bool, true)                                                   \
    X(notchPill, setNotchPill, "notchPill", Bool, true)                                                \
    X(notchRest, setNotchRest, "notchRest", Bool, true)                                                \
    X(iconPlaceRaw, setIconPlaceRaw, "iconPlace", String, QStringLiteral("menuBar"))                   \
    X(iconHiddenAsked, setIconHiddenAsked, "iconHiddenAsked", Bool, false)                             \
    X(notchReady, setNotchReady, "notchReady", Bool, true)                                             \
    X(notchByUse, setNotchByUse, "notchByUse", Bool, true)                                             \
    X(notchUsesRaw, setNotchUsesRaw, "notchUses", String, QString())                                   \
    X(notchOrderRaw, setNotchOrderRaw, "notchOrder", String, QString())                                \
    X(notchOrderDay, setNotchOrderDay, "notchOrderDay", String, QString())                             \
    X(notchManualRaw, setNotchManualRaw, "notchManual", String, QString())                             \
    X(notchHiddenRaw, setNotchHiddenRaw, "notchHidden", String, QString())                             \
    X(shareStats, setShareStats, "shareStats", Bool, true)                                             \
    X(pinnedAreaRaw, setPinnedAreaRaw, "pinnedArea", String, QString())                                \
    X(clickTakesWindow, setClickTakesWindow, "clickTakesWindow", Bool, true)                           \
    X(deleteKeyRaw, setDeleteKeyRaw, "deleteKey", String, QStringLiteral("rightOption"))               \
    X(cleanReadAfterDays, setCleanReadAfterDays, "cleanReadAfterDays", Int, 7)                         \
    X(noteHotKeyRaw, setNoteHotKeyRaw, "noteHotKey", String, QStringLiteral("optionCommandN"))         \
    X(deleteIsDoubleTap, setDeleteIsDoubleTap, "deleteIsDoubleTap", Bool, true)                        \
    X(copyToClipboard, setCopyToClipboard, "copyToClipboard", Bool, true)                              \
    X(chatOutputRaw, setChatOutputRaw, "chatOutput", String, QStringLiteral("textOnImage"))            \
    X(chatOverview, setChatOverview, "chatOverview", Bool, true)                                       \
    X(playSound, setPlaySound, "playSound", Bool, false)                                               \
    X(hasSeenWelcome, setHasSeenWelcome, "hasSeenWelcome", Bool, false)                                \
    X(onboardingStep, setOnboardingStep, "onboardingStep", String, QString())                          \
    X(hintAfterShotShown, setHintAfterShotShown, "hintAfterShotShown", Bool, false)                    \
    X(hintAfterReadShown, setHintAfterReadShown, "hintAfterReadShown", Bool, false)                    \
    X(redactSecrets, setRedactSecrets, "redactSecrets", Bool, true)                                    \
    X(textFromImage, setTextFromImage, "textFromImage", Bool, true)                                    \
    X(showWelcomeOnNextLaunch, setShowWelcomeOnNextLaunch, "showWelcomeOnNextLaunch", Bool, false)     \
    X(askedScreenRecording, setAskedScreenRecording, "askedScreenRecording", Bool, false)              \
    X(askedAccessibility, setAskedAccessibility, "askedAccessibility", Bool, false)                    \
    X(voiceEnabled, setVoiceEnabled, "voiceEnabled", Bool, true)                                       \
    X(dictationLanguage, setDictationLanguage, "dictationLanguage", String, m_defaultDictationLanguage) \
    X(micOnTap, setMicOnTap, "micOnTap", Bool, true)                                                   \
    X(lastSessionPath, setLastSessionPath, "lastSessionPath", String, QString())                       \
    X(projectPath, setProjectPath, "projectPath", String, QString())                                   \
    X(modeRaw, setModeRaw, "mode", String, QStringLiteral("build"))                                    \
    X(modeChosen, setModeChosen, "modeChosen", Bool, false)                                            \
    X(reviewerName, setReviewerName, "reviewerName", String, QString())                                \
    X(reviewRedactSecrets, setReviewRedactSecrets, "reviewRedactSecrets", Bool, true)                  \
    X(reviewSendWindowTitles, setReviewSendWindowTitles, "reviewSendWindowTitles", Bool, false)        \
    X(assessEdits, setAssessEdits, "assessEdits", Bool, true)                                          \
    X(recentProjectsRaw, setRecentProjectsRaw, "recentProjects", String, QString())                    \
    X(reviewUsed, setReviewUsed, "reviewUsed", Bool, false)                                            \
    X(notchModeSwitch, setNotchModeSwitch, "notchModeSwitch", Bool, true)                             \
    X(userFeedbackProject, setUserFeedbackProject, "userFeedbackProject", String, QString())

namespace tolvan {

// The change signal of one setting, stored or derived; Preferences holds one
// of each (moc cannot declare a signal per setting from the list above).
class SettingNotifier : public QObject {
    Q_OBJECT

signals:
    void changed();
};

// The settings store of the whole program: the stored settings above in an
// INI file, the values derived from them, and the two actions that change
// several at once. Belongs to the main thread. Every write stores the value
// at once and then signals, whether or not the value differs: the setting's
// own notifier, the notifiers of the values derived from it, and changed().
//
// The file holds text, so reads are strict: a Bool is only "true" or
// "false", an Int only a whole decimal number; anything else reads as the
// setting's default.
class Preferences : public QObject {
    Q_OBJECT

public:
    using Bool = bool;
    using Int = qint64;
    using String = QString;

    // Every setting by the name of its reading accessor: the stored ones in
    // the list's order, the interface languages, then the derived values.
    enum class Setting {
#define TOLVAN_PREFERENCE_SETTING(property, setter, key, Type, fallback) property,
        TOLVAN_PREFERENCES(TOLVAN_PREFERENCE_SETTING)
#undef TOLVAN_PREFERENCE_SETTING
        interfaceLanguages,
        // Derived: each signals when a stored setting it is computed from is written.
        mode,
        chatOutput,
        deleteKey,
        pinnedArea,
        projectURL,
        trigger,
        deleteTrigger,
        noteHotKey,
        sendsToChat,
        displayName,
        recentProjects,
        chatPicture,
        multiRegion,
        copiesToClipboard,
        hidesSecrets,
        sessionsRoot,
    };
    static constexpr int settingCount = int(Setting::sessionsRoot) + 1;

    // The key a stored setting has in the file; empty for a derived value.
    static QString key(Setting setting);

    // The program's store over <config>/Tolvan/Tolvan.conf, made on first use.
    static Preferences& shared();

    // A store over the given INI file; nothing is written until a setting is.
    explicit Preferences(const QString& iniPath, QObject* parent = nullptr);
    ~Preferences() override;

    QString fileName() const;

#define TOLVAN_DECLARE_PREFERENCE(property, setter, key, Type, fallback)                                \
    Type property() const;                                                                             \
    void setter(const Type& value);
    TOLVAN_PREFERENCES(TOLVAN_DECLARE_PREFERENCE)
#undef TOLVAN_DECLARE_PREFERENCE

    // Derived values, computed from the stored settings on every read.

    // Any raw value other than "review" reads as build. Setting the mode it
    // already has writes nothing; setting review also marks review as used.
    AppMode mode() const;
    void setMode(AppMode mode);

    // textOnImage unless the raw value is one of the three. Setting always
    // writes and logs, even the same value.
    ChatOutput chatOutput() const;
    void setChatOutput(ChatOutput output);

    // The key that deletes the last shot; none when the stored text names no
    // key. Setting none stores the empty text.
    std::optional<ModifierKey> deleteKey() const;
    void setDeleteKey(std::optional<ModifierKey> key);

    // The pinned capture area as x,y,width,height; none when the stored text
    // does not hold exactly four numbers or the area is empty or not finite.
    std::optional<QRectF> pinnedArea() const;
    void setPinnedArea(const std::optional<QRectF>& area);

    // The note key; optionCommandN when the stored text names no choice.
    HotKeyChoice noteHotKey() const;

    // The chosen project folder, none when there is no project.
    std::optional<QString> projectURL() const;
    // The stored key (rightCommand when it names none), one or two taps.
    Trigger trigger() const;
    // None when the delete key is off or is the trigger's key, whatever the taps.
    std::optional<Trigger> deleteTrigger() const;
    // Build mode with the chat agent: shots are for a chat, not for a project.
    bool sendsToChat() const;
    // The name others see: the trimmed reviewer name, else the first word of
    // the user's full name, else the login name.
    QString displayName() const;
    // Recent project folders, newest first.
    QStringList recentProjects() const;
    // What a chat shot puts on the clipboard; none when it is not for a chat
    // or only the picture goes.
    std::optional<ChatOutput> chatPicture() const;
    // Whether one shot may hold several areas.
    bool multiRegion() const;
    bool copiesToClipboard() const;
    bool hidesSecrets() const;
    // Where new sessions go. A location only: nothing is created here.
    QString sessionsRoot() const;

    // Makes a project current (or none, for nullopt or an empty path) and
    // keeps the recent list: the new path in front, no duplicates, at most 6.
    void selectProject(const std::optional<QString>& path);

    // Marks review mode as used when this computer shows traces of it (the
    // mode itself, a drafts folder or a list of sent edits). Called at launch.
    void rememberReviewUse();

    // The invite id of the current review recipient; the review code sets it.
    // Unset, or answering nothing, means there is no current recipient.
    void setCurrentInviteIdProvider(std::function<std::optional<QString>()> provider);
    // That id, in either mode; none without a recipient (or an empty id).
    std::optional<QString> currentInviteId() const;

    // The interface-language override read at the next launch: a list of
    // language codes, empty when the system's languages apply. Setting an
    // empty list removes it. See AppLanguage.
    QStringList interfaceLanguages() const;
    void setInterfaceLanguages(const QStringList& codes);

    // The rule behind displayName(), apart from the account lookup.
    static QString displayNameFrom(const QString& reviewerName, const QString& fullName, const QString& loginName);

    // The text form of a pinned area, both ways: "120.0,80.0,640.0,400.0".
    static QString pinnedAreaText(const QRectF& area);
    static std::optional<QRectF> parsePinnedArea(const QString& text);

    // The change signal of a setting, stored or derived.
    const SettingNotifier& notifier(Setting setting) const;

    // Calls `slot` (a callable, or a member function of `context`) each time
    // the setting signals, for as long as `context` lives.
    template <typename Context, typename Slot>
    QMetaObject::Connection onChanged(Setting setting, const Context* context, Slot&& slot) const
    {
        return QObject::connect(&notifier(setting), &SettingNotifier::changed, context, std::forward<Slot>(slot));
    }

signals:
    // Emitted after every write, with the stored setting written: for those
    // who follow any change.
    void changed(tolvan::Preferences::Setting setting);

private:
    bool readBool(const QString& key, bool fallback) const;
    qint64 readInt(const QString& key, qint64 fallback) const;
    QString readString(const QString& key, const QString& fallback) const;
    void write(Setting setting, const QVariant& value);
    // Signals a write of the stored setting.
    void notify(Setting setting);
    void save();

    // A QSettings keeps the first error it meets for good; after an
    // unreadable file is written anew a new one takes over.
    std::unique_ptr<QSettings> m_settings;
    // The file could not be read whole when it was opened.
    bool m_unreadable = false;
    QString m_defaultSaveDirectory;
    QString m_defaultDictationLanguage;
    std::function<std::optional<QString>()> m_inviteIdProvider;
    std::array<SettingNotifier, settingCount> m_notifiers;
};

} // namespace tolvan
