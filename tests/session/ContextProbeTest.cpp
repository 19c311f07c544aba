#include "session/ContextProbe.h"

#include "platform/DesktopApps.h"
#include "platform/Platform.h"
#include "platform/X11WindowList.h"
#include "session/PathText.h"

#include "CaptureContextPrinter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace tolvan {
namespace {

TEST(PathText, ReplacesAFolderOnlyWhereItsPathEnds)
{
    const QString home = QStringLiteral("/home/bob");
    const struct {
        QString text, from, to, expected;
    } cases[] = {
        {"Report — /home/bob/Projects/site", home, "~", "Report — ~/Projects/site"},
        {"/home/bob", home, "~", "~"},
        {"(/home/bob) and /home/bob: twice", home, "~", "(~) and ~: twice"},
        // A longer name that merely begins the same is another folder.
        {"/home/bobby/x", home, "~", "/home/bobby/x"},
        {"/home/bob.old/x /home/bob-2 /home/bob_x /home/bob7 /home/bobé", home, "~",
         "/home/bob.old/x /home/bob-2 /home/bob_x /home/bob7 /home/bobé"},
        {"/home/bobby/x and /home/bob/y", home, "~", "/home/bobby/x and ~/y"},
        {"/HOME/BOB/x", home, "~", "/HOME/BOB/x"},
        // Trailing slashes of either path do not change where it ends.
        {"/home/bob/x", "/home/bob/", "~/", "~/x"},
        // Session folders of one minute: moving one leaves the other.
        {"/a/x/.screenshots/2025-01-01_1200/01.webp\n/a/x/.screenshots/2025-01-01_1200-2/01.webp",
         "/a/x/.screenshots/2025-01-01_1200", "/b/y/.screenshots/2025-01-01_1200",
         "/b/y/.screenshots/2025-01-01_1200/01.webp\n/a/x/.screenshots/2025-01-01_1200-2/01.webp"},
        // An empty folder or the root would match everywhere: nothing changes.
        {"/a/b", "", "~", "/a/b"},
        {"/a/b", "/", "~", "/a/b"},
        {"/a/b", "//", "~", "/a/b"},
        {"", home, "~", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathText::replaced(c.text, c.from, c.to), c.expected) << c.text.toStdString();
}

TEST(ContextProbeReview, TitleTravelsOnlyForBrowsersOrWhenAllowed)
{
    const QString home = QStringLiteral("/home/dev");
    const QString account = QStringLiteral("/srv/homes/dev");
    const QString title = QStringLiteral("Report — /home/dev/Projects/site");
    const QString shortened = QStringLiteral("Report — ~/Projects/site");
    const struct {
        std::optional<QString> bundleID;
        bool keepTitles;
        std::optional<QString> expected;
    } cases[] = {
        {"org.gnome.TextEditor", false, std::nullopt},
        {"org.gnome.TextEditor", true, shortened},
        {"org.mozilla.firefox", false, shortened},
        {"firefox-esr", false, shortened},
        {"Google-chrome", false, shortened},
        {"app.zen_browser.zen", false, shortened},
        {"FIREFOX-ESR", false, std::nullopt}, // exact, case-sensitive
        {std::nullopt, false, std::nullopt},
        {std::nullopt, true, shortened},
    };
    for (const auto& c : cases) {
        const CaptureContext in{"App", title, 1.5, c.bundleID, 41};
        const CaptureContext out = ContextProbe::forReview(in, c.keepTitles, home, account);
        EXPECT_EQ(out, (CaptureContext{"App", c.expected, 1.5, c.bundleID, 41}))
            << c.bundleID.value_or("(none)").toStdString() << " keep " << c.keepTitles;
    }
}

TEST(ContextProbeReview, BothHomeFoldersAreShortenedAtPathBoundaries)
{
    const auto shortened = [](const QString& title, const QString& home, const QString& account) {
        return ContextProbe::forReview({"App", title, 2, std::nullopt, std::nullopt}, true, home, account).windowTitle;
    };
    EXPECT_EQ(shortened("/srv/homes/bob/a and /home/bob/b", "/home/bob", "/srv/homes/bob"),
              QStringLiteral("~/a and ~/b"));
    // The login bob is not the start of bobby's folder.
    EXPECT_EQ(shortened("/home/bobby/x", "/home/bob", "/home/bob"), QStringLiteral("/home/bobby/x"));
    EXPECT_EQ(shortened("/Home/Bob/x", "/home/bob", "/home/bob"), QStringLiteral("/Home/Bob/x"));
    // A home of "/" or nothing would rewrite every slash or character.
    EXPECT_EQ(shortened("/etc/hosts — x", "/", ""), QStringLiteral("/etc/hosts — x"));
    // No title stays no title.
    EXPECT_EQ(ContextProbe::forReview({"App", std::nullopt, 2, "firefox", 1}, true, "/home/bob", "/home/bob"),
              (CaptureContext{"App", std::nullopt, 2, "firefox", 1}));
    // The program's own home folder by default.
    EXPECT_EQ(ContextProbe::forReview({"App", QDir::homePath() + "/notes.txt", 2, std::nullopt, std::nullopt}, true)
                  .windowTitle,
              QStringLiteral("~/notes.txt"));
}

TEST(ContextProbeBrowsers, HoldsTheSharedIdsAndTheLinuxOnes)
{
    const QSet<QString>& ids = ContextProbe::browsers();
    for (const char* id : {"com.google.Chrome", "com.google.Chrome.beta", "com.google.Chrome.canary",
                           "org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "company.thebrowser.Browser",
                           "com.microsoft.edgemac", "com.brave.Browser", "com.operasoftware.Opera",
                           "com.vivaldi.Vivaldi", "ru.yandex.desktop.yandex-browser", "app.zen-browser.zen",
                           "org.chromium.Chromium", "google-chrome", "chromium", "Chromium", "firefox-esr",
                           "firefoxdeveloperedition", "opera", "Yandex-browser", "zen"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
    EXPECT_FALSE(ids.contains(QStringLiteral("org.gnome.TextEditor")));
    EXPECT_FALSE(ids.contains(QStringLiteral("CHROMIUM")));
}

TEST(ContextProbeFigma, OnlyScriptableBrowsersWithFigmaInTheTitle)
{
    const struct {
        std::optional<QString> title;
        std::optional<QString> bundleID;
        bool browser;
    } cases[] = {
        {"My FIGMA board", "google-chrome", true},
        {"figma.com/design/abc – Chromium", "Chromium", true},
        {"My FIGMA board", "firefox", false}, // not scriptable here
        {"My FIGMA board", "org.gnome.Epiphany", false},
        {"My board", "google-chrome", false},
        {std::nullopt, "google-chrome", false},
        {"Figma", std::nullopt, false},
    };
    const ContextProbe::Sources sources{nullptr, &Platform::shared().desktopApps(), 0};
    for (const auto& c : cases) {
        const std::optional<ScriptableBrowser> browser =
            ContextProbe::figmaBrowser({"App", c.title, 2, c.bundleID, 512}, sources);
        ASSERT_EQ(browser.has_value(), c.browser) << c.title.value_or("(none)").toStdString();
        if (browser) {
            EXPECT_EQ(browser->bundleID, *c.bundleID);
            EXPECT_EQ(browser->pid, 512);
        }
    }
}

TEST(ContextProbeWithoutSources, EveryProbeFindsNothing)
{
    // What the probes read before the program has handed its desktop in.
    const ContextProbe::Sources none{nullptr, nullptr, QCoreApplication::applicationPid()};
    EXPECT_EQ(ContextProbe::context({10, 10, 100, 100}, 1.5, none), (CaptureContext{{}, {}, 1.5, {}, {}}));
    EXPECT_EQ(ContextProbe::frontmost(none), CaptureContext{});
    EXPECT_EQ(ContextProbe::window({50, 50}, none), std::nullopt);
    EXPECT_EQ(ContextProbe::focusedWindowTitle(1, none), std::nullopt);
    EXPECT_EQ(ContextProbe::figmaBrowser({"App", "My FIGMA board", 2, "google-chrome", 512}, none), std::nullopt);
}

TEST(ContextProbeWithoutX, EveryOptionalFieldIsAbsent)
{
    X11WindowList nowhere(":4999");
    QTemporaryDir empty;
    const DesktopApps apps({empty.path()});
    const ContextProbe::Sources sources{&nowhere, &apps, QCoreApplication::applicationPid()};
    EXPECT_EQ(ContextProbe::context({10, 10, 100, 100}, 1.25, sources), (CaptureContext{{}, {}, 1.25, {}, {}}));
    EXPECT_EQ(ContextProbe::frontmost(sources), CaptureContext{});
    EXPECT_EQ(ContextProbe::frontmost(sources).scale, 2);
    EXPECT_EQ(ContextProbe::window({50, 50}, sources), std::nullopt);
    EXPECT_EQ(ContextProbe::focusedWindowTitle(1, sources), std::nullopt);
}

} // namespace
} // namespace tolvan
