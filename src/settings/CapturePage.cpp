#include "settings/CapturePage.h"

#include "core/Preferences.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "ui/Toggle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tolvan {

CapturePage::CapturePage(Preferences& preferences, std::function<void()> onTriggerChanged, QWidget* parent)
    : QWidget(parent),
      m_prefs(preferences),
      m_selection(new SettingsGroup(tr("Selection"))),
      m_after(new SettingsGroup(tr("After capture")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* click = new QComboBox;
    click->setObjectName(QStringLiteral("clickTakes"));
    click->addItem(tr("The window under the pointer"), true);
    click->addItem(tr("The whole screen"), false);
    click->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    click->setCurrentIndex(m_prefs.clickTakesWindow() ? 0 : 1);
    connect(click, &QComboBox::currentIndexChanged, click,
            [this, click](int index) { m_prefs.setClickTakesWindow(click->itemData(index).toBool()); });
    m_prefs.onChanged(Preferences::Setting::clickTakesWindow, click, [this, click] {
        const QSignalBlocker quiet(click);
        click->setCurrentIndex(m_prefs.clickTakesWindow() ? 0 : 1);
    });

    // Only the element highlight changes what the key monitors do.
    auto* smartBox = SettingsBlocks::storedSwitch(m_prefs, Preferences::Setting::smartBox, &Preferences::smartBox,
                                                  &Preferences::setSmartBox, std::move(onTriggerChanged));
    m_selection->setRows({
        new SettingsRow(tr("A click without dragging takes"), tr("Hold Alt while clicking to take the other one."),
                        click),
        new SettingsRow(tr("Show the loupe"),
                        tr("Enlarged pixels beside the pointer, to put an edge exactly where you mean."),
                        SettingsBlocks::storedSwitch(m_prefs, Preferences::Setting::showLoupe, &Preferences::showLoupe,
                                                     &Preferences::setShowLoupe)),
        new SettingsRow(tr("Highlight the element under the pointer"),
                        tr("With the Box tool, a click on a button or a link boxes it, and the agent gets its "
                           "name. Not in Telegram or Figma."),
                        smartBox),
    });
    layout->addWidget(m_selection);
    fillAfter();
    layout->addWidget(m_after);
    // The image's text joins or leaves the group with review mode.
    m_prefs.onChanged(Preferences::Setting::mode, this, &CapturePage::fillAfter);
}

void CapturePage::fillAfter()
{
    QList<QWidget*> rows;
    if (m_prefs.mode() == AppMode::review)
        rows.append(imageTextRow(m_prefs));
    QCheckBox* sound = SettingsBlocks::storedSwitch(m_prefs, Preferences::Setting::playSound, &Preferences::playSound,
                                                    &Preferences::setPlaySound);
    rows.append(new SettingsRow(tr("Shutter sound"), QString(), sound));
    m_after->setRows(rows);
}

SettingsRow* CapturePage::imageTextRow(Preferences& preferences)
{
    const bool review = preferences.mode() == AppMode::review;
    const QString title = review ? tr("Add the image's text") : tr("Add the image's text for the agent");
    const QString detail =
        review ? tr("The words on the image, written under it — the maker finds the place by them.")
               : tr("The words on the image, written under it — the agent finds them in the code. A few text "
                    "tokens.");
    auto* row = new SettingsRow(title, detail,
                                SettingsBlocks::storedSwitch(preferences, Preferences::Setting::textFromImage,
                                                             &Preferences::textFromImage,
                                                             &Preferences::setTextFromImage));
    row->setObjectName(QStringLiteral("imageTextRow"));
    return row;
}

} // namespace tolvan
