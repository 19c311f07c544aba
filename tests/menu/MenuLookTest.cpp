/*
 * Grabs the open menu panel as a picture and checks what a person would see, once with a light
 * palette and once with a dark one. Each test first sets up preferences, permissions, shots or
 * recipients, then builds and opens a panel and calls grabAndCheck. grabAndCheck saves a PNG under
 * /tmp/menu-png and checks the layout: a width of 340, with rows stacked in order inside a 6-pixel
 * margin. It also checks the contrast of the look's colours against its background. SetUp swaps
 * the application palette and TearDown restores it, so each test leaves the palette as it found
 * it.
 */
#include "MenuFixture.h"

#include "menu/MenuLook.h"
#include "menu/Thumbnail.h"

#include <QDir>
#include <QPalette>
#include <QPixmap>
#include <QStyle>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// Colours set by hand, so the dark run does not depend on the system theme.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x38));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xe5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x38));
    p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xea));
    return p;
}

// WCAG contrast of two opaque colours.
double contrast(QColor a, QColor b)
{
    // Each channel is linearised, then weighted by how bright it looks. White gives 1.0 and black
    // 0, so white on black scores (1 + 0.05) / (0 + 0.05) = 21.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Composites a translucent colour onto an opaque one, giving an opaque result. For example, black
// at alpha 0.5 over white gives grey with every channel at 0.5.
QColor over(QColor top, QColor bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

class MenuLookTest : public MenuFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        saved = QApplication::palette();
        // Any parameter other than "dark" gets the style's standard palette.
        if (QString::fromUtf8(GetParam()) == u"dark")
            QApplication::setPalette(darkPalette());
        else
            QApplication::setPalette(QApplication::style()->standardPalette());
        QDir().mkpath("/tmp/menu-png");
    }
    void TearDown() override { QApplication::setPalette(saved); }

    // Grabs the open panel and checks what a person would see.
    void grabAndCheck(const QString& name)
    {
        const QString file = QStringLiteral("/tmp/menu-png/%1-%2.png").arg(name, QString::fromUtf8(GetParam()));
        const QPixmap picture = panel->grab();
        EXPECT_TRUE(picture.save(file));
        // Dividing by the device pixel ratio gives logical pixels, so a 680-pixel grab on a 2×
        // screen still reads as 340.
        EXPECT_EQ(picture.width() / picture.devicePixelRatio(), 340);
        // Rows lie inside the content, one under the other, none overlapping.
        int bottom = 0;
        // bottom holds the first free y, so each row must start at or below the end of the row
        // before it.
        for (const MenuItem& item : content().content().items) {
            QWidget* row = content().row(item.key);
            ASSERT_TRUE(row) << item.key.toStdString();
            SCOPED_TRACE(item.key.toStdString());
            EXPECT_TRUE(row->isVisible());
            EXPECT_GE(row->geometry().top(), bottom);
            EXPECT_GE(row->geometry().left(), 6);
            EXPECT_LE(row->geometry().right(), 340 - 6);
            EXPECT_GT(row->height(), 0);
            bottom = row->geometry().bottom() + 1;
        }
        // The last row must end at least 6 pixels above the bottom of the content.
        EXPECT_LE(bottom, content().height() - 6);
        const QPalette& pal = panel->palette();
        const QColor background = MenuLook::background(pal);
        // Primary text must reach 7:1 and the rest 3:1. The secondary colour is composited first,
        // since contrast only holds for opaque colours.
        EXPECT_GE(contrast(MenuLook::primary(pal), background), 7.0);
        EXPECT_GE(contrast(over(MenuLook::secondary(pal), background), background), 3.0);
        EXPECT_GE(contrast(MenuLook::warning(pal), background), 3.0);
        EXPECT_GE(contrast(MenuLook::accent(pal), background), 3.0);
    }

    QPalette saved;
};

} // namespace

// The project, the preparing flag, the missing keys permission, the update offer and the started
// capture are all set before makePanel, so the first build already shows every notice.
TEST_P(MenuLookTest, BuildModeWithNotices)
{
    prefs.setProjectPath(dir.filePath("Shop"));
    preparing = true;
    probe->keys = false;
    permissions->refresh();
    offerUpdate("2.0");
    service.capture(CaptureRequest::interactive());
    makePanel();
    openPanel();
    grabAndCheck("build-notices");
}

TEST_P(MenuLookTest, BuildModePlain)
{
    makePanel();
    openPanel();
    grabAndCheck("build");
}

TEST_P(MenuLookTest, ReviewModeWithNotices)
{
    prefs.setModeRaw("review");
    counts.setSentDone(2);
    service.capture(CaptureRequest::interactive());
    makePanel();
    openPanel();
    grabAndCheck("review-notices");
}

TEST_P(MenuLookTest, BuildModeWithASessionCard)
{
    // blog is selected last, so the shots below land in blog.
    prefs.selectProject(dir.filePath("shop"));
    prefs.selectProject(dir.filePath("blog"));
    prefs.setPinnedArea(QRectF(20, 20, 400, 300));
    shot();
    shot(QStringLiteral("the button is cut"));
    shot();
    shot(QStringLiteral("spacing"));
    ASSERT_TRUE(service.sessions().addNote("check the footer", std::nullopt));
    // The last session lies in another project: the move row shows.
    prefs.selectProject(dir.filePath("shop"));
    shot();
    prefs.selectProject(dir.filePath("blog"));
    makePanel();
    openPanel();
    ASSERT_TRUE(content().row("session"));
    ASSERT_TRUE(content().row("move"));
    // The thumbnails have their pictures before the grab.
    ASSERT_TRUE(waitUntil([&] {
        for (Thumbnail* t : content().row("session")->findChildren<Thumbnail*>())
            if (t->image().isNull())
                return false;
        return true;
    }));
    grabAndCheck("build-session");
}

TEST_P(MenuLookTest, ReviewModeWithARecipientAndADraft)
{
    prefs.setModeRaw("review");
    recipients.add(invite("Maker", "shop", "M"));
    shot();
    shot(QStringLiteral("wrong colour"));
    shot();
    makePanel();
    openPanel();
    ASSERT_TRUE(waitUntil([&] {
        for (Thumbnail* t : content().row("draft")->findChildren<Thumbnail*>())
            if (t->image().isNull())
                return false;
        return true;
    }));
    grabAndCheck("review-draft");
    // The second recipient is added while the panel is closed; reopening checks that the content
    // picked it up.
    panel->close();
    recipients.add(invite("Ann", "blog", "A"));
    openPanel();
    grabAndCheck("review-recipients");
}

// Runs every test in the suite twice, with the parameter "light" and then "dark", which also ends
// each file name.
INSTANTIATE_TEST_SUITE_P(Themes, MenuLookTest, ::testing::Values("light", "dark"));
