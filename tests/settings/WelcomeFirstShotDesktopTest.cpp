// The walkthrough's last page on a real X server: its states grabbed from
// the server in both themes, the island's greeting mapped at the virtual
// island of the primary screen, and "Copy" read back by another X client.
#include "core/FakePermissionProbe.h"
#include "support/ManualClock.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "island/Notch.h"
#include "island/NotchHUD.h"
#include "island/PanelWindow.h"
#include "session/PasteboardWriter.h"
#include "session/SkillWriter.h"
#include "settings/SettingsFixture.h"
#include "settings/WelcomeNotchGlyph.h"
#include "settings/WelcomeTitle.h"
#include "settings/WelcomeView.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

namespace tolvan {
namespace {

using test::waitUntil;

const QString pictures = QStringLiteral("/tmp/welcome-first-shot-png");

QByteArray clipboardText()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
    EXPECT_TRUE(xclip.waitForStarted(5000));
    // This program's event loop answers xclip's request.
    EXPECT_TRUE(waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    return xclip.readAllStandardOutput();
}

class WelcomeFirstShotDesktopTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    test::ManualClock clock;
    FakePermissionProbe* probe = nullptr;
    std::unique_ptr<PermissionWatcher> watcher;

    QPalette before = QApplication::palette();

    void TearDown() override { QApplication::setPalette(before); }

    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        auto owned = std::make_unique<FakePermissionProbe>();
        probe = owned.get();
        probe->keys = probe->screen = true;
        watcher = std::make_unique<PermissionWatcher>(std::move(owned), prefs, clock);
        watcher->refresh();
        for (Preferences* p : {&prefs, &Preferences::shared()}) {
            p->setNotchHUD(true);
            p->setNotchPill(true);
            p->setNotchRest(true);
        }
        prefs.setModeRaw(QStringLiteral("build"));
        prefs.setAgentRaw(QStringLiteral("codex"));
    }

    std::unique_ptr<WelcomeView> open(bool dark = false)
    {
        WelcomeView::Sources s;
        s.preferences = &prefs;
        s.permissions = watcher.get();
        s.hud = &NotchHUD::shared();
        // The desktop's theme reaches every widget, also pages built later.
        QApplication::setPalette(test::settingsPalette(dark));
        auto view = std::make_unique<WelcomeView>(std::move(s), OnboardingStep::firstShot);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->isVisible() && view->windowHandle()->isExposed(); }));
        waitUntil([] { return false; }, 200);
        return view;
    }

    QString project(const QString& name, bool withSkill)
    {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        if (withSkill) {
            EXPECT_TRUE(SkillWriter::install(folder, *fromString<Agent>(prefs.agentRaw())));
        }
        return folder;
    }

    void shot(WelcomeView& view)
    {
        view.lastShotChanged(QUrl::fromLocalFile(dir.filePath(QStringLiteral("shot.webp"))));
        waitUntil([] { return false; }, 200);
    }

    static QString heading(const WelcomeView& view)
    {
        return view.page()->findChild<welcome::Title*>()->heading()->text();
    }

    // The picture of the page, checked as a person would look at it.
    static test::WindowShot picture(WelcomeView& view, const QString& name)
    {
        const test::WindowShot taken = test::WindowShot::take(view, name, pictures);
        EXPECT_FALSE(taken.blank()) << name.toStdString();
        test::expectTextsFit(view);
        return taken;
    }
};

TEST_F(WelcomeFirstShotDesktopTest, ThreeStatesInBothThemes)
{
    prefs.selectProject(project(QStringLiteral("shop"), true));
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        probe->screen = false;
        watcher->refresh();
        std::unique_ptr<WelcomeView> view = open(dark);
        EXPECT_EQ(heading(*view), QStringLiteral("Almost there"));
        picture(*view, QStringLiteral("almost-there") + theme);
        view.reset();

        probe->screen = true;
        watcher->refresh();
        view = open(dark);
        EXPECT_EQ(heading(*view), QStringLiteral("All set"));
        const test::WindowShot ready = picture(*view, QStringLiteral("all-set") + theme);
        test::expectControls(*view, {QStringLiteral("island"), QStringLiteral("sharingNote")});
        // The island block's glyph shows its violet dots.
        auto* glyph = view->page()->findChild<welcome::NotchGlyph*>();
        ASSERT_TRUE(glyph);
        const QColor violet = Notch::violet();
        for (const QRectF& dot : glyph->dotRects()) {
            // Small and smoothed: the closest pixel of the dot counts.
            const QRect area = dot.toAlignedRect().translated(glyph->mapTo(view.get(), QPoint(0, 0)));
            int closest = 1000;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor seen = ready.image.pixelColor(x, y);
                    closest = std::min(closest, std::abs(seen.red() - violet.red()) +
                                                    std::abs(seen.green() - violet.green()) +
                                                    std::abs(seen.blue() - violet.blue()));
                }
            EXPECT_LT(closest, 60);
        }

        shot(*view);
        EXPECT_EQ(heading(*view), QStringLiteral("Got it"));
        picture(*view, QStringLiteral("got-it") + theme);
    }
}

TEST_F(WelcomeFirstShotDesktopTest, ALongDetailFitsTheWindow)
{
    prefs.setAgentRaw(QStringLiteral("antigravity"));
    prefs.selectProject(project(QStringLiteral("a-project-folder-with-a-rather-long-name-that-goes-on-and-on-"
                                               "and-on-without-a-single-space-in-it"),
                                false));
    std::unique_ptr<WelcomeView> view = open();
    picture(*view, QStringLiteral("all-set-long"));
    const QLabel* detail = view->page()->findChild<welcome::Title*>()->detail();
    ASSERT_TRUE(detail);
    EXPECT_LE(detail->mapTo(view.get(), QPoint(detail->width(), 0)).x(), view->width());
}

TEST_F(WelcomeFirstShotDesktopTest, TheGreetingShowsAtTheVirtualIslandForThreeSeconds)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.center());
    NotchHUD& hud = NotchHUD::shared();
    QElapsedTimer since;
    since.start();
    std::unique_ptr<WelcomeView> view = open();
    ASSERT_TRUE(hud.showing());
    EXPECT_EQ(hud.showing()->title, QStringLiteral("Tolvan is here — point at the island for quick ways"));
    PanelWindow* panel = hud.panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->isMapped(); }));
    // Centred on the zero-width island at the top centre.
    EXPECT_EQ(panel->geometry(), QRect(screen.center().x() + 1 - 500, screen.top(), 1000, 260));
    waitUntil([] { return false; }, 700);
    EXPECT_FALSE(test::WindowShot::take(*panel, QStringLiteral("greeting"), pictures).blank());
    ASSERT_TRUE(waitUntil([&] { return !hud.showing(); }, 8000));
    EXPECT_GE(since.elapsed(), 2900);
    EXPECT_LE(since.elapsed(), 4500);
}

TEST_F(WelcomeFirstShotDesktopTest, CopiedCommandIsNotRewrittenByALaterMove)
{
    prefs.setAgentRaw(QStringLiteral("claudeCode"));
    prefs.selectProject(project(QStringLiteral("shop"), true));
    std::unique_ptr<WelcomeView> view = open();
    shot(*view);
    // A shot's path is on the clipboard as the program's own output.
    PasteboardWriter::writeText(QStringLiteral("/tolvan/.screenshots/s1/1.webp"));
    ASSERT_TRUE(waitUntil([] { return PasteboardWriter::holdsOwnWrite(); }));

    auto* copy = view->page()->findChild<QPushButton*>(QStringLiteral("copy"));
    ASSERT_TRUE(copy);
    copy->click();
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    copy->click();
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    EXPECT_EQ(clipboardText(), QByteArray("/tolvan"));

    // Moving a session folder afterwards leaves the copied command alone.
    EXPECT_FALSE(PasteboardWriter::holdsOwnWrite());
    EXPECT_FALSE(PasteboardWriter::replacePaths(QStringLiteral("/tolvan"), QStringLiteral("/elsewhere")));
    EXPECT_EQ(clipboardText(), QByteArray("/tolvan"));
}

} // namespace
} // namespace tolvan
