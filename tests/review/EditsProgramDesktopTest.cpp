// The built program with a private home: a later launch with
// "--taskbar-action=edits" opens the "Edits" window, and a later launch with
// a sealed package file takes the package into the inbox and shows it there.
#include "core/Preferences.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/ServerView.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace tolvan::test {
namespace {


// Runs the built program three times against one private home: a first instance that stays up,
// then two short launches whose effects must show in that instance's window and inbox.
TEST(EditsProgramDesktopTest, TheTaskbarActionAndAPackageFileOpenTheEditsWindow)
{
    if (!inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString home = temp.path();
    // The home, with its "proj" folder, must exist before the preferences and invites are written
    // into it.
    ASSERT_TRUE(makeProgramHome(home, QStringLiteral("proj")));
    {
        // These choices are stored in the private home's config file before any launch.
        Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
    }
    // An invite of this computer (the session's keyring holds its keys,
    // which the program reads too), and a reviewer's package through it.
    std::optional<Invite> invite;
    {
        InviteStore store(home + "/.local/share/Tolvan/Invites.json");
        // The invite is tied to the "proj" project folder under the home.
        const auto made = store.make(home + "/proj", QStringLiteral("shop"));
        ASSERT_TRUE(made);
        invite = *made;
    }
    const QString shots = home + "/shots";
    QDir().mkpath(shots);
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(80, 140, 200));
    ASSERT_TRUE(image.save(shots + "/01.png"));
    // The entry's pixel size matches the picture saved just above.
    SessionEntry entry{.index = 1, .file = "01.png", .pixelWidth = 320, .pixelHeight = 200, .note = "too dark"};
    entry.capturedAt = QDateTime::currentDateTimeUtc();
    // A fresh reviewer identity, separate from this computer's own.
    const Identity reviewer{*SigningKey::generate(), *AgreementKey::generate()};
    const auto built = FeedbackPackage::build({entry}, {}, shots, "Rita", std::nullopt, *invite, reviewer,
                                              std::nullopt, {});
    ASSERT_TRUE(built);
    const auto me = Identity::current();
    ASSERT_TRUE(me);
    // The archive is sealed to this computer's own public key, so the launched program, reading
    // the same keyring, can open it.
    const auto sealed = Hpke::seal(me->seal.publicKey(), FeedbackPackage::info(), {}, built->archive);
    ASSERT_TRUE(sealed);
    // Container layout: the package magic, a zero byte, one byte holding the length of enc, then
    // enc and the ciphertext.
    QByteArray container = FeedbackPackage::magic().toByteArray();
    container.append(char(0));
    container.append(char(sealed->enc.size()));
    const QString file = home + "/edits.tolvanfeedback";
    writeFile(file, container + sealed->enc + sealed->ciphertext);

    QProcessEnvironment env = privateHomeEnvironment(home, home + "/runtime");
    env.insert("TMPDIR", home + "/tmp");
    // Without this variable, Qt picks its default platform for the session's display.
    env.remove("QT_QPA_PLATFORM");
    const QString logPath = home + "/.local/state/Tolvan/tolvan.log";
    // Output is discarded; the lambda reports whether the process started within five seconds.
    auto launch = [&](QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(tolvanProgram(), arguments);
        return process.waitForStarted(5000);
    };
    QProcess app;
    ASSERT_TRUE(launch(app, {}));
    // The first instance counts as up once its log file has any content.
    ASSERT_TRUE(waitUntil([&] { return !contents(logPath).isEmpty(); }, 20'000))
        << QString::fromUtf8(contents(logPath)).toStdString();

    ServerView desktop;
    ASSERT_TRUE(desktop.ok());
    QProcess second;
    ASSERT_TRUE(launch(second, {"--taskbar-action=edits"}));
    // The later launch must exit, and the window it asks for must become the active one.
    EXPECT_TRUE(second.waitForFinished(10'000));
    const bool opened = waitUntil([&] { return desktop.activeTitle() == "Edits"; }, 15'000);

    QProcess third;
    ASSERT_TRUE(launch(third, {file}));
    EXPECT_TRUE(third.waitForFinished(10'000));
    // The package is kept in an inbox folder named by its id in upper case.
    const QString kept = home + "/.local/share/Tolvan/Inbox/" + built->id.toUpper() + "/inbox.json";
    const bool received = waitUntil([&] { return QFileInfo::exists(kept); }, 15'000);
    // Receiving the package must leave the Edits window active.
    const bool stillShown = waitUntil([&] { return desktop.activeTitle() == "Edits"; }, 5'000);

    ::kill(pid_t(app.processId()), SIGTERM);
    // The results are checked only after the first instance is stopped, and each failure prints
    // the log.
    EXPECT_TRUE(app.waitForFinished(10'000));
    EXPECT_TRUE(opened) << QString::fromUtf8(contents(logPath)).toStdString();
    EXPECT_TRUE(received) << QString::fromUtf8(contents(logPath)).toStdString();
    EXPECT_TRUE(stillShown);
    EXPECT_FALSE(QString::fromUtf8(contents(logPath)).contains("not handled yet"));
    EXPECT_FALSE(QString::fromUtf8(contents(logPath)).contains("edits window not available yet"));
}

} // namespace
} // namespace tolvan::test
