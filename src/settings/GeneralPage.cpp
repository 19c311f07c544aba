#include "settings/GeneralPage.h"

#include "core/AppLanguage.h"
#include "core/AppMode.h"
#include "core/IconPlace.h"
#include "core/Log.h"
#include "core/LoginItem.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "platform/DesktopSettings.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsView.h"
#include "ui/SegmentedPicker.h"
#include "ui/Toggle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvan {

namespace {

constexpr IconPlace iconPlaces[] = {IconPlace::menuBar, IconPlace::dock, IconPlace::both};

// A row whose explanation comes and goes: the label is made with the row and
// hidden while there is nothing to say.
void setDetail(SettingsRow* row, const QString& text)
{
    if (QLabel* detail = row->detailLabel()) {
        detail->setText(text);
        detail->setVisible(!text.isEmpty());
    }
}

int iconIndex(const QString& raw)
{
    const IconPlace place = fromString<IconPlace>(raw).value_or(IconPlace::menuBar);
    for (int i = 0; i < int(std::size(iconPlaces)); ++i)
        if (iconPlaces[i] == place)
            return i;
    return 0;
}

} // namespace

QString GeneralPage::iconDetail(const QString& iconPlaceRaw, bool hidden)
{
    const auto place = fromString<IconPlace>(iconPlaceRaw).value_or(IconPlace::menuBar);
    if (place == IconPlace::dock || place == IconPlace::both)
        return tr("A click on the taskbar icon opens the menu; a right click gives the quick ways.");
    if (hidden)
        return tr("Right now the system has hidden the icon: the tray has no room for it.");
    return QString();
}

GeneralPage::GeneralPage(SettingsView& view, Notify* notify, Icon icon, QWidget* parent)
    : QWidget(parent),
      m_view(view),
      m_notify(notify),
      m_iconActions(std::move(icon)),
      m_mode(new SettingsGroup(tr("Mode"))),
      m_startup(new SettingsGroup(tr("Start-up"))),
      m_iconGroup(new SettingsGroup(tr("Tolvan icon"))),
      m_notices(new SettingsGroup(tr("Notifications"))),
      m_languages(new SettingsGroup(tr("Language"))),
      m_modes(new QButtonGroup(this)),
      m_name(new QLineEdit),
      m_login(new Toggle),
      m_icon(new QComboBox),
      m_language(new QComboBox),
      m_iconWatch(new QTimer(this))
{
    Preferences& prefs = m_view.preferences();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // Mode: a segmented pair of buttons. Only the two settings change; the
    // program's own mode action (which also closes windows) is not called.
    auto* segments = new SegmentedPicker(
        m_modes, {{title(AppMode::build), int(AppMode::build)}, {title(AppMode::review), int(AppMode::review)}});
    segments->setObjectName(QStringLiteral("modePicker"));
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        Preferences& store = m_view.preferences();
        store.setMode(AppMode(id));
        store.setModeChosen(true);
    });
    m_modeRow = new SettingsRow(tr("How you use Tolvan"), choice(prefs.mode()), segments);
    m_name->setObjectName(QStringLiteral("reviewerName"));
    m_name->setPlaceholderText(tr("Name"));
    m_name->setFixedWidth(200);
    m_name->setText(prefs.reviewerName());
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_view.preferences().setReviewerName(text); });
    m_mode->setRows({m_modeRow, new SettingsRow(tr("Your name"), tr("How the people you send edits to will see you"),
                                                m_name)});
    fillMode();
    layout->addWidget(m_mode);

    // Opening at login shows what the autostart entry says, never what was
    // asked for: a failed write leaves the switch off.
    m_login->setObjectName(QStringLiteral("openAtLogin"));
    m_login->setChecked(m_view.state().openAtLogin);
    connect(m_login, &QCheckBox::toggled, this, [this](bool on) {
        LoginItem::set(on);
        m_view.state().openAtLogin = LoginItem::isEnabled();
        const QSignalBlocker quiet(m_login);
        m_login->setChecked(m_view.state().openAtLogin);
    });
    m_startup->setRows({new SettingsRow(tr("Open at login"),
                                        tr("Without it, Tolvan is not in the tray after a restart."), m_login)});
    layout->addWidget(m_startup);

    m_icon->setObjectName(QStringLiteral("iconPlace"));
    m_icon->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const IconPlace place : iconPlaces)
        m_icon->addItem(title(place), toString(place));
    m_icon->setCurrentIndex(iconIndex(prefs.iconPlaceRaw()));
    connect(m_icon, &QComboBox::activated, this, [this](int index) {
        m_view.preferences().setIconPlaceRaw(m_icon->itemData(index).toString());
        if (m_iconActions.apply)
            m_iconActions.apply();
        readIcon();
    });
    // Made with its explanation so it can come and go without a new row.
    m_iconRow = new SettingsRow(tr("Show Tolvan"), QStringLiteral(" "), m_icon);
    m_iconGroup->setRows({m_iconRow});
    fillIcon();
    layout->addWidget(m_iconGroup);
    m_iconWatch->setInterval(500);
    connect(m_iconWatch, &QTimer::timeout, this, &GeneralPage::readIcon);

    auto* noticeButton = new QPushButton;
    noticeButton->setObjectName(QStringLiteral("notificationButton"));
    connect(noticeButton, &QPushButton::clicked, this, [this] {
        if (m_notify && !m_notify->allowed()) {
            m_notify->askIfNotYet();
            return;
        }
        if (const auto command = DesktopSettings::notificationSettings())
            DesktopSettings::open(*command);
    });
    m_notices->setRows({new SettingsRow(QString(), QStringLiteral(" "), noticeButton)});
    m_notices->setVisible(m_notify != nullptr);
    if (m_notify)
        connect(m_notify, &Notify::allowedChanged, this, &GeneralPage::fillNotifications);
    fillNotifications();
    layout->addWidget(m_notices);

    m_language->setObjectName(QStringLiteral("interfaceLanguage"));
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The languages' own names, in every interface language.
    m_language->addItem(tr("Same as system"), toString(AppLanguage::system));
    m_language->addItem(QStringLiteral("English"), toString(AppLanguage::english));
    m_language->addItem(QStringLiteral("Русский"), toString(AppLanguage::russian));
    m_language->setCurrentIndex(int(m_view.state().language));
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
        const AppLanguage language = allAppLanguages[std::size_t(index)];
        m_view.state().language = language;
        apply(language, m_view.preferences());
        Log::write(Log::Level::info, Log::Category::settings,
                   QStringLiteral("language → %1 (applies after restart)").arg(toString(language)));
        fillLanguage();
    });
    auto* restart = new QPushButton(tr("Restart now"));
    restart->setObjectName(QStringLiteral("restartNow"));
    connect(restart, &QPushButton::clicked, this, [this] {
        if (m_view.actions().onRelaunch)
            m_view.actions().onRelaunch();
    });
    auto* restartRow = new SettingsRow(tr("Takes effect after restart"), QString(), restart);
    restartRow->setObjectName(QStringLiteral("restartRow"));
    m_languages->setRows({new SettingsRow(tr("Interface language"), QString(), m_language), restartRow});
    m_languages->setFooter(tr("Dictation language is set separately, under Voice."));
    fillLanguage();
    layout->addWidget(m_languages);

    prefs.onChanged(Preferences::Setting::mode, this, [this] { fillMode(); });
    prefs.onChanged(Preferences::Setting::reviewerName, this, [this] {
        if (m_name->text() != m_view.preferences().reviewerName())
            m_name->setText(m_view.preferences().reviewerName());
    });
    prefs.onChanged(Preferences::Setting::iconPlaceRaw, this, [this] {
        const QSignalBlocker quiet(m_icon);
        m_icon->setCurrentIndex(iconIndex(m_view.preferences().iconPlaceRaw()));
        fillIcon();
    });
}

QPushButton* GeneralPage::notificationButton() const
{
    return m_notices->findChild<QPushButton*>(QStringLiteral("notificationButton"));
}

void GeneralPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // What may have changed while the window was closed or elsewhere.
    m_view.state().openAtLogin = LoginItem::isEnabled();
    {
        const QSignalBlocker quiet(m_login);
        m_login->setChecked(m_view.state().openAtLogin);
    }
    readIcon();
    m_iconWatch->start();
    if (m_notify)
        m_notify->refresh();
}

void GeneralPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_iconWatch->stop();
}

void GeneralPage::fillMode()
{
    const AppMode mode = m_view.preferences().mode();
    if (QAbstractButton* button = m_modes->button(int(mode)))
        button->setChecked(true);
    setDetail(m_modeRow, choice(mode));
}

void GeneralPage::readIcon()
{
    m_view.state().iconHidden = m_iconActions.hidden && m_iconActions.hidden();
    fillIcon();
}

void GeneralPage::fillIcon()
{
    setDetail(m_iconRow, iconDetail(m_view.preferences().iconPlaceRaw(), m_view.state().iconHidden));
}

void GeneralPage::fillNotifications()
{
    auto* row = static_cast<SettingsRow*>(m_notices->rows().first());
    const std::optional<bool> allowed = m_notify ? m_notify->allowed() : std::nullopt;
    const bool on = allowed.value_or(false);
    row->titleLabel()->setText(on ? tr("Notifications are on") : tr("Notifications are off"));
    setDetail(row, on ? QString()
                      : tr("Tolvan tells you when speech recognition is ready, when edits arrive and when a new "
                           "version is out."));
    QPushButton* button = notificationButton();
    if (!allowed) {
        button->setText(tr("Allow…"));
        button->setVisible(true);
    } else {
        button->setText(tr("Open notification settings…"));
        // Only where this desktop's own notification settings are known.
        button->setVisible(DesktopSettings::notificationSettings().has_value());
    }
}

void GeneralPage::fillLanguage()
{
    const bool loaded = isLoaded(m_view.state().language);
    m_languages->rows().last()->setVisible(!loaded);
}

} // namespace tolvan
