// The building blocks of the settings pages: dividers that follow the shown
// rows, row heights, the key cap, the agent card and the permission row.
#include "settings/AgentCard.h"
#include "settings/ChoiceSurface.h"
#include "settings/DividedRows.h"
#include "settings/PermissionStatusRow.h"
#include "settings/PrivacyFact.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "ui/KeyCap.h"

#include <QAccessible>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tolvan {
namespace {

class SettingsBlocksTest : public test::SettingsFixture {
protected:
    static void clickAt(QWidget* widget, QPoint at)
    {
        const QPointF local(at);
        const QPointF global(widget->mapToGlobal(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
    static SettingsRow* row(const char* title, const char* detail = "")
    {
        return new SettingsRow(QString::fromUtf8(title), QString::fromUtf8(detail), new QCheckBox);
    }
    // Whether the dividers shown lie each directly under a shown row.
    static void expectUnderRows(const DividedRows& rows)
    {
        for (QWidget* divider : rows.shownDividers()) {
            bool under = false;
            for (QWidget* r : rows.rows())
                under = under || (!r->isHidden() && r->geometry().bottom() + 1 == divider->geometry().top());
            EXPECT_TRUE(under) << divider->geometry().top();
        }
    }
};

TEST_F(SettingsBlocksTest, DividersFollowTheShownRows)
{
    SettingsGroup group(QStringLiteral("Group"));
    SettingsRow* a = row("A");
    SettingsRow* b = row("B");
    SettingsRow* c = row("C");
    group.setRows({a, b, c});
    group.resize(500, group.sizeHint().height());
    group.show();
    settle();
    DividedRows& rows = *group.rowsView();
    EXPECT_EQ(rows.shownDividers().size(), 2);
    expectUnderRows(rows);

    const struct {
        bool a, b, c;
        qsizetype dividers;
    } cases[] = {
        {true, false, true, 1},  // the middle one gone: one divider, between A and C
        {true, true, false, 1},  // the last one gone: the divider above it goes too
        {false, true, true, 1},
        {true, false, false, 0},
        {false, false, false, 0},
        {true, true, true, 2},
    };
    for (const auto& k : cases) {
        a->setVisible(k.a);
        b->setVisible(k.b);
        c->setVisible(k.c);
        group.resize(500, group.sizeHint().height());
        settle();
        EXPECT_EQ(rows.shownDividers().size(), k.dividers) << k.a << k.b << k.c;
        expectUnderRows(rows);
    }

    // One row: no divider; a row deleted by its owner takes its divider along.
    SettingsGroup single(QStringLiteral("One"));
    single.setRows({row("only")});
    EXPECT_TRUE(single.rowsView()->shownDividers().isEmpty());
    delete b;
    EXPECT_EQ(group.rows().size(), 2);
    EXPECT_EQ(rows.shownDividers().size(), 1);
}

TEST_F(SettingsBlocksTest, RowHeightsAndWrappingDetails)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    SettingsRow* plain = row("Shutter sound");
    const QString longDetail = QStringLiteral("A long explanation that has to wrap onto several lines to be read "
                                              "in full, because a detail is never cut and never ends in an "
                                              "ellipsis, whatever its length or the width of the window. ")
                                   .repeated(3);
    auto* detailed = new SettingsRow(QStringLiteral("Show the loupe"), longDetail, new QCheckBox);
    layout->addWidget(plain);
    layout->addWidget(detailed);
    layout->addStretch();
    host.resize(420, 800);
    host.show();
    settle();
    EXPECT_EQ(plain->height(), 44);
    EXPECT_GE(detailed->height(), 44);
    // The detail wraps in full: its label is as tall as its text needs.
    QLabel* detail = detailed->detailLabel();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->wordWrap());
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
    EXPECT_GT(detail->height(), 3 * detail->fontMetrics().height());
    // 6 above and below the text column of a row with a detail.
    EXPECT_EQ(detailed->titleLabel()->geometry().top(), 6);
    EXPECT_EQ(detailed->height() - detail->geometry().bottom() - 1, 6);

    // A group without a footer ends with its card.
    SettingsGroup group(QStringLiteral("Title"));
    group.setRows({row("one")});
    group.resize(400, group.sizeHint().height());
    group.show();
    settle();
    EXPECT_FALSE(group.footer()->isVisible());
    const QWidget* card = group.findChild<QWidget*>(QStringLiteral("settingsCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->geometry().bottom() + 1, group.height());
}

TEST_F(SettingsBlocksTest, KeyCapKeepsItsSize)
{
    for (const auto& [symbol, caption] : {std::pair{"Super", "right"}, std::pair{"", ""},
                                          std::pair{"Super Super Super", "a very long caption indeed"}}) {
        KeyCap key(QString::fromUtf8(symbol), QString::fromUtf8(caption));
        key.adjustSize();
        EXPECT_EQ(key.size(), QSize(50, 42)) << symbol;
        EXPECT_EQ(key.sizeHint().isValid() ? key.minimumSize() : QSize(50, 42), QSize(50, 42));
        EXPECT_EQ(key.caption(), QString::fromUtf8(caption));
    }
}

TEST_F(SettingsBlocksTest, AgentCardCallsOncePerClickAndCarriesTheSelection)
{
    int clicks = 0;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* claude = new AgentCard(Agent::claudeCode, true, [&clicks] { ++clicks; });
    auto* codex = new AgentCard(Agent::codex, false, {});
    layout->addWidget(claude);
    layout->addWidget(codex);
    host.resize(260, 400);
    host.show();
    settle();
    EXPECT_GE(claude->height(), 92 + 28);
    clickAt(claude, QPoint(claude->width() / 2, 20));
    EXPECT_EQ(clicks, 1);
    // The rounded corner itself is outside the card.
    clickAt(claude, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(claude->isSelected()); // the card keeps no choice of its own

    const auto selected = [](AgentCard* card) {
        return QAccessible::queryAccessibleInterface(card)->state().selected;
    };
    EXPECT_TRUE(selected(claude));
    EXPECT_FALSE(selected(codex));
    claude->setSelected(false);
    codex->setSelected(true);
    EXPECT_FALSE(selected(claude));
    EXPECT_TRUE(selected(codex));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(codex)->text(QAccessible::Name), title(Agent::codex));

    // A title that needs more than two lines is cut after the second.
    for (Agent agent : allAgents) {
        AgentCard card(agent, false, {});
        EXPECT_LE(card.titleLines(60).size(), 2);
        EXPECT_FALSE(card.subtitleLines(180).isEmpty());
    }
}

TEST_F(SettingsBlocksTest, ChoiceSurfaceBorderStaysInside)
{
    const QPalette palette = test::settingsPalette(false);
    for (const bool selected : {false, true}) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            choiceSurface(p, QRectF(0, 0, 40, 40), 14, selected, palette);
        }
        const QColor accent = palette.color(QPalette::Highlight);
        // Along the middle of the left edge: the border from x 0, as wide as
        // its line, and the fill beyond.
        const QColor edge = image.pixelColor(0, 20);
        const QColor second = image.pixelColor(1, 20);
        const QColor inner = image.pixelColor(3, 20);
        if (selected) {
            EXPECT_LT(std::abs(edge.blue() - accent.blue()), 30);
            EXPECT_LT(std::abs(second.red() - accent.red()), 30);
            EXPECT_GT(inner.red(), 200); // the faint accent fill
        } else {
            EXPECT_LT(edge.red(), 250);   // a faint line
            EXPECT_GT(edge.red(), 200);
            EXPECT_GE(second.red(), 245); // one point wide
        }
    }
}

TEST_F(SettingsBlocksTest, PermissionRowSwitchesItsControl)
{
    int allows = 0;
    int restarts = 0;
    PermissionStatusRow row(QStringLiteral("Screen recording"), QStringLiteral("To take screenshots."),
                            PermissionStatusRow::State::off, QStringLiteral("Allow…"), [&allows] { ++allows; },
                            [&restarts] { ++restarts; });
    row.resize(500, 80);
    row.show();
    settle();
    EXPECT_EQ(row.currentControl(), row.allowButton());
    EXPECT_TRUE(row.allowButton()->isVisible());
    EXPECT_EQ(row.allowButton()->text(), QStringLiteral("Allow…"));
    row.allowButton()->click();
    EXPECT_EQ(allows, 1);
    row.setAllowTitle(QStringLiteral("Open system settings…"));
    EXPECT_EQ(row.allowButton()->text(), QStringLiteral("Open system settings…"));

    row.setState(PermissionStatusRow::State::on);
    settle();
    EXPECT_FALSE(row.allowButton()->isVisible());
    const QList<QLabel*> labels = row.currentControl()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "On"; }));

    row.setState(PermissionStatusRow::State::needsRestart);
    settle();
    EXPECT_TRUE(row.restartButton()->isVisible());
    row.restartButton()->click();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(allows, 1);
    // Always with a detail: 6 above and below.
    EXPECT_EQ(row.titleLabel()->geometry().top(), 6);
}

TEST_F(SettingsBlocksTest, BlocksPictures)
{
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        QWidget host;
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(28, 22, 28, 22);
        layout->setSpacing(18);
        auto* keys = new QWidget;
        auto* keyRow = new QHBoxLayout(keys);
        keyRow->addWidget(new KeyCap(QStringLiteral("Super"), QStringLiteral("right")));
        keyRow->addWidget(new KeyCap(QStringLiteral("Alt"), QStringLiteral("left")));
        keyRow->addStretch();
        layout->addWidget(keys);
        layout->addWidget(new PrivacyFact(QStringLiteral("hand.raised"), QStringLiteral("Screenshots stay here"),
                                          QStringLiteral("Nothing leaves this computer unless you send it; the "
                                                         "text of a shot is read on the computer itself.")));
        auto* cards = new QWidget;
        auto* cardRow = new QHBoxLayout(cards);
        cardRow->addWidget(new AgentCard(Agent::claudeCode, true, {}));
        cardRow->addWidget(new AgentCard(Agent::codex, false, {}));
        cardRow->addWidget(new AgentCard(Agent::chat, false, {}));
        layout->addWidget(cards);
        auto* group = new SettingsGroup(QStringLiteral("Permissions"));
        group->setRows({new PermissionStatusRow(QStringLiteral("Keys"), QStringLiteral("To see the trigger key."),
                                                PermissionStatusRow::State::on, QStringLiteral("Allow…"), {}, {}),
                        new PermissionStatusRow(QStringLiteral("Screen"), QStringLiteral("To take screenshots."),
                                                PermissionStatusRow::State::off, QStringLiteral("Allow…"), {}, {}),
                        new PermissionStatusRow(QStringLiteral("Microphone"), QStringLiteral("For voice notes."),
                                                PermissionStatusRow::State::needsRestart, QStringLiteral("Allow…"),
                                                {}, {})});
        layout->addWidget(group);
        host.resize(640, host.sizeHint().height());
        picture(host, dark ? QStringLiteral("blocks-dark") : QStringLiteral("blocks-light"));
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
