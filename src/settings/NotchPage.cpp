#include "settings/NotchPage.h"

#include "core/Preferences.h"
#include "island/LauncherSlots.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "ui/Symbols.h"
#include "ui/Toggle.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace tolvan {

namespace {

QCheckBox* toggle(bool on, std::function<void(bool)> changed)
{
    auto* box = new Toggle;
    box->setChecked(on);
    QObject::connect(box, &QCheckBox::toggled, box, [changed = std::move(changed)](bool v) {
        // After the click has been handled: the page rebuilds on the write.
        QMetaObject::invokeMethod(qApp, [changed, v] { changed(v); }, Qt::QueuedConnection);
    });
    return box;
}

QLabel* secondary(const QString& text)
{
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A row for one of the launcher's items: symbol, title over help, then the
// controls on the right.
QWidget* itemRow(LauncherItem item, const Preferences& prefs, QList<QWidget*> controls)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setSpacing(12);
    h->setContentsMargins(0, 8, 0, 8);
    auto* symbolLabel = new QLabel;
    symbolLabel->setFixedWidth(20);
    symbolLabel->setPixmap(QPixmap::fromImage(
        Symbols::glyph(symbol(item), 16, row->palette().color(QPalette::PlaceholderText), row->devicePixelRatioF())));
    h->addWidget(symbolLabel);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* titleLabel = new QLabel(title(item));
    titleLabel->setObjectName(QStringLiteral("itemTitle"));
    text->addWidget(titleLabel);
    QLabel* helpLabel = secondary(help(item, prefs));
    helpLabel->setWordWrap(true);
    text->addWidget(helpLabel);
    h->addLayout(text, 1);
    for (QWidget* c : controls)
        h->addWidget(c, 0, Qt::AlignVCenter);
    return row;
}

QToolButton* arrow(const QString& symbolName, const QString& tip, bool enabled, std::function<void()> action)
{
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    // Drawn in the text colour, so the arrows read in light and dark alike.
    b->setIcon(QIcon(QPixmap::fromImage(
        Symbols::glyph(symbolName, 14, b->palette().color(QPalette::WindowText), b->devicePixelRatioF()))));
    b->setToolTip(tip);
    b->setEnabled(enabled);
    QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] {
        QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
    });
    return b;
}

} // namespace

NotchPage::NotchPage(Preferences& preferences, const LauncherSlots& slotOrder, QWidget* parent)
    : QWidget(parent),
      m_prefs(preferences),
      m_slots(slotOrder),
      m_show(new SettingsGroup(QCoreApplication::translate("NotchPage", "Show"))),
      m_quick(new SettingsGroup(QCoreApplication::translate("NotchPage", "Quick ways")))
{
    auto* layout = new QVBoxLayout(this);
    // The settings window's detail pane brings the margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(m_show);
    layout->addWidget(m_quick);
    layout->addStretch(1);
    connect(&m_prefs, &Preferences::changed, this, &NotchPage::rebuildSoon);
    rebuild();
}

void NotchPage::rebuildSoon()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void NotchPage::rebuild()
{
    Preferences& p = m_prefs;
    QList<QWidget*> show;
    show.append(new SettingsRow(
        QCoreApplication::translate("NotchPage", "Tolvan in the island"),
        QCoreApplication::translate("NotchPage", "Hints, the microphone and messages show in the island at the top of the screen, around the notch if there is one; pointing at it opens the quick ways."),
        toggle(p.notchHUD(), [&p](bool v) { p.setNotchHUD(v); })));
    if (p.notchHUD()) {
        show.append(new SettingsRow(
            QCoreApplication::translate("NotchPage", "Show that Tolvan is ready"),
            QCoreApplication::translate("NotchPage", "Violet dots — ready for a shot; orange — something new; red — Tolvan cannot capture yet."),
            toggle(p.notchReady(), [&p](bool v) { p.setNotchReady(v); })));
        show.append(new SettingsRow(
            QCoreApplication::translate("NotchPage", "Without a notch — at the top centre"),
            QCoreApplication::translate("NotchPage", "On other screens it sits at the top centre; push the pointer to the very top to open it."),
            toggle(p.notchPill(), [&p](bool v) { p.setNotchPill(v); })));
        if (p.notchPill())
            show.append(new SettingsRow(
                QCoreApplication::translate("NotchPage", "Small island always on screen"),
                QCoreApplication::translate("NotchPage", "Without a notch, three dots at the middle of the top edge show that Tolvan is ready; point at them and the quick ways open. Off: the island hides, and the quick ways open when the pointer is pushed into the top edge there."),
                toggle(p.notchRest(), [&p](bool v) { p.setNotchRest(v); })));
    }
    m_show->setRows(show);

    m_quick->setVisible(p.notchHUD());
    if (!p.notchHUD()) {
        m_quick->setRows({});
        return;
    }
    const LauncherSlots& slots_ = m_slots;
    QList<QWidget*> quick;
    quick.append(new SettingsRow(
        QCoreApplication::translate("NotchPage", "Order the island's icons by use"),
        QCoreApplication::translate("NotchPage", "What you use more moves to the front, at most once a day."),
        toggle(p.notchByUse(), [&p, &slots_](bool v) { setByUse(p, slots_, v); })));
    quick.append(itemRow(LauncherItem::capture, p, {secondary(QCoreApplication::translate("NotchPage", "always first"))}));
    const QStringList order = m_slots.order(true);
    const QSet<QString> hiddenKinds = m_slots.hidden();
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString kind = order[i];
        QList<QWidget*> controls;
        if (!p.notchByUse()) {
            controls.append(arrow(Symbols::named("chevron.up"), QCoreApplication::translate("NotchPage", "Move up"), i > 0,
                                  [&p, &slots_, kind] { move(p, slots_, kind, -1); }));
            controls.append(arrow(Symbols::named("chevron.down"), QCoreApplication::translate("NotchPage", "Move down"),
                                  i < order.size() - 1, [&p, &slots_, kind] { move(p, slots_, kind, +1); }));
        }
        controls.append(toggle(!hiddenKinds.contains(kind), [&p, &slots_, kind](bool v) { setShown(p, slots_, kind, v); }));
        QWidget* row = itemRow(LauncherSlots::item(kind), p, controls);
        row->setObjectName(kind);
        quick.append(row);
    }
    if (m_slots.modeSwitchShown()) {
        const LauncherItem modeItem = p.mode() == AppMode::review ? LauncherItem::reviewMode : LauncherItem::buildMode;
        QWidget* row = itemRow(modeItem, p,
                               {secondary(QCoreApplication::translate("NotchPage", "beside Settings")),
                                toggle(p.notchModeSwitch(), [&p](bool v) { p.setNotchModeSwitch(v); })});
        row->setObjectName(QStringLiteral("mode"));
        quick.append(row);
    }
    m_quick->setRows(quick);
    m_quick->setFooter(QCoreApplication::translate(
        "NotchPage",
        "Turn off what you do not use; with the order by use off, arrange the icons yourself. The counts stay on this computer."));
    m_quick->footer()->setForegroundRole(QPalette::PlaceholderText);
}

void NotchPage::setByUse(Preferences& preferences, const LauncherSlots& slotOrder, bool on)
{
    if (!on)
        preferences.setNotchManualRaw(slotOrder.order(true).join(u','));
    preferences.setNotchByUse(on);
}

void NotchPage::move(Preferences& preferences, const LauncherSlots& slotOrder, const QString& kind, int step)
{
    QStringList list = slotOrder.order(true);
    const qsizetype i = list.indexOf(kind);
    if (i < 0)
        return;
    const qsizetype j = i + step;
    if (j < 0 || j >= list.size())
        return;
    list.swapItemsAt(i, j);
    preferences.setNotchManualRaw(list.join(u','));
}

void NotchPage::setShown(Preferences& preferences, const LauncherSlots& slotOrder, const QString& kind, bool shown)
{
    QSet<QString> hidden = slotOrder.hidden();
    if (shown)
        hidden.remove(kind);
    else
        hidden.insert(kind);
    QStringList stored;
    for (const QString& k : LauncherSlots::kinds())
        if (hidden.contains(k))
            stored.append(k);
    preferences.setNotchHiddenRaw(stored.join(u','));
}

} // namespace tolvan
