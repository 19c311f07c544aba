#include "platform/Platform.h"

#include "platform/DesktopApps.h"
#include "platform/GlobalKeys.h"
#include "platform/Keyring.h"
#include "platform/PermissionProbe.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScriptableBrowser.h"
#include "platform/SystemFacts.h"
#include "platform/Trash.h"
#include "platform/WindowList.h"
#include "platform/XdgPaths.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace tolvan;
using Family = Platform::Family;

namespace {

TEST(PlatformTest, ChoosesBySettingElseByWhetherTheDisplayAnswers)
{
    struct Case {
        std::optional<QByteArray> setting;
        bool display;
        Family family;
        QString reason;
        bool error;
    };
    const Case cases[] = {
        {std::nullopt, true, Family::x11, "an X display answers", false},
        {std::nullopt, false, Family::null, "no X display answers", false},
        {QByteArray(""), true, Family::x11, "an X display answers", false}, // set but empty is unset
        {QByteArray("x11"), false, Family::x11, "TOLVAN_PLATFORM=x11", false},
        {QByteArray("null"), true, Family::null, "TOLVAN_PLATFORM=null", false},
        {QByteArray("wayland"), true, Family::x11, "an X display answers", true},
        {QByteArray("X11"), false, Family::null, "no X display answers", true}, // raw values are exact
        {QByteArray("null "), false, Family::null, "no X display answers", true},
    };
    for (const Case& c : cases) {
        const Platform::Choice choice = Platform::choose(c.setting, c.display);
        const std::string label = c.setting ? c.setting->toStdString() : "(unset)";
        EXPECT_EQ(choice.family, c.family) << label;
        EXPECT_EQ(choice.displayAnswers, c.display) << label;
        EXPECT_EQ(choice.reason, c.reason) << label;
        EXPECT_EQ(!choice.error.isEmpty(), c.error) << label;
    }
    EXPECT_EQ(Platform::choose(QByteArray("wayland"), true).error,
              "TOLVAN_PLATFORM=\"wayland\" is not a platform (x11 or null); chosen as if it were unset");
}

TEST(PlatformTest, TheKeyringSettingChoosesTheFileStoreAlone)
{
    struct Case {
        std::optional<QByteArray> keyring;
        bool file;
        QString error;
    };
    const Case cases[] = {
        {std::nullopt, false, ""},
        {QByteArray(""), false, ""},
        {QByteArray("file"), true, ""},
        {QByteArray("File"), false, "TOLVAN_KEYRING=\"File\" is not a keyring (file); the desktop's keyring is used"},
        {QByteArray("secret"), false, "TOLVAN_KEYRING=\"secret\" is not a keyring (file); the desktop's keyring is used"},
    };
    for (const Case& c : cases) {
        const std::string label = c.keyring ? c.keyring->toStdString() : "(unset)";
        const Platform::Choice choice = Platform::choose(std::nullopt, true, c.keyring);
        EXPECT_EQ(choice.family, Family::x11) << label;
        EXPECT_EQ(choice.fileKeyring, c.file) << label;
        EXPECT_EQ(choice.error, c.error) << label;
    }
    EXPECT_EQ(Platform::choose(QByteArray("null"), true, QByteArray("file")).reason, "TOLVAN_PLATFORM=null, TOLVAN_KEYRING=file");
    // Both settings wrong: both said, in one line.
    EXPECT_EQ(Platform::choose(QByteArray("w"), false, QByteArray("x")).error,
              "TOLVAN_PLATFORM=\"w\" is not a platform (x11 or null); chosen as if it were unset; "
              "TOLVAN_KEYRING=\"x\" is not a keyring (file); the desktop's keyring is used");
}

TEST(PlatformTest, AnUnobeyedSettingStaysOneShortLine)
{
    const QString error = Platform::choose(QByteArray("x11\n[ERROR] forged\t") + QByteArray(200, 'y'), true).error;
    EXPECT_FALSE(error.contains(u'\n'));
    EXPECT_FALSE(error.contains(u'\t'));
    EXPECT_TRUE(error.contains(QStringLiteral("x11?[ERROR] forged?yyy")));
    EXPECT_TRUE(error.contains(QStringLiteral("y…\" is not a platform")));
    EXPECT_LT(error.size(), 120);
}

TEST(PlatformTest, WithoutADisplayTheEnvironmentGivesNullUnlessTold)
{
    test::ScopedEnv display("DISPLAY", std::nullopt);
    EXPECT_FALSE(Platform::displayAnswers());
    EXPECT_FALSE(Platform::displayAnswers(":4711"));
    {
        test::ScopedEnv setting("TOLVAN_PLATFORM", std::nullopt);
        const Platform::Choice choice = Platform::chooseFromEnvironment();
        EXPECT_EQ(choice.family, Family::null);
        EXPECT_FALSE(choice.displayAnswers);
        EXPECT_EQ(Platform::load(choice)->name(), "null");
    }
    {
        test::ScopedEnv setting("TOLVAN_PLATFORM", QByteArray("x11"));
        const std::unique_ptr<Platform> x11 = Platform::load(Platform::chooseFromEnvironment());
        EXPECT_EQ(x11->name(), "x11");
        // Told to use a display that is not there: the desktop's services
        // are reported missing, the keyring (no display needed) is not.
        QStringList missing;
        for (const Platform::Unavailable& u : x11->unavailable())
            missing.append(u.service);
        EXPECT_EQ(missing, QStringList({"global keys", "screen grabber", "window list", "permission probe"}));
        EXPECT_EQ(x11->screenGrabber()->grab(QRect(0, 0, 1, 1)).error().kind,
                  ScreenGrabber::Error::Kind::noConnection);
        EXPECT_FALSE(x11->windowList().connected());
    }
    EXPECT_TRUE(Platform::load(Platform::choose(std::nullopt, true))->unavailable().isEmpty());
}

TEST(PlatformTest, TheNullFamilyRefusesEveryDesktopServiceAndSaysSo)
{
    const std::unique_ptr<Platform> null = Platform::load(Platform::choose(QByteArray("null"), true));
    ASSERT_EQ(null->family(), Family::null);

    using Status = Keyring::Status;
    struct Case {
        QString service;
        std::function<void(Platform&)> refuses;
    };
    const Case cases[] = {
        {"global keys",
         [](Platform& p) {
             const std::shared_ptr<GlobalKeys> keys = p.globalKeys();
             ASSERT_TRUE(keys);
             EXPECT_FALSE(keys->canListen());
             EXPECT_EQ(keys->listen([](const KeyEvent&) {}, [] {}), 0);
             EXPECT_EQ(keys->grab(1, {KeySym::n, KeyMod::super}), GlobalKeys::noConnection);
         }},
        {"screen grabber",
         [](Platform& p) {
             const std::unique_ptr<ScreenGrabber> grabber = p.screenGrabber();
             const auto grabbed = grabber->grab(QRect(0, 0, 1, 1));
             ASSERT_FALSE(grabbed);
             EXPECT_EQ(grabbed.error().caseName(), "noConnection platform null, TOLVAN_PLATFORM=null");
             EXPECT_TRUE(grabber->desktopSize().isEmpty());
             EXPECT_FALSE(grabber->usesSharedMemory());
             EXPECT_FALSE(p.syncApplicationConnection());
         }},
        {"window list",
         [](Platform& p) {
             EXPECT_FALSE(p.windowList().connected());
             EXPECT_EQ(p.windowList().onScreen(), std::nullopt);
             EXPECT_FALSE(p.windowList().active());
         }},
        {"permission probe",
         [](Platform& p) {
             const std::unique_ptr<PermissionProbe> probe = p.permissionProbe();
             EXPECT_FALSE(probe->accessibility());
             EXPECT_FALSE(probe->screenRecording());
             EXPECT_FALSE(probe->microphone());
         }},
        {"keyring",
         [](Platform& p) {
             EXPECT_EQ(p.keyring().add("svc", "acct", "secret"), Status::unavailable);
             EXPECT_EQ(p.keyring().read("svc", "acct").error(), Status::unavailable);
             EXPECT_EQ(p.keyring().remove("svc", "acct"), Status::unavailable);
         }},
    };

    const QList<Platform::Unavailable> unavailable = null->unavailable();
    ASSERT_EQ(unavailable.size(), std::size(cases));
    for (qsizetype i = 0; i < unavailable.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.service.toStdString());
        EXPECT_EQ(unavailable[i].service, c.service);
        EXPECT_TRUE(unavailable[i].reason.endsWith(QStringLiteral("(TOLVAN_PLATFORM=null)")))
            << unavailable[i].reason.toStdString();
        c.refuses(*null);
    }
    // One keyboard for every holder, as on a desktop.
    EXPECT_EQ(null->globalKeys(), null->globalKeys());
}

TEST(PlatformTest, ServicesThatNeedNoDesktopWorkInTheNullFamily)
{
    const std::unique_ptr<Platform> null = Platform::load(Platform::choose(QByteArray("null"), false));

    EXPECT_FALSE(null->systemFacts().kernelRelease().isEmpty());

    const QString applications = XdgPaths::dataHome() + "/applications";
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + "/chromium.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Chromium Web\nExec=chromium\n");
    entry.close();
    EXPECT_EQ(null->desktopApps().byId("chromium")->name, "Chromium Web");
    EXPECT_EQ(null->scriptableBrowser(QStringLiteral("chromium"), 42),
              (ScriptableBrowser{"chromium", "Chromium Web", 42}));
    EXPECT_EQ(null->scriptableBrowser(QStringLiteral("firefox"), 42), std::nullopt);

    const QString file = XdgPaths::homeDir() + "/throw-away.txt";
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    EXPECT_TRUE(null->trash().move(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFile::remove(applications + "/chromium.desktop"));
}

} // namespace
