#pragma once

#include "settings/OnboardingStep.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tolvan {

class DictationController;
class NotchHUD;
class PermissionWatcher;
class Preferences;

// The first-run walkthrough's content: a row of step dots with a counter,
// the current step's page, and a Back / Next (or Done) bar. The step list is
// read from the settings on every rebuild, so choosing a mode or an agent
// changes the dots and the count at once. Every move is stored, so the
// walkthrough resumes where it was left, also after a restart.
class WelcomeView : public QWidget {
    Q_OBJECT

public:
    // What the view calls. The program fills these with calls that hold it
    // weakly; an unset action does nothing.
    struct Actions {
        std::function<void()> onRelaunch;
        std::function<void()> onChooseProject;
        std::function<void(const QString& folder)> onInstallSkill;
        std::function<void(const QString& text)> onAcceptInvite;
        // Marks the walkthrough as seen and closes its window.
        std::function<void()> onDone;
    };

    struct Sources {
        Preferences* preferences = nullptr;
        PermissionWatcher* permissions = nullptr;
        // The speech model's state for the voice page; none: that page
        // shows its text only.
        DictationController* dictation = nullptr;
        // The current recipient of edits (the maker's name and the invite's
        // label) for the invite and last pages; unset or none: no recipient
        // yet. The owner calls recipientsChanged() when it changes.
        std::function<std::optional<std::pair<QString, QString>>()> currentRecipient;
        // The island's messages, on the screens it knows; none: the last
        // page neither introduces the island nor greets from it.
        NotchHUD* hud = nullptr;
        Actions actions;
    };

    // Opens at `start`, else at the stored step. Opening writes nothing.
    WelcomeView(Sources sources, std::optional<OnboardingStep> start, QWidget* parent = nullptr);
    ~WelcomeView() override;

    QList<OnboardingStep> steps() const;
    OnboardingStep step() const { return m_step; }
    qsizetype currentIndex() const;
    // Moves by `delta` places in the list, held inside it.
    void go(int delta);
    // Shows `step` directly (the first-shot page may), storing it.
    void setStep(OnboardingStep step);
    // Finishes the walkthrough: mode chosen, stored step cleared, then onDone.
    void done();

    // The capture service's last saved shot changed to `url` (none when it
    // went away). A shot saved while the first-shot step shows is noted for
    // good; nothing clears it while the view lives.
    void lastShotChanged(const std::optional<QUrl>& url);
    bool tookShot() const { return m_tookShot; }
    // The agent command was copied from the last page; it stays so while
    // the view lives.
    bool copied() const { return m_copied; }
    void setCopied() { m_copied = true; }

    // The island rectangle of the main screen, screen-local; none without
    // a HUD, a main screen or an island there.
    std::optional<QRectF> mainNotch() const;
    // The island says hello for 3 s where it sits; nothing without one.
    void greetFromNotch();

    QLabel* counter() const { return m_counter; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    // The current page's content; none for a step whose page is not built.
    QWidget* page() const;
    // The dots as drawn now, left to right, in the view's coordinates.
    QList<QRect> dotRects() const;

    // What the pages read and call.
    Preferences& preferences() const { return *m_prefs; }
    PermissionWatcher* permissions() const { return m_permissions; }
    DictationController* dictation() const { return m_dictation; }
    std::optional<std::pair<QString, QString>> currentRecipient() const;
    // The recipients changed: the invite and last pages show the new state.
    void recipientsChanged();
    // The invite field's text; it lives as long as the view.
    QString& inviteText() { return m_inviteText; }
    const Actions& actions() const { return m_actions; }
    // Builds the current page again: after an action whose effect nothing
    // here observes (a folder picked, a skill written).
    void rebuildLater();

    static constexpr int contentWidth = 600;
    static constexpr int contentHeight = 560;

protected:
    // Return and Enter press Next or Done from anywhere in the view that
    // does not take the key itself: a plain window has no default button.
    void keyPressEvent(QKeyEvent* event) override;
    // The last page greets from the island each time it comes into view.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildPage();
    QWidget* makePage(OnboardingStep step);
    void greetIfReady();

    Preferences* m_prefs;
    PermissionWatcher* m_permissions;
    DictationController* m_dictation;
    NotchHUD* m_hud;
    std::function<std::optional<std::pair<QString, QString>>()> m_currentRecipient;
    QString m_inviteText;
    Actions m_actions;
    OnboardingStep m_step;
    bool m_tookShot = false;
    bool m_copied = false;
    bool m_rebuildPending = false;
    QWidget* m_dots;
    QLabel* m_counter;
    QScrollArea* m_scroll;
    QPushButton* m_back;
    QPushButton* m_next;
};

} // namespace tolvan
