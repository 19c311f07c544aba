#include "settings/KeysPage.h"

#include "core/HotKeyChoice.h"
#include "core/Log.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsView.h"
#include "ui/KeyCap.h"
#include "ui/SegmentedPicker.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// "Once" and "Twice" side by side; the button ids are the double-tap flag.
QWidget* tapsPicker(QButtonGroup* group)
{
    return new SegmentedPicker(group, {{KeysPage::tr("Once"), 0}, {KeysPage::tr("Twice"), 1}});
}

// X11 never reports the fn key: it stays listed, but cannot be picked.
void disableFn(QComboBox* picker)
{
    auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    for (int i = 0; model && i < picker->count(); ++i)
        if (picker->itemData(i).toString() == toString(ModifierKey::fn))
            model->item(i)->setEnabled(false);
}

void log(const QString& line)
{
    Log::write(Log::Level::info, Log::Category::settings, line);
}

} // namespace

std::optional<QString> KeysPage::deleteKeyAfter(ModifierKey trigger, const QString& deleteKeyRaw)
{
    const std::optional<ModifierKey> current = fromString<ModifierKey>(deleteKeyRaw);
    if (!current || *current != trigger)
        return std::nullopt;
    for (const ModifierKey key : allModifierKeys)
        if (key != trigger && key != ModifierKey::fn)
            return toString(key);
    return QString(); // off
}

QList<std::optional<ModifierKey>> KeysPage::deleteChoices(ModifierKey trigger)
{
    QList<std::optional<ModifierKey>> choices{std::nullopt};
    for (const ModifierKey key : allModifierKeys)
        if (key != trigger)
            choices.append(key);
    return choices;
}

QString KeysPage::worksNowText(const Trigger& trigger)
{
    return tr("Works now: %1").arg(trigger.shownName());
}

QString KeysPage::deleteLogLine(const std::optional<Trigger>& deleteTrigger)
{
    return QStringLiteral("delete key → ") + (deleteTrigger ? deleteTrigger->logName() : QStringLiteral("off"));
}

KeysPage::KeysPage(SettingsView& view, QWidget* parent)
    : QWidget(parent),
      m_view(view),
      m_trigger(new SettingsGroup(tr("Screenshot key"))),
      m_illustration(new QWidget),
      m_caps(new QHBoxLayout),
      m_first(new QLabel),
      m_second(new QLabel(tr("Once while selecting — turn the microphone on or off"))),
      m_triggerKey(new QComboBox),
      m_triggerTaps(new QButtonGroup(this)),
      m_note(new QComboBox),
      m_deleteKey(new QComboBox),
      m_deleteTaps(new QButtonGroup(this)),
      m_deleteTapsBox(tapsPicker(m_deleteTaps))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // The illustration: the trigger as key caps, and what its taps do.
    m_illustration->setObjectName(QStringLiteral("keyIllustration"));
    auto* picture = new QHBoxLayout(m_illustration);
    picture->setContentsMargins(0, 10, 0, 10);
    picture->setSpacing(14);
    m_caps->setSpacing(6);
    picture->addLayout(m_caps);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    QFont semibold = m_first->font();
    semibold.setWeight(QFont::DemiBold);
    m_first->setFont(semibold);
    m_second->setForegroundRole(QPalette::PlaceholderText);
    lines->addWidget(m_first);
    lines->addWidget(m_second);
    picture->addLayout(lines);
    picture->addStretch(1);

    m_triggerKey->setObjectName(QStringLiteral("triggerKey"));
    m_triggerKey->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const ModifierKey key : allModifierKeys)
        m_triggerKey->addItem(displayName(key), toString(key));
    disableFn(m_triggerKey);
    connect(m_triggerKey, &QComboBox::activated, this, [this](int index) {
        Preferences& prefs = m_view.preferences();
        const auto key = fromString<ModifierKey>(m_triggerKey->itemData(index).toString());
        if (!key)
            return;
        prefs.setTriggerKeyRaw(toString(*key));
        if (const auto moved = deleteKeyAfter(prefs.trigger().key, prefs.deleteKeyRaw()))
            prefs.setDeleteKeyRaw(*moved);
        triggerChanged();
    });
    QWidget* triggerTapsBox = tapsPicker(m_triggerTaps);
    connect(m_triggerTaps, &QButtonGroup::idClicked, this, [this](int id) {
        m_view.preferences().setTriggerIsDoubleTap(id == 1);
        triggerChanged();
    });
    m_trigger->setRows({m_illustration, new SettingsRow(tr("Key"), QString(), m_triggerKey),
                        new SettingsRow(tr("Press"), QString(), triggerTapsBox)});
    layout->addWidget(m_trigger);

    auto* note = new SettingsGroup(tr("Note without a screenshot"));
    m_note->setObjectName(QStringLiteral("noteKeys"));
    m_note->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const HotKeyChoice choice : allHotKeyChoices)
        m_note->addItem(displayText(choice), toString(choice));
    connect(m_note, &QComboBox::activated, this, [this](int index) {
        const QString raw = m_note->itemData(index).toString();
        m_view.preferences().setNoteHotKeyRaw(raw);
        log(QStringLiteral("note keys → ") + raw);
        if (m_view.actions().onTriggerChanged)
            m_view.actions().onTriggerChanged();
    });
    note->setRows({new SettingsRow(tr("Keys"), tr("A note at the bottom of the screen: say or type a thought, Enter "
                                                  "saves it."),
                                   m_note)});
    layout->addWidget(note);

    auto* remove = new SettingsGroup(tr("Delete the last shot"));
    m_deleteKey->setObjectName(QStringLiteral("deleteKey"));
    m_deleteKey->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_deleteKey, &QComboBox::activated, this, [this](int index) {
        m_view.preferences().setDeleteKey(fromString<ModifierKey>(m_deleteKey->itemData(index).toString()));
        deleteChanged();
    });
    connect(m_deleteTaps, &QButtonGroup::idClicked, this, [this](int id) {
        m_view.preferences().setDeleteIsDoubleTap(id == 1);
        deleteChanged();
    });
    remove->setRows({new SettingsRow(tr("Key"), tr("Puts the last shot in the trash; pressed again, the one before it"),
                                     m_deleteKey),
                     new SettingsRow(tr("Press"), QString(), m_deleteTapsBox)});
    layout->addWidget(remove);

    fill();
    using Setting = Preferences::Setting;
    for (Setting mine : {Setting::triggerKeyRaw, Setting::triggerIsDoubleTap, Setting::noteHotKeyRaw,
                         Setting::deleteKeyRaw, Setting::deleteIsDoubleTap})
        m_view.preferences().onChanged(mine, this, &KeysPage::fill);
    if (PermissionWatcher* watcher = m_view.permissions())
        connect(watcher, &PermissionWatcher::accessibilityChanged, this, &KeysPage::fill);
}

void KeysPage::triggerChanged()
{
    log(QStringLiteral("trigger → ") + m_view.preferences().trigger().logName());
    if (m_view.actions().onTriggerChanged)
        m_view.actions().onTriggerChanged();
}

void KeysPage::deleteChanged()
{
    log(deleteLogLine(m_view.preferences().deleteTrigger()));
    if (m_view.actions().onTriggerChanged)
        m_view.actions().onTriggerChanged();
}

void KeysPage::fill()
{
    const Preferences& prefs = m_view.preferences();
    const Trigger trigger = prefs.trigger();

    while (QLayoutItem* item = m_caps->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < (trigger.isDoubleTap() ? 2 : 1); ++i)
        m_caps->addWidget(new KeyCap(keyCapSymbol(trigger.key), sideCaption(trigger.key)));
    m_first->setText(trigger.isDoubleTap() ? tr("Twice — take a screenshot") : tr("Once — take a screenshot"));
    m_second->setVisible(trigger.isDoubleTap());

    {
        const QSignalBlocker quiet(m_triggerKey);
        m_triggerKey->setCurrentIndex(m_triggerKey->findData(toString(trigger.key)));
    }
    m_triggerTaps->button(trigger.isDoubleTap() ? 1 : 0)->setChecked(true);

    {
        const QSignalBlocker quiet(m_note);
        const HotKeyChoice note = prefs.noteHotKey();
        m_note->setCurrentIndex(m_note->findData(toString(note)));
    }

    {
        const QSignalBlocker quiet(m_deleteKey);
        m_deleteKey->clear();
        for (const std::optional<ModifierKey>& key : deleteChoices(trigger.key))
            m_deleteKey->addItem(key ? displayName(*key) : tr("Off"), key ? toString(*key) : QString());
        disableFn(m_deleteKey);
        const auto stored = prefs.deleteKey();
        const int index = stored ? m_deleteKey->findData(toString(*stored)) : 0;
        m_deleteKey->setCurrentIndex(index < 0 ? 0 : index);
    }
    m_deleteTaps->button(prefs.deleteIsDoubleTap() ? 1 : 0)->setChecked(true);
    m_deleteTapsBox->setEnabled(prefs.deleteKey().has_value());

    const PermissionWatcher* watcher = m_view.permissions();
    m_trigger->setFooter(watcher && watcher->accessibility() ? QStringLiteral("✓ ") + worksNowText(trigger)
                                                             : QString());
    if (QLabel* footer = m_trigger->footer()) {
        QPalette palette = footer->palette();
        palette.setColor(QPalette::WindowText, QColor(52, 168, 83));
        footer->setPalette(palette);
    }
}

} // namespace tolvan
