#include "settings/PrivacyPage.h"

#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "settings/PrivacyFact.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsView.h"
#include "ui/Symbols.h"
#include "ui/Toggle.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tolvan {

PermissionStatusRow::State PrivacyPage::screenState(bool granted, bool needsRelaunch)
{
    if (!granted)
        return PermissionStatusRow::State::off;
    return needsRelaunch ? PermissionStatusRow::State::needsRestart : PermissionStatusRow::State::on;
}

QString PrivacyPage::allowTitle(bool asked)
{
    return asked ? tr("Open system settings…") : tr("Allow…");
}

PrivacyPage::PrivacyPage(SettingsView& view, QWidget* parent)
    : QWidget(parent),
      m_view(view),
      m_permissions(new SettingsGroup(tr("System permissions"))),
      m_secrets(new SettingsGroup(tr("Keys and passwords")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    PermissionWatcher* watcher = m_view.permissions();
    const auto relaunch = [this] {
        if (m_view.actions().onRelaunch)
            m_view.actions().onRelaunch();
    };
    const auto request = [watcher](void (PermissionWatcher::*ask)()) {
        return [watcher, ask] {
            if (watcher)
                (watcher->*ask)();
        };
    };
    using State = PermissionStatusRow::State;
    m_keys = new PermissionStatusRow(tr("Keyboard trigger"), tr("Notices the screenshot key; never records your typing."),
                                     State::off, allowTitle(false), request(&PermissionWatcher::requestAccessibility),
                                     relaunch);
    m_screen = new PermissionStatusRow(tr("Screen capture"), tr("Required to take screenshots at all."), State::off,
                                       allowTitle(false), request(&PermissionWatcher::requestScreenRecording),
                                       relaunch);
    m_microphone = new PermissionStatusRow(tr("Microphone"), tr("Only for voice notes."), State::off,
                                           allowTitle(false), request(&PermissionWatcher::requestMicrophone),
                                           relaunch);
    m_permissions->setRows({m_keys, m_screen, m_microphone});
    layout->addWidget(m_permissions);
    fillPermissions();
    if (watcher) {
        connect(watcher, &PermissionWatcher::accessibilityChanged, this, &PrivacyPage::fillPermissions);
        connect(watcher, &PermissionWatcher::screenRecordingChanged, this, &PrivacyPage::fillPermissions);
        connect(watcher, &PermissionWatcher::microphoneChanged, this, &PrivacyPage::fillPermissions);
    }

    fillSecrets();
    layout->addWidget(m_secrets);

    auto* facts = new SettingsGroup(tr("Where your data goes"));
    facts->setRows({
        new PrivacyFact(Symbols::named("waveform"), tr("Your voice"),
                        tr("Speech becomes text on this computer. The recording is not kept and is not sent "
                           "anywhere.")),
        new PrivacyFact(Symbols::named("text.viewfinder"), tr("Text on the image"),
                        tr("Read on this computer too, for the agent's note. Hidden keys appear there as [hidden].")),
        new PrivacyFact(Symbols::named("lock.shield"), tr("Edits you send"),
                        tr("Sealed on this computer for the one person who invited you. Our server sees only the "
                           "sealed package and deletes it once it is picked up, or after 30 days.")),
    });
    layout->addWidget(facts);

    Preferences& prefs = m_view.preferences();
    prefs.onChanged(Preferences::Setting::askedAccessibility, this, &PrivacyPage::fillPermissions);
    prefs.onChanged(Preferences::Setting::askedScreenRecording, this, &PrivacyPage::fillPermissions);
    prefs.onChanged(Preferences::Setting::mode, this, &PrivacyPage::fillSecrets);
    for (Preferences::Setting setting : {Preferences::Setting::redactSecrets, Preferences::Setting::reviewRedactSecrets})
        prefs.onChanged(setting, this, [this] {
            if (m_secretsSwitch && !m_confirm) {
                const QSignalBlocker quiet(m_secretsSwitch);
                m_secretsSwitch->setChecked(m_view.preferences().hidesSecrets());
            }
        });
}

void PrivacyPage::fillPermissions()
{
    const Preferences& prefs = m_view.preferences();
    const PermissionWatcher* watcher = m_view.permissions();
    using State = PermissionStatusRow::State;
    const bool keys = watcher && watcher->accessibility();
    m_keys->setState(keys ? State::on : State::off);
    m_keys->setAllowTitle(allowTitle(prefs.askedAccessibility()));
    const bool screen = watcher && watcher->screenRecording();
    m_screen->setState(screenState(screen, watcher && watcher->needsRelaunch()));
    m_screen->setAllowTitle(allowTitle(prefs.askedScreenRecording()));
    m_microphone->setState(watcher && watcher->microphone() ? State::on : State::off);
    // Asking again for the microphone leads to the system settings by
    // itself; the button keeps its first title.
    m_microphone->setAllowTitle(allowTitle(false));
    // X11 shows no prompt: the program finds out itself.
    m_permissions->setFooter(keys && screen ? QString()
                                            : tr("Tolvan checks these itself every second. When one stays missing, "
                                                 "press its button to see what to do."));
}

void PrivacyPage::fillSecrets()
{
    Preferences& prefs = m_view.preferences();
    const bool review = prefs.mode() == AppMode::review;
    m_secretsSwitch = new Toggle;
    m_secretsSwitch->setObjectName(QStringLiteral("hideSecrets"));
    m_secretsSwitch->setChecked(review ? prefs.reviewRedactSecrets() : prefs.redactSecrets());
    connect(m_secretsSwitch, &QCheckBox::toggled, this, [this, review](bool on) {
        Preferences& store = m_view.preferences();
        if (!review) {
            store.setRedactSecrets(on);
        } else if (on) {
            store.setReviewRedactSecrets(true);
        } else {
            // Nothing is written before the user agrees; the switch stays on.
            const QSignalBlocker quiet(m_secretsSwitch);
            m_secretsSwitch->setChecked(true);
            confirmSecretsOff();
        }
    });
    QList<QWidget*> rows{new SettingsRow(tr("Help hide keys and passwords"),
                                         tr("Tolvan looks for keys and passwords on the shot and asks before hiding "
                                            "them. It helps notice but can miss some: look before sending."),
                                         m_secretsSwitch)};
    if (review) {
        auto* titles = new Toggle;
        titles->setObjectName(QStringLiteral("sendWindowTitles"));
        titles->setChecked(prefs.reviewSendWindowTitles());
        connect(titles, &QCheckBox::toggled, this, [this](bool on) { m_view.preferences().setReviewSendWindowTitles(on); });
        auto* row = new SettingsRow(tr("Send window titles of other apps"),
                                    tr("A browser tab's title always goes: it names the page. Titles of other apps "
                                       "can name your files and folders."),
                                    titles);
        row->setObjectName(QStringLiteral("windowTitlesRow"));
        rows.append(row);
    }
    m_secrets->setRows(rows);
}

void PrivacyPage::confirmSecretsOff()
{
    if (m_confirm)
        return;
    m_view.state().confirmSecretsOff = true;
    m_confirm = new QMessageBox(QMessageBox::Warning, tr("Send screenshots without the check?"),
                                tr("Send screenshots without the check?"), QMessageBox::NoButton, this);
    m_confirm->setInformativeText(
        tr("The screenshots go to another person. Keys and passwords on them will not be looked for or hidden."));
    QPushButton* off = m_confirm->addButton(tr("Turn it off"), QMessageBox::DestructiveRole);
    QPushButton* keep = m_confirm->addButton(tr("Keep it on"), QMessageBox::RejectRole);
    m_confirm->setDefaultButton(keep);
    m_confirm->setEscapeButton(keep);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_confirm, &QMessageBox::buttonClicked, this, [this, off](QAbstractButton* clicked) {
        if (clicked == off)
            m_view.preferences().setReviewRedactSecrets(false);
    });
    connect(m_confirm, &QMessageBox::finished, this, [this] {
        m_view.state().confirmSecretsOff = false;
        m_confirm = nullptr;
        if (m_secretsSwitch) {
            const QSignalBlocker quiet(m_secretsSwitch);
            m_secretsSwitch->setChecked(m_view.preferences().reviewRedactSecrets());
        }
    });
    // Window-modal and not waited for: no nested event loop.
    m_confirm->open();
}

} // namespace tolvan
