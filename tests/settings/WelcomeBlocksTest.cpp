// The walkthrough's building blocks: what each shows for its fields, where a
// click lands, and how they look in both palettes.
#include "settings/DividedRows.h"
#include "settings/SettingsFixture.h"
#include "settings/WelcomeCard.h"
#include "settings/WelcomeChoice.h"
#include "settings/WelcomeKeyHint.h"
#include "settings/WelcomeNotchGlyph.h"
#include "settings/WelcomePermissionRow.h"
#include "settings/WelcomeTitle.h"

#include "island/Notch.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvan {
namespace {

using test::SettingsFixture;

class WelcomeBlocksTest : public SettingsFixture {};

void clickAt(QWidget& widget, QPoint pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, widget.mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, widget.mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

TEST_F(WelcomeBlocksTest, TitleWithoutDetailHasNoSecondLine)
{
    welcome::Title bare(QStringLiteral("How do you work?"));
    EXPECT_EQ(bare.detail(), nullptr);
    EXPECT_EQ(bare.sizeHint().height(), bare.heading()->sizeHint().height());
    welcome::Title full(QStringLiteral("How do you work?"), QStringLiteral("You can change this later."));
    ASSERT_NE(full.detail(), nullptr);
    EXPECT_TRUE(full.detail()->wordWrap());
}

TEST_F(WelcomeBlocksTest, ChoiceTextsLineUpAndAClickAnywhereInsideRunsTheAction)
{
    int clicks = 0;
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* plain = new welcome::Choice(false, QString(), QStringLiteral("Plain"), QStringLiteral("d"), [&] { ++clicks; });
    auto* one = new welcome::Choice(true, QStringLiteral("hammer"), QStringLiteral("Build"), QStringLiteral("d"), [] {});
    auto* two = new welcome::Choice(false, QStringLiteral("checkmark.bubble"), QStringLiteral("Review"),
                                    QStringLiteral("A long detail that goes on and on so that it has to wrap onto "
                                                   "more than one line in a card this narrow, never cut."),
                                    [] {});
    column->addWidget(plain);
    column->addWidget(one);
    column->addWidget(two);
    host.resize(320, 400);
    host.show();
    settle();
    EXPECT_EQ(plain->textLeft(), 14);
    EXPECT_EQ(one->textLeft(), two->textLeft());
    EXPECT_EQ(one->textLeft(), 14 + 24 + 12);
    EXPECT_GT(two->height(), one->height());
    EXPECT_GE(two->detailLabel()->height(), two->detailLabel()->heightForWidth(two->detailLabel()->width()));

    // Between the text and the mark, and on the text itself.
    clickAt(*plain, QPoint(plain->width() - 60, plain->height() / 2));
    clickAt(*plain, plain->titleLabel()->geometry().center());
    EXPECT_EQ(clicks, 2);
    // The rounded corner lies outside.
    clickAt(*plain, QPoint(1, 1));
    EXPECT_EQ(clicks, 2);
}

TEST_F(WelcomeBlocksTest, PermissionRowButtonOnlyWhileMissing)
{
    int presses = 0;
    welcome::PermissionRow missing(QStringLiteral("Microphone"), QStringLiteral("For voice notes."), false,
                                   QStringLiteral("Allow…"), [&] { ++presses; });
    ASSERT_NE(missing.button(), nullptr);
    EXPECT_EQ(missing.button()->text(), QStringLiteral("Allow…"));
    missing.button()->click();
    EXPECT_EQ(presses, 1);
    welcome::PermissionRow granted(QStringLiteral("Microphone"), QStringLiteral("For voice notes."), true,
                                   QStringLiteral("Allow…"), [&] { ++presses; });
    EXPECT_EQ(granted.button(), nullptr);
    EXPECT_EQ(granted.findChildren<QPushButton*>().size(), 0);
}

TEST_F(WelcomeBlocksTest, CardKeyHintAndNotchGlyph)
{
    welcome::Card single({new QLabel(QStringLiteral("one"))});
    single.show();
    settle();
    EXPECT_TRUE(single.rowsView()->shownDividers().isEmpty());

    welcome::KeyHint fn(QStringLiteral("fn"));
    EXPECT_GE(fn.sizeHint().width(), 26);
    EXPECT_GE(fn.sizeHint().height(), 26);
    welcome::KeyHint wide(QStringLiteral("Super"));
    EXPECT_GT(wide.sizeHint().width(), 26);

    welcome::NotchGlyph glyph;
    EXPECT_EQ(glyph.size(), QSize(44, 22));
    const QImage image = glyph.grab().toImage();
    for (const QRectF& dot : glyph.dotRects()) {
        const QColor centre = image.pixelColor(dot.center().toPoint());
        EXPECT_GT(centre.blue(), 80) << dot.x(); // violet on black
    }
    EXPECT_EQ(image.pixelColor(22, 12), QColor(Qt::black));
}

TEST_F(WelcomeBlocksTest, Pictures)
{
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        QWidget host;
        host.setAutoFillBackground(true);
        host.setFixedWidth(540);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(30, 30, 30, 30);
        column->setSpacing(14);
        column->addWidget(new welcome::Title(QStringLiteral("How do you work?"),
                                             QStringLiteral("Tolvan fits itself to you. You can change it later.")));
        column->addWidget(new welcome::Choice(true, QStringLiteral("hammer"), QStringLiteral("Build"),
                                              QStringLiteral("Shots go to your coding agent."), [] {}));
        column->addWidget(new welcome::Choice(false, QStringLiteral("checkmark.bubble"), QStringLiteral("Review"),
                                              QStringLiteral("Shots go to someone who builds."), [] {}));
        column->addWidget(new welcome::Card(
            {new welcome::PermissionRow(QStringLiteral("Screen recording"), QStringLiteral("To take shots."), true,
                                        QStringLiteral("Allow…"), [] {}),
             new welcome::PermissionRow(QStringLiteral("Microphone"), QStringLiteral("For voice notes."), false,
                                        QStringLiteral("Allow…"), [] {})}));
        auto* keys = new QHBoxLayout;
        keys->addWidget(new welcome::KeyHint(QStringLiteral("Super")));
        keys->addWidget(new welcome::KeyHint(QStringLiteral("fn")));
        keys->addWidget(new welcome::NotchGlyph);
        keys->addStretch();
        column->addLayout(keys);
        const QString name = QStringLiteral("welcome-blocks-") + (dark ? QStringLiteral("dark") : QStringLiteral("light"));
        welcomePicture(host, name);
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
