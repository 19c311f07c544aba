// The island's settings page over a real settings file: what it shows and
// what each control writes.
#include "support/ManualClock.h"
#include "core/Preferences.h"
#include "island/LauncherSlots.h"
#include "settings/NotchPage.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolButton>

namespace tolvan {
namespace {

class NotchPageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    test::ManualClock clock;
    LauncherSlots slotOrder{prefs, clock};

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    static QStringList titles(const SettingsGroup& g)
    {
        QStringList t;
        for (QWidget* row : g.rows()) {
            if (auto* r = qobject_cast<SettingsRow*>(row))
                t.append(r->titleLabel()->text());
            else if (auto* l = row->findChild<QLabel*>(QStringLiteral("itemTitle")))
                t.append(l->text());
        }
        return t;
    }
    static QWidget* row(const SettingsGroup& g, const QString& name)
    {
        for (QWidget* r : g.rows())
            if (r->objectName() == name)
                return r;
        return nullptr;
    }
};

TEST_F(NotchPageTest, RowsFollowTheSwitches)
{
    NotchPage page(prefs, slotOrder);
    EXPECT_EQ(titles(*page.showGroup()).size(), 4);
    EXPECT_EQ(titles(*page.quickGroup()),
              (QStringList{"Order the island's icons by use", "Screenshot", "Whole page", "Notes along a page",
                           "Note without a screenshot", "Pin an area", "Edits"}));
    EXPECT_TRUE(page.quickGroup()->footer()->text().endsWith(QStringLiteral("The counts stay on this computer.")));
    prefs.setNotchPill(false);
    settle();
    EXPECT_EQ(titles(*page.showGroup()).size(), 3);
    prefs.setNotchHUD(false);
    settle();
    EXPECT_EQ(titles(*page.showGroup()), QStringList{"Tolvan in the island"});
    EXPECT_TRUE(page.quickGroup()->isHidden());
    prefs.setNotchHUD(true);
    prefs.setReviewUsed(true);
    prefs.setMode(AppMode::review);
    settle();
    EXPECT_EQ(titles(*page.quickGroup()).last(), QStringLiteral("Mode: Review"));
    EXPECT_EQ(titles(*page.quickGroup())[6], QStringLiteral("Edits")); // the slot, in either mode
}

TEST_F(NotchPageTest, ByUseOffKeepsTheOrderAndShowsMoves)
{
    prefs.setNotchUsesRaw(QStringLiteral("{\"pin\":3,\"note\":2}"));
    NotchPage page(prefs, slotOrder);
    EXPECT_TRUE(row(*page.quickGroup(), QStringLiteral("page"))->findChildren<QToolButton*>().isEmpty());
    auto* byUse = page.quickGroup()->rows()[0]->findChild<QCheckBox*>();
    byUse->click();
    settle();
    EXPECT_EQ(prefs.notchManualRaw(), QStringLiteral("pin,note,page,pageNotes,edits"));
    EXPECT_FALSE(prefs.notchByUse());
    const auto buttons = [&](const char* kind) {
        return row(*page.quickGroup(), QString::fromLatin1(kind))->findChildren<QToolButton*>();
    };
    ASSERT_EQ(buttons("pin").size(), 2);
    EXPECT_FALSE(buttons("pin")[0]->isEnabled()); // first: no Move up
    EXPECT_FALSE(buttons("edits")[1]->isEnabled()); // last: no Move down
    EXPECT_EQ(buttons("pin")[0]->toolTip(), QStringLiteral("Move up"));

    prefs.setNotchManualRaw(QStringLiteral("page,note,pageNotes,pin,edits"));
    settle();
    buttons("note")[0]->click();
    settle();
    EXPECT_EQ(prefs.notchManualRaw(), QStringLiteral("note,page,pageNotes,pin,edits"));
    NotchPage::move(prefs, slotOrder, QStringLiteral("edits"), +1);
    NotchPage::move(prefs, slotOrder, QStringLiteral("foo"), -1);
    EXPECT_EQ(prefs.notchManualRaw(), QStringLiteral("note,page,pageNotes,pin,edits"));

    page.quickGroup()->rows()[0]->findChild<QCheckBox*>()->click();
    settle();
    EXPECT_TRUE(prefs.notchByUse());
    EXPECT_EQ(prefs.notchManualRaw(), QStringLiteral("note,page,pageNotes,pin,edits"));
    EXPECT_TRUE(buttons("page").isEmpty());
}

TEST_F(NotchPageTest, HiddenKindsAreStoredInSlotOrder)
{
    NotchPage page(prefs, slotOrder);
    const auto toggleOf = [&](const char* kind) {
        return row(*page.quickGroup(), QString::fromLatin1(kind))->findChild<QCheckBox*>();
    };
    toggleOf("pin")->click();
    settle();
    toggleOf("page")->click();
    settle();
    EXPECT_EQ(prefs.notchHiddenRaw(), QStringLiteral("page,pin"));
    EXPECT_FALSE(toggleOf("page")->isChecked()); // still listed, switch off
    toggleOf("page")->click();
    settle();
    EXPECT_EQ(prefs.notchHiddenRaw(), QStringLiteral("pin"));
    NotchPage::setShown(prefs, slotOrder, QStringLiteral("pin"), true);
    EXPECT_EQ(prefs.notchHiddenRaw(), QString());
    prefs.setNotchHiddenRaw(QStringLiteral("foo,edits"));
    NotchPage::setShown(prefs, slotOrder, QStringLiteral("note"), false);
    EXPECT_EQ(prefs.notchHiddenRaw(), QStringLiteral("note,edits"));
}

TEST_F(NotchPageTest, LooksInLightAndDark)
{
    prefs.setNotchByUse(false);
    for (const auto& [name, dark] : {std::pair{"light", false}, std::pair{"dark", true}}) {
        QPalette palette = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
        if (dark) {
            palette.setColor(QPalette::Window, QColor(40, 40, 44));
            palette.setColor(QPalette::Base, QColor(52, 52, 58));
            palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
            palette.setColor(QPalette::Text, QColor(235, 235, 240));
            palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 170));
            palette.setColor(QPalette::Mid, QColor(80, 80, 88));
        }
        const QPalette before = QApplication::palette();
        QApplication::setPalette(palette);
        NotchPage page(prefs, slotOrder);
        page.setAutoFillBackground(true);
        page.resize(620, 900);
        page.show();
        settle();
        QImage image(page.size(), QImage::Format_ARGB32);
        page.render(&image);
        QDir().mkpath(QStringLiteral("/tmp/island-png"));
        image.save(QStringLiteral("/tmp/island-png/notch-page-") + QString::fromLatin1(name) + QStringLiteral(".png"));
        // Every label fits its text: nothing is cut.
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        QApplication::setPalette(before);
    }
}

} // namespace
} // namespace tolvan
