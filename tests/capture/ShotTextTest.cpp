#include "ShotFixture.h"
#include "capture/PlatformTextRecognizer.h"
#include "capture/ShotText.h"
#include "core/Clock.h"
#include "platform/Trash.h"
#include "platform/Platform.h"
#include "platform/TesseractTextReader.h"
#include "support/ScopedEnv.h"
#include "platform/DevToolsDouble.h"
#include "support/LogCapture.h"
#include "session/ContextProbe.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>

namespace tolvan {
namespace {

using test::area;
using test::LogCapture;

class ShotTextTest : public test::ShotFixture {};

// 800×400 pixels of a 400×200-point screen: text on the left half only.
QImage textScreen()
{
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    p.drawText(QPointF(20, 60), QStringLiteral("export HOST=build.example.org"));
    p.drawText(QPointF(20, 90), QStringLiteral("DB_PASSWORD=Tr0ub4dor-and-3"));
    p.drawText(QPointF(20, 120), QStringLiteral("echo ready now"));
    return image;
}

TEST_F(ShotTextTest, SavedAreasGetTheirTextWithHiddenPartsMasked)
{
    backend->frozen = textScreen();
    backend->screen = QSizeF(400, 200);
    service->setTextRecognizer(std::make_shared<PlatformTextRecognizer>(Platform::shared().textReader()));
    // One area over the text, one over the empty right half.
    SelectedRegion words = area({0, 0, 200, 100});
    // The password's value: pixels 135..280 × 76..95, in points of the area.
    words.covers = {QRectF(66, 36, 76, 13)};
    backend->areas = {words, area({250, 0, 150, 100})};
    LogCapture log;
    shoot(CaptureRequest::fullScreen());
    ASSERT_TRUE(test::waitUntil([&] { return service->textReads() == 0 && !log.lines().filter("text: ").isEmpty(); }, 20000))
        << log.lines().join(u'\n').toStdString();

    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 3); // the overview, then the two areas
    EXPECT_FALSE(session.entries[0].text); // overviews are not read
    ASSERT_TRUE(session.entries[1].text);
    const QString& text = *session.entries[1].text;
    EXPECT_TRUE(text.startsWith("export HOST=build.example.org\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[hidden]")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\necho ready now")) << text.toStdString();
    EXPECT_FALSE(text.contains("Tr0ub")) << text.toStdString();
    EXPECT_FALSE(session.entries[2].text);
    EXPECT_EQ(log.lines().filter(QRegularExpression("text: 1 of 2 image\\(s\\) have it · \\d+ chars · \\d+ ms")).size(), 1)
        << log.lines().join('\n').toStdString();

    // The preference off: nothing is read.
    prefs->setTextFromImage(false);
    shoot(CaptureRequest::fullScreen());
    QCoreApplication::processEvents();
    EXPECT_EQ(service->textReads(), 0);
}

// A recognizer that cannot read leaves the pictures without text, and the
// log says they were not read and why, beside the usual count.
TEST_F(ShotTextTest, PicturesThatCouldNotBeReadAreLoggedAsNotRead)
{
    QTemporaryDir noLanguageData;
    test::ScopedEnv env("TESSDATA_PREFIX", noLanguageData.path().toUtf8());
    TesseractTextReader reader(1);
    backend->frozen = textScreen();
    backend->screen = QSizeF(400, 200);
    service->setTextRecognizer(std::make_shared<PlatformTextRecognizer>(reader));
    backend->areas = {area({0, 0, 200, 100}), area({250, 0, 150, 100})};
    LogCapture log;
    shoot(CaptureRequest::fullScreen());
    ASSERT_TRUE(test::waitUntil([&] { return service->textReads() == 0 && !log.lines().filter("text: ").isEmpty(); }, 20000))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.entries().filter("ERROR pipeline: text: 2 of 2 image(s) not read (text recognition unavailable)").size(),
              1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.lines().filter(QRegularExpression("text: 0 of 2 image\\(s\\) have it · 0 chars · \\d+ ms")).size(), 1);
    const Session session = lastSession();
    for (const SessionEntry& entry : session.entries)
        EXPECT_FALSE(entry.text);
}

// Areas taken from browser windows showing a Figma design get the design's
// link; the browser is asked once per process and window title.
TEST_F(ShotTextTest, DesignLinksFromTheBrowsersFrontTab)
{
    const QString design = "Checkout flow – Figma";
    const QString board = "Team board – Figma";
    test::Endpoint first(test::http(
        200, test::pages({{"page", design, "https://figma.com/design/AbC123xYz456QrS789tUv0/Checkout-flow?node-id=1-2&t=x"}})));
    test::Endpoint second(test::http(200, test::pages({{"page", board, "https://www.figma.com/community/file/1"}})));
    test::FakeBrowser chromium({QString("--remote-debugging-port=%1").arg(first.port())});
    test::FakeBrowser chrome({QString("--remote-debugging-port=%1").arg(second.port())});
    prefs->setTextFromImage(false);

    // Four areas: three of one design window, one of a board whose tab is
    // not a design (the link kind "community" is none).
    backend->areas = {area({0, 0, 40, 40}), area({50, 0, 40, 40}), area({100, 0, 40, 40}), area({0, 50, 40, 40})};
    std::optional<Captured> captured = *backend->make(backend->areas);
    ASSERT_TRUE(captured);
    for (qsizetype i = 0; i < captured->regions.size(); ++i) {
        const bool onBoard = i == 3;
        captured->regions[i].context = CaptureContext{"Chromium", (onBoard ? board : design) + " - Chromium", 2,
                                                      onBoard ? "google-chrome" : "chromium",
                                                      onBoard ? chrome.pid() : chromium.pid()};
    }
    // The browsers are known by the desktop's applications, as the program
    // hands them in.
    ContextProbe::useDesktop(Platform::shared().windowList(), Platform::shared().desktopApps());
    LogCapture log;
    ASSERT_TRUE(saveNow(*captured, false));
    // One reading for the shot, which may have ended already.
    EXPECT_LE(service->textReads(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return service->textReads() == 0; }, 10000));

    EXPECT_EQ(first.requestLines.size(), 1);
    EXPECT_EQ(second.requestLines.size(), 1);
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 5); // the overview, then the four areas
    EXPECT_FALSE(session.entries[0].figma);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(session.entries[i].figma, "https://www.figma.com/design/AbC123xYz456QrS789tUv0/Checkout-flow?node-id=1-2") << i;
    EXPECT_FALSE(session.entries[4].figma);
    EXPECT_EQ(log.lines().filter("figma: ").size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.lines().filter("figma: the tab is not a figma.com design").size(), 1);

    // No area from such a window: no batch at all.
    captured->regions.resize(1);
    captured->regions[0].context = CaptureContext{"Editor", "main.cpp", 2, "code", 4242};
    ASSERT_TRUE(saveNow(*captured, false));
    EXPECT_EQ(service->textReads(), 0);
}

// The reading on its own, into an entry written here: nothing is read
// without a recognizer, and the count of readings returns to none once the
// text is in the entry.
TEST(ShotTextAlone, TheTextLandsInTheEntryAndTheReadingsAreCounted)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    Preferences prefs(temp.path() + "/settings.ini");
    prefs.setSaveDirectoryPath(temp.path() + "/shots");
    const Trash trash{};
    SessionStore sessions(prefs, Clock::system(), trash);
    const QImage picture = textScreen().copy(0, 0, 400, 200);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const std::expected<SessionStore::Saved, SessionStore::Error> saved =
        sessions.addImage(png, QStringLiteral("png"), SessionEntry{});
    ASSERT_TRUE(saved);
    const QList<ShotText::TextJob> jobs{{picture, {}, saved->entry.index, saved->directory}};

    ShotText text(sessions);
    QList<int> counts;
    QObject::connect(&text, &ShotText::readsChanged, [&] { counts.append(text.reads()); });
    text.readText(jobs);
    EXPECT_TRUE(counts.isEmpty());

    text.setRecognizer(std::make_shared<PlatformTextRecognizer>(Platform::shared().textReader()));
    text.readText(jobs);
    ASSERT_TRUE(test::waitUntil([&] { return text.reads() == 0; }, 20000));
    EXPECT_EQ(counts, (QList<int>{1, 0}));
    const std::optional<Session> session = Session::load(saved->directory);
    ASSERT_TRUE(session && session->entries.size() == 1);
    ASSERT_TRUE(session->entries[0].text);
    EXPECT_TRUE(session->entries[0].text->startsWith("export HOST=build.example.org"))
        << session->entries[0].text->toStdString();
}

} // namespace
} // namespace tolvan
