// A shot of the pinned area in the built program: the area pinned over the
// text of a real terminal or browser page, the trigger pressed, and the
// saved picture holds the window as it was on the screen, not the pinned
// frame nor a flat colour where the frame stood. Pictures go to
// /tmp/pinned-shot-png/.
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/HeadedChromium.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <webp/decode.h>

#include <cstdlib>
#include <memory>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage decodeWebP(const QByteArray& bytes)
{
    int width = 0, height = 0;
    uint8_t* pixels =
        WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &width, &height);
    if (!pixels)
        return {};
    QImage image = QImage(pixels, width, height, width * 4, QImage::Format_RGBA8888).copy();
    WebPFree(pixels);
    return image;
}

// The mean difference of two pictures of one size, per channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

int darkPixels(const QImage& image)
{
    int dark = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col)
            dark += qGray(image.pixel(col, row)) < 100;
    return dark;
}

class PinnedShotDesktopTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Outside the desktop session there is no real screen to grab, so the test is skipped
        // rather than failed.
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable("xterm").isEmpty()) << "xterm is installed by scripts/install-deps";
        // The temporary folder becomes the program's home for this run, so its settings, log and
        // project are removed with the fixture.
        ASSERT_TRUE(temp.isValid());
        home = temp.path();
        ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("proj")));
        project = home + "/proj";
        // Made up front so each save of a picture below has a folder to land in.
        QDir().mkpath(QStringLiteral("/tmp/pinned-shot-png"));
    }

    void TearDown() override
    {
        // Only processes still running are killed, each given up to five seconds to end; the
        // browser goes with its unique_ptr when the fixture is destroyed.
        for (QProcess* process : {&app, &terminal})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    // Empty until the program has written its log, since readAll gives an empty array for a file
    // it cannot open.
    QString log() const { return QString::fromUtf8(readAll(home + "/.local/state/Tolvan/tolvan.log")); }

    // A terminal full of text, black on white, at the top left; its window.
    QRect showTerminal()
    {
        const QString ready = home + "/terminal-ready";
        // Fourteen lines of text come first and only then the window id, so a non-empty ready file
        // means the text is printed; the final sleep keeps the window open.
        const QString script = QStringLiteral("for i in $(seq 1 14); do echo \"line $i: the quick brown fox jumps over "
                                              "the lazy dog\"; done; echo $WINDOWID > %1; exec sleep 600")
                                   .arg(ready);
        // A 70 by 16 character window at +60+120 with no scrollbar; a still cursor keeps the
        // screen unchanged between looks, which the wait for two equal grabs relies on.
        terminal.start("xterm", {"-geometry", "70x16+60+120", "+sb", "-bg", "white", "-fg", "black", "-fa",
                                 "DejaVu Sans Mono", "-fs", "14", "-xrm", "XTerm*cursorBlink: false", "-e", "sh", "-c",
                                 script});
        // An empty rectangle on any failure makes the size checks in the test fail instead of
        // grabbing a missing window.
        if (!terminal.waitForStarted(5000) || !waitUntil([&] { return !readAll(ready).trimmed().isEmpty(); }, 15000))
            return {};
        test::ServerView server;
        const quint64 window = readAll(ready).trimmed().toULongLong();
        // The id alone is not enough: grabs are taken only after the server reports the window
        // viewable.
        if (!server.ok() || !waitUntil([&] { return server.viewable(window); }, 10000))
            return {};
        return server.geometry(window);
    }

    // A browser page of text at the top left; its client area.
    QRect showPage()
    {
        QString text;
        // Forty paragraphs, more than the visible part of the page holds, so the pinned area lies
        // over text wherever it falls.
        for (int i = 1; i <= 40; ++i)
            text += QStringLiteral("<p>Paragraph %1: pinned areas read the page beneath their frame.</p>").arg(i);
        const QString page = home + "/page.html";
        QFile file(page);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral("<!doctype html><title>Pinned text</title><body style=\"font: 18px sans-serif; "
                                  "margin: 20px\">%1</body>")
                       .arg(text)
                       .toUtf8());
        file.close();
        browser = std::make_unique<test::HeadedChromium>(QUrl::fromLocalFile(page), QStringLiteral("Pinned text"),
                                                         QSize(900, 700), false);
        // A browser without a window gives an empty rectangle, which the size checks reject.
        return browser->window().value_or(QRect());
    }

    QTemporaryDir temp;
    QString home, project;
    QProcess app, terminal;
    std::unique_ptr<test::HeadedChromium> browser;
};

} // namespace

TEST_P(PinnedShotDesktopTest, TheShotOfAnAreaPinnedOverTextHoldsTheWindowBeneath)
{
    const QString kind = QString::fromLatin1(GetParam());
    if (kind == "chromium" && QStandardPaths::findExecutable("chromium").isEmpty())
        GTEST_SKIP() << "chromium is installed by scripts/install-deps";
    // Both helpers return the window's rectangle on the screen, and the pinned area is placed 40
    // and 30 pixels in from its top left.
    const QRect frame = kind == "xterm" ? showTerminal() : showPage();
    ASSERT_GT(frame.width(), 300);
    ASSERT_GT(frame.height(), 200);

    // The pinned area over the middle of its text, as it shows before the
    // program runs.
    const QRect area(frame.left() + 40, frame.top() + 30, 360, 180);
    std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    // Once all of the text is drawn: two looks a moment apart alike.
    QImage underneath;
    // Each pass keeps the previous grab, pauses 200 ms and grabs again; it passes only when the
    // new grab has over 500 dark pixels and equals the previous one. On the first pass the
    // previous image is null, so at least two grabs are always taken.
    ASSERT_TRUE(waitUntil([&] {
        const QImage last = underneath;
        // A wait whose condition is never true serves as a pause of 200 ms.
        waitUntil([] { return false; }, 200);
        const auto shot = grabber->grab(area);
        if (shot)
            underneath = *shot;
        return shot && darkPixels(underneath) > 500 && underneath == last;
    }, 15000)) << "the window shows no text";
    underneath.save(QStringLiteral("/tmp/pinned-shot-png/%1-underneath.png").arg(kind));

    {
        // Settings written in their own scope, before the program starts and reads them: the
        // project chosen, first-run questions marked as seen, voice and stats off, and the area
        // pinned.
        Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
        prefs.selectProject(project);
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
        prefs.setPinnedArea(QRectF(area));
    }
    QProcessEnvironment env = test::privateHomeEnvironment(home, home + "/runtime");
    env.insert("TMPDIR", home + "/tmp");
    // Removed so the program uses the desktop session's own platform, not one set for the test
    // process.
    env.remove("QT_QPA_PLATFORM");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(test::tolvanProgram(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // Keys pressed before this log line could reach a program not yet listening for the trigger.
    ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000)) << log().toStdString();

    // The frame shows at the area's edge.
    const QRect around = area.adjusted(-6, -6, 6, 6);
    // A grab of the same band, taken right after start-up, against which the frame's appearance is
    // judged.
    const auto plain = grabber->grab(around);
    ASSERT_TRUE(plain.has_value());
    QImage framed;
    ASSERT_TRUE(waitUntil([&] {
        const auto shot = grabber->grab(around);
        if (shot)
            framed = *shot;
        // Column 4 of the band lies 2 pixels outside the area's left edge, where the frame is
        // drawn; any change there from the first grab means the frame is on the screen.
        return shot && framed.pixel(4, around.height() / 2) != plain->pixel(4, around.height() / 2);
    }, 10000)) << "no pinned frame on the screen";
    framed.save(QStringLiteral("/tmp/pinned-shot-png/%1-framed.png").arg(kind));

    // The trigger, a double tap of the right Super key, shoots the area.
    test::ShotHands hands;
    ASSERT_TRUE(hands.ok());
    // The pointer is moved well beyond the area's bottom-right corner so that it does not show in
    // the shot.
    hands.moveTo(QPoint(area.right() + 200, area.bottom() + 200));
    hands.tapKey(test::ShotHands::keySuperR);
    hands.tapKey(test::ShotHands::keySuperR);
    const QString root = project + "/.screenshots";
    QString file;
    ASSERT_TRUE(waitUntil(
        [&] {
            // A session folder counts only once it holds both the picture and session.md, so a
            // folder still being written is not taken.
            for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
                if (QFileInfo::exists(root + "/" + name + "/01.webp") &&
                    QFileInfo::exists(root + "/" + name + "/session.md"))
                    file = root + "/" + name + "/01.webp";
            return !file.isEmpty();
        },
        20000))
        << log().toStdString();
    // A further 300 ms pause after both files appear, before the picture is read.
    waitUntil([] { return false; }, 300);
    const QImage shot = decodeWebP(readAll(file));
    ASSERT_FALSE(shot.isNull());
    shot.save(QStringLiteral("/tmp/pinned-shot-png/%1-saved.png").arg(kind));
    // Exactly the area's size: neither cut short nor widened by the frame.
    ASSERT_EQ(shot.size(), area.size());
    // The terminal's text, as it was, edges included: no frame, no flat
    // colour where the frame's window stood.
    EXPECT_LT(meanDifference(shot, underneath), 4.0);
    // The tolerance is a tenth of the count beneath: with 2000 dark pixels underneath, anything
    // from 1800 to 2200 passes.
    EXPECT_NEAR(darkPixels(shot), darkPixels(underneath), darkPixels(underneath) / 10);
    // Four bands 4 pixels deep along each edge, where the frame or its window would show, each
    // with a looser limit of 8.
    for (const QRect& edge : {QRect(0, 0, area.width(), 4), QRect(0, area.height() - 4, area.width(), 4),
                              QRect(0, 0, 4, area.height()), QRect(area.width() - 4, 0, 4, area.height())})
        EXPECT_LT(meanDifference(shot.copy(edge), underneath.copy(edge)), 8.0)
            << edge.x() << "," << edge.y() << " " << edge.width() << "×" << edge.height();
}

// The test is named after each parameter, so its results read as xterm and chromium.
INSTANTIATE_TEST_SUITE_P(Windows, PinnedShotDesktopTest, ::testing::Values("xterm", "chromium"),
                         [](const auto& info) { return std::string(info.param); });
