// Saving a shot into the session: files and entries, the overview, the
// statistics, the clipboard, the history and the pinned session.
#include "ShotFixture.h"
#include "capture/ImagePipeline.h"
#include "capture/TextRecognizer.h"
#include "session/PasteboardWriter.h"

#include "session/ReadMark.h"
#include "support/LogCapture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

using namespace tolvan;
using namespace tolvan::test;

namespace {

QStringList imageFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.webp")}, QDir::Files, QDir::Name);
}

QImage decoded(const QString& path)
{
    QImageReader reader(path);
    return reader.read();
}

// Reads one line of text from any picture, once the test opens its gate.
class GatedRecognizer final : public TextRecognizer {
public:
    SecretScanner::Reading recognize(const QImage& image, const QStringList&) override
    {
        gate.acquire();
        gate.release();
        OCRLine line;
        line.raw = QStringLiteral("words of the previous shot");
        line.rect = QRectF(image.width() / 8.0, image.height() / 4.0, image.width() * 0.75, image.height() / 6.0);
        line.confidence = 0.95f;
        return QList<OCRLine>{line};
    }
    SecretScanner::Reading readTiles(const QImage& image, const QStringList& languages) override
    {
        return recognize(image, languages);
    }
    void open() { gate.release(); }

private:
    QSemaphore gate;
};

// A picture of the test's own whose last holder is counted going.
QImage counted(QSize size, int seed, std::shared_ptr<std::atomic<int>> alive)
{
    struct Held {
        QImage pixels;
        std::shared_ptr<std::atomic<int>> alive;
    };
    QImage pixels(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7 + seed) % 256, (y * 13 + x * seed) % 256, ((x / 5) ^ (y / 3)) * 31 % 256);
    }
    ++*alive;
    auto* held = new Held{pixels, alive};
    return QImage(
        held->pixels.constBits(), size.width(), size.height(), held->pixels.bytesPerLine(), held->pixels.format(),
        [](void* info) {
            auto* gone = static_cast<Held*>(info);
            --*gone->alive;
            delete gone;
        },
        held);
}

} // namespace

using ShotSaveTest = ShotFixture;

TEST_F(ShotSaveTest, OneAreaOneImageOnTheClipboard)
{
    prefs->setCopyToClipboard(true);
    backend->areas = {area({20, 20, 60, 40}, QStringLiteral(" \n "))}; // a blank note is no note
    LogCapture log;
    shoot(CaptureRequest::region({20, 20, 60, 40}));

    const QString folder = service->sessions().currentDirectory();
    EXPECT_EQ(imageFiles(folder), QStringList{"01.webp"});
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 1);
    const SessionEntry& entry = session.entries[0];
    EXPECT_EQ(entry.index, 1);
    EXPECT_EQ(entry.file, QStringLiteral("01.webp"));
    EXPECT_EQ(entry.area, std::nullopt);
    EXPECT_EQ(entry.note, std::nullopt);
    EXPECT_EQ(entry.kind, std::nullopt);
    EXPECT_EQ(entry.covered, std::nullopt);
    EXPECT_EQ(entry.secretsScanned, std::nullopt);
    EXPECT_EQ(entry.app, QStringLiteral("Editor"));
    EXPECT_EQ(entry.sourceScale, 2.0);
    EXPECT_EQ(QSize(int(entry.pixelWidth), int(entry.pixelHeight)), QSize(120, 80));
    const QImage saved = decoded(folder + "/01.webp");
    EXPECT_EQ(saved.size(), QSize(120, 80));
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(Qt::white)); // the square at 40,40 px is its top-left

    ASSERT_TRUE(service->lastResult());
    EXPECT_EQ(service->lastResult()->url, folder + "/01.webp");
    EXPECT_EQ(service->lastResult()->pixelSize, QSize(120, 80));
    EXPECT_EQ(service->lastResult()->byteCount, QFileInfo(folder + "/01.webp").size());
    EXPECT_EQ(service->lastResult()->tokens, entry.tokens);
    EXPECT_EQ(service->lastShot().size(), 1);

    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->text(), folder + "/01.webp");
    EXPECT_EQ(clip->data("image/png"), PasteboardWriter::pngRendition(contents(folder + "/01.webp")));
    EXPECT_TRUE(log.contains("clipboard: image + path"));
    ASSERT_FALSE(service->shotHistory().isEmpty());
    EXPECT_EQ(service->shotHistory().back().clipboardChange, PasteboardWriter::ownGeneration());
    EXPECT_TRUE(service->shotHistory().back().clipboardChange);
    EXPECT_TRUE(log.contains(QStringLiteral("saved 1 image(s) into %1").arg(session.id) + " · processing took "
                             + log.lines().filter("processing took").value(0).section("processing took ", 1)));
    EXPECT_EQ(log.lines().filter(QRegularExpression("INFO\\] pipeline: claudeCode/claude-full: 120×80 → 120×80 webp "
                                                    "\\d+ KB · \\d+ tokens · note 3 chars · 0 mark\\(s\\)$"))
                  .size(),
              1)
        << log.entries().join('\n').toStdString();
}

TEST_F(ShotSaveTest, TwoAreasOverviewFirst)
{
    prefs->setCopyToClipboard(true);
    SelectedRegion first = area({20, 20, 60, 40}, QStringLiteral("  fix this\n"));
    first.marks = {AreaMark(3, AreaMark::Shape::point()), AreaMark(1, AreaMark::Shape::box({5, 5, 10, 10})),
                   AreaMark(2, AreaMark::Shape::point())};
    first.covers = {QRectF(0, 0, 5, 5)};
    SelectedRegion second = area({100, 60, 80, 80});
    second.textTokens = 40;
    backend->areas = {first, second};
    LogCapture log;
    shoot(CaptureRequest::fullScreen());

    const QString folder = service->sessions().currentDirectory();
    EXPECT_EQ(imageFiles(folder), (QStringList{"01.webp", "02.webp", "03.webp"}));
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 3);
    const SessionEntry& overview = session.entries[0];
    EXPECT_EQ(overview.kind, QStringLiteral("overview"));
    EXPECT_EQ(overview.covers, (QList<qint64>{2, 3}));
    EXPECT_EQ(overview.area, std::nullopt);
    EXPECT_EQ(overview.parts, std::nullopt);
    EXPECT_EQ(overview.overviewPart, std::nullopt);
    EXPECT_FALSE(overview.alongPage);
    EXPECT_EQ(overview.app, std::nullopt);
    EXPECT_EQ(overview.sourceScale, 2.0);
    // The whole 200×150-point screen: never enlarged beyond its points.
    EXPECT_EQ(decoded(folder + "/01.webp").size(), QSize(200, 150));

    const SessionEntry& a = session.entries[1];
    EXPECT_EQ(a.area, 1);
    EXPECT_EQ(a.note, QStringLiteral("fix this"));
    EXPECT_EQ(a.marks, (QList<qint64>{1, 2, 3}));
    ASSERT_TRUE(a.markShapes);
    EXPECT_EQ(a.markShapes->size(), 3);
    EXPECT_EQ(a.markShapes->front().number, 1);
    EXPECT_EQ(a.covered, 1);
    EXPECT_EQ(session.entries[2].area, 2);
    EXPECT_EQ(session.entries[2].covered, std::nullopt);
    EXPECT_EQ(session.entries[2].marks, std::nullopt);

    EXPECT_TRUE(log.contains(QStringLiteral("overview 1/1 200×150 %1 KB · %2 tokens")
                                 .arg(QFileInfo(folder + "/01.webp").size() / 1024)
                                 .arg(overview.tokens)));
    EXPECT_TRUE(log.contains("clipboard: text with 3 path(s) and notes"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(folder + "/03.webp"));
    EXPECT_EQ(service->lastResult()->tokens, overview.tokens + a.tokens + session.entries[2].tokens);

    // 9 s per area, 8 per mark, 12 per cover.
    const StatsStore::Day day = stats->days().value(StatsStore::key(QDateTime::currentDateTime()));
    EXPECT_EQ(day.shots, 1);
    EXPECT_EQ(day.areas, 2);
    EXPECT_EQ(day.secondsSaved, 9.0 * 2 + 8 * 3 + 12 * 1);

    ASSERT_EQ(service->shotHistory().size(), 1);
    EXPECT_EQ(service->shotHistory()[0].directory, folder);
    EXPECT_EQ(service->shotHistory()[0].indices, (QList<qint64>{1, 2, 3}));
}

// The images of a shot are made on worker threads while the main thread
// goes on serving events: an event queued as the save starts is answered
// before the shot's last image is written, and a trigger then only says so.
// The files are the bytes the pipeline makes of each picture on its own.
TEST_F(ShotSaveTest, AFourAreaShotOfA4KScreenSavesWhileEventsAreServed)
{
    QImage screen(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            line[x] = qRgb(x * 255 / screen.width(), y * 255 / screen.height(), ((x / 37) ^ (y / 23)) * 40 % 256);
    }
    backend->frozen = screen;
    backend->screen = QSizeF(1920, 1080);
    SelectedRegion marked = area({0, 0, 1920, 1080}, QStringLiteral("all of it"));
    marked.marks = {AreaMark(1, AreaMark::Shape::box({100, 100, 400, 300}))};
    backend->areas = {marked, area({2, 2, 1918, 1078}), area({4, 4, 1916, 1076}), area({960, 0, 960, 1080})};

    int written = 0;
    std::optional<int> writtenWhenAnswered;
    bool capturingWhenAnswered = false;
    std::optional<QStringList> logWhenAnswered;
    LogCapture log;
    QObject::connect(&service->sessions(), &SessionStore::currentChanged, service.get(), [&] {
        // The first change is the session chosen for the shot, as its save
        // begins.
        if (written++ > 0)
            return;
        QMetaObject::invokeMethod(
            service.get(),
            [&] {
                writtenWhenAnswered = written;
                capturingWhenAnswered = service->isCapturing();
                const QStringList before = log.entries();
                service->capture(CaptureRequest::interactive());
                logWhenAnswered = log.entries().mid(before.size());
            },
            Qt::QueuedConnection);
    });
    service->capture(CaptureRequest::fullScreen());
    ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }, 60000));

    ASSERT_TRUE(writtenWhenAnswered);
    EXPECT_TRUE(capturingWhenAnswered);
    EXPECT_LT(*writtenWhenAnswered, 1 + 5); // the session chosen, then five images
    EXPECT_EQ(logWhenAnswered, QStringList{"INFO capture: trigger during capture → cancelling selection"});
    EXPECT_EQ(backend->calls, 1);

    const QString folder = service->sessions().currentDirectory();
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 5);
    EXPECT_EQ(session.entries[0].kind, QStringLiteral("overview"));
    const ImageBudget budget = ImageBudget::of(*prefs);
    const ImagePipeline pipeline;
    const std::optional<Captured> shot = *backend->make(backend->areas);
    ASSERT_TRUE(shot);
    for (int i = 0; i < 4; ++i) {
        const SessionEntry& entry = session.entries[i + 1];
        EXPECT_EQ(entry.area, i + 1);
        const auto expected = pipeline.process(ScreenshotService::marked(shot->regions[i], budget), budget);
        ASSERT_TRUE(expected);
        EXPECT_EQ(contents(folder + "/" + entry.file), expected->data) << entry.file.toStdString();
    }
    // In the order of the shot: the overview, then each area.
    const QStringList lines = log.entries().filter(QRegularExpression("^INFO (pipeline: |output: saved )"));
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith("INFO pipeline: overview 1/1 "));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral("INFO pipeline: claudeCode/claude-full: %1×%2 → ")
                                                .arg(shot->regions[i].image.width())
                                                .arg(shot->regions[i].image.height())))
            << lines[i + 1].toStdString();
    EXPECT_TRUE(lines[5].startsWith("INFO output: saved 5 image(s) into ")) << lines[5].toStdString();
}

// The files are what the user waits for from Return on: the threads that
// make them run at the program's usual niceness, not below every other
// program on a busy machine.
TEST_F(ShotSaveTest, TheSaveEncodesAtTheUsualNiceness)
{
    const auto niceness = [](const QString& stat) -> std::optional<int> {
        QFile file(stat);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // After the command's closing parenthesis: state is field 3, nice 19.
        const QByteArray text = file.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 16 ? std::optional<int>(fields[16].toInt()) : std::nullopt;
    };
    const std::optional<int> usual = niceness(QStringLiteral("/proc/self/stat"));
    ASSERT_TRUE(usual);
    backend->areas = {area({20, 20, 60, 40})};
    shoot(CaptureRequest::region({20, 20, 60, 40}));
    ASSERT_EQ(lastSession().entries.size(), 1);
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::optional<int> nice = niceness(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        EXPECT_EQ(nice.value_or(*usual), *usual) << "thread " << task.toStdString();
    }
}

// An area that cannot be prepared fails the shot whole, though images made
// before and after it were ready first.
TEST_F(ShotSaveTest, AnAreaThatCannotBeEncodedFailsTheWholeShot)
{
    Captured capture = **backend->make({area({0, 0, 40, 40}), area({50, 50, 40, 40}), area({100, 0, 40, 40})});
    capture.regions[1].image = QImage(); // no picture to scale
    LogCapture log;
    const std::expected<void, ScreenshotService::Failure> saved = saveNow(capture, false);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().logText, QStringLiteral("decodeFailed"));
    // The overview and the first area were written and are taken back.
    EXPECT_EQ(log.lines().filter("image(s) of an unfinished shot taken back").size(), 1)
        << log.entries().join('\n').toStdString();
    EXPECT_EQ(log.lines().filter("saved ").size(), 0);
    EXPECT_TRUE(service->shotHistory().isEmpty());
    EXPECT_TRUE(service->lastShot().isEmpty());
    EXPECT_FALSE(service->lastResult());
    const StatsStore::Day day = stats->days().value(StatsStore::key(QDateTime::currentDateTime()));
    EXPECT_EQ(day.shots.value_or(0), 0);
}

TEST_F(ShotSaveTest, ChatAgentCopiesThePictureAndSavesNoTokens)
{
    prefs->setAgentRaw(QStringLiteral("chat"));
    prefs->setCopyToClipboard(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    backend->areas = {area({0, 0, 50, 50})};
    LogCapture log;
    shoot(CaptureRequest::fullScreen());
    EXPECT_TRUE(log.contains("clipboard: chat picture (textOnImage) 248×405 · 135 tokens · 1 area(s)"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
    EXPECT_TRUE(service->shotHistory().back().clipboardChange);
    const StatsStore::Day day = stats->days().value(StatsStore::key(QDateTime::currentDateTime()));
    EXPECT_EQ(day.tokensSaved.value_or(0), 0);
    EXPECT_EQ(day.secondsSaved, 9.0);
}

TEST_F(ShotSaveTest, ReviewEntriesAreScannedFlagsAndLoseTitles)
{
    prefs->setModeRaw(QStringLiteral("review"));
    backend->areas = {area({0, 0, 50, 50}), area({60, 60, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 3);
    for (const SessionEntry& entry : session.entries)
        EXPECT_EQ(entry.secretsScanned, false);
    EXPECT_EQ(session.entries[1].app, QStringLiteral("Editor"));
    EXPECT_EQ(session.entries[1].windowTitle, std::nullopt); // not a browser
}

TEST_F(ShotSaveTest, ShotsContinueTheSessionAndKeepTwentyRecords)
{
    backend->areas = {area({0, 0, 40, 40})};
    for (int i = 0; i < 21; ++i)
        shoot(CaptureRequest::fullScreen());
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 21);
    EXPECT_EQ(session.entries.back().file, QStringLiteral("21.webp"));
    ASSERT_EQ(service->shotHistory().size(), ScreenshotService::historyLimit);
    EXPECT_EQ(service->shotHistory().front().indices, QList<qint64>{2});
    EXPECT_EQ(service->shotHistory().back().indices, QList<qint64>{21});
}

TEST_F(ShotSaveTest, ReadMarkMidShotDoesNotSplitTheShot)
{
    backend->areas = {area({0, 0, 40, 40})};
    shoot(CaptureRequest::fullScreen());
    SessionStore& sessions = service->sessions();
    const QString folder = sessions.currentDirectory();

    // The agent reads the session between the overview and the first area
    // of the next shot: the shot's images still go together, into the
    // session it began in.
    QObject::connect(&sessions, &SessionStore::currentChanged, service.get(), [&] {
        if (sessions.current() && sessions.current()->entries.size() == 2)
            writeFile(folder + "/.read", {});
    });
    Captured capture = **backend->make({area({0, 0, 40, 40}), area({50, 50, 40, 40})});
    ASSERT_TRUE(saveNow(capture, false));
    EXPECT_EQ(sessions.currentDirectory(), folder);
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 4);
    EXPECT_EQ(session.entries[1].covers, (QList<qint64>{3, 4}));
    ASSERT_TRUE(QFileInfo::exists(folder + "/.read"));

    // The read session is not continued by the shot after it.
    ASSERT_TRUE(saveNow(capture, false));
    EXPECT_NE(sessions.currentDirectory(), folder);
    EXPECT_EQ(lastSession().entries.size(), 3);
}

TEST_F(ShotSaveTest, AShotThatFailsPartWayIsTakenBackWhole)
{
    backend->areas = {area({0, 0, 40, 40}), area({50, 50, 40, 40})};
    shoot(CaptureRequest::fullScreen());
    const QString folder = service->sessions().currentDirectory();
    const Session before = lastSession();
    ASSERT_EQ(service->shotHistory().size(), 1);

    // A folder appears in the place of the second image of the next shot:
    // the overview (04) is written, the first area (05) cannot be.
    const QMetaObject::Connection blocking =
        QObject::connect(&service->sessions(), &SessionStore::currentChanged, service.get(), [&] {
            if (service->sessions().current() && service->sessions().current()->entries.size() == 4)
                QDir().mkpath(folder + "/05.webp/inside");
        });
    LogCapture log;
    shoot(CaptureRequest::fullScreen());
    QObject::disconnect(blocking);
    EXPECT_EQ(log.lines().filter("failed: imageNotWritten").size(), 1) << log.entries().join('\n').toStdString();
    EXPECT_TRUE(service->lastError());
    // Nothing of it stays: not its entries, not its overview's picture.
    EXPECT_EQ(Session::load(folder), before);
    EXPECT_EQ(imageFiles(folder), (QStringList{"01.webp", "02.webp", "03.webp"}));
    EXPECT_EQ(service->shotHistory().size(), 1);
    EXPECT_EQ(service->lastShot().size(), 3);

    // The next shot takes the numbers the failed one gave back, and its
    // overview frames its own areas.
    QDir(folder + "/05.webp").removeRecursively();
    shoot(CaptureRequest::fullScreen());
    EXPECT_EQ(service->shotHistory().size(), 2);
    EXPECT_EQ(service->shotHistory().back().indices, (QList<qint64>{4, 5, 6}));
    const Session after = lastSession();
    ASSERT_EQ(after.entries.size(), 6);
    EXPECT_EQ(after.entries[3].covers, (QList<qint64>{5, 6}));
}

TEST_F(ShotSaveTest, EveryEntryOfAReviewShotFollowsTheTitleRule)
{
    prefs->setModeRaw(QStringLiteral("review"));
    const QString home = QDir::homePath();
    const struct {
        bool keepTitles;
        std::optional<QString> stored;
    } cases[] = {
        {false, std::nullopt},
        {true, QStringLiteral("secret.txt — ~/notes")},
    };
    for (const auto& row : cases) {
        prefs->setReviewSendWindowTitles(row.keepTitles);
        Captured capture = **backend->make({area({0, 0, 40, 40}), area({50, 50, 40, 40})});
        for (Captured::Region& region : capture.regions)
            region.context->windowTitle = QStringLiteral("secret.txt — ") + home + QStringLiteral("/notes");
        // Along a page the overviews carry the window's context as well.
        ASSERT_TRUE(saveNow(capture, true));
        const QList<SessionStore::Saved>& shot = service->lastShot();
        ASSERT_EQ(shot.size(), 3);
        EXPECT_TRUE(shot[0].entry.isOverview());
        for (const SessionStore::Saved& one : shot) {
            EXPECT_EQ(one.entry.windowTitle, row.stored) << one.entry.index;
            EXPECT_EQ(one.entry.app, QStringLiteral("Editor"));
        }
    }
}

TEST_F(ShotSaveTest, LinksInTheSessionLeadNowhere)
{
    backend->areas = {area({0, 0, 40, 40})};
    shoot(CaptureRequest::fullScreen());
    const QString folder = service->sessions().currentDirectory();
    const QString outside = temp.path() + "/precious.txt";
    writeFile(outside, "keep me");
    ASSERT_TRUE(QFile::link(outside, folder + "/02.webp"));

    shoot(CaptureRequest::fullScreen());
    EXPECT_EQ(contents(outside), QByteArray("keep me"));
}

// The text read from the previous shot's image is written while the next
// shot is being saved, between its overview and its first area. The shot's
// images keep their numbers: five files, each holding its own picture, and
// a record naming each once.
TEST_F(ShotSaveTest, TextOfThePreviousShotLandingMidSaveTakesNoNumberOfTheShot)
{
    auto recognizer = std::make_shared<GatedRecognizer>();
    service->setTextRecognizer(recognizer);
    const auto opened = qScopeGuard([&] { recognizer->open(); });
    backend->areas = {area({0, 0, 40, 40})};
    shoot(CaptureRequest::fullScreen()); // 01.webp; its text waits at the gate
    SessionStore& sessions = service->sessions();
    const QString folder = sessions.currentDirectory();
    const QByteArray previous = contents(folder + "/01.webp");
    ASSERT_FALSE(previous.isEmpty());

    bool landed = false;
    QObject::connect(&sessions, &SessionStore::currentChanged, service.get(), [&] {
        if (landed || !sessions.current() || sessions.current()->entries.size() != 2)
            return;
        // The overview is in. The text is read now, and its answer queued on
        // the main thread before the save's next step.
        landed = true;
        recognizer->open();
        QThreadPool::globalInstance()->waitForDone();
    });
    const Captured capture = **backend->make({area({0, 0, 40, 40}), area({50, 50, 40, 40}), area({100, 20, 60, 30})});
    ASSERT_TRUE(saveNow(capture, false));
    ASSERT_TRUE(landed);
    ASSERT_TRUE(waitUntil([&] { return service->textReads() == 0; }));

    EXPECT_EQ(imageFiles(folder), (QStringList{"01.webp", "02.webp", "03.webp", "04.webp", "05.webp"}));
    const Session session = lastSession();
    QList<qint64> indices;
    QStringList files;
    for (const SessionEntry& entry : session.entries) {
        indices.append(entry.index);
        files.append(entry.file);
    }
    EXPECT_EQ(indices, (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(files, (QStringList{"01.webp", "02.webp", "03.webp", "04.webp", "05.webp"}));
    ASSERT_EQ(session.entries.size(), 5);
    EXPECT_EQ(session.entries[0].text, QStringLiteral("words of the previous shot"));
    EXPECT_EQ(contents(folder + "/01.webp"), previous);
    EXPECT_TRUE(session.entries[1].isOverview());
    EXPECT_EQ(session.entries[1].covers, (QList<qint64>{3, 4, 5}));
    EXPECT_EQ(decoded(folder + "/02.webp").size(), QSize(200, 150));
    const ImageBudget budget = ImageBudget::of(*prefs);
    const ImagePipeline pipeline;
    for (int i = 0; i < 3; ++i) {
        const SessionEntry& entry = session.entries[i + 2];
        EXPECT_EQ(entry.area, i + 1);
        const auto expected = pipeline.process(ScreenshotService::marked(capture.regions[i], budget), budget);
        ASSERT_TRUE(expected);
        EXPECT_EQ(contents(folder + "/" + entry.file), expected->data) << entry.file.toStdString();
    }
    EXPECT_EQ(service->shotHistory().back().indices, (QList<qint64>{2, 3, 4, 5}));
}

// Once an image of a shot fails, the images still waiting for a worker are
// not made, and what they would have been made of is let go at once: the
// workers may reach them much later, and the areas hold the frozen screen.
TEST_F(ShotSaveTest, AFailedShotLetsGoOfTheImagesStillWaitingForAWorker)
{
    const int workers = std::max(QThread::idealThreadCount(), 1);
    const int waiting = 4 * workers + 4;
    auto alive = std::make_shared<std::atomic<int>>(0);
    std::optional<int> aliveWhenAnswered;
    {
        Captured capture = **backend->make({area({0, 0, 40, 40})});
        capture.regions[0].image = QImage(); // fails at once, right after the overview
        for (int i = 0; i < waiting; ++i) {
            Captured::Region region = capture.regions[0];
            region.image = counted(QSize(800, 600), i, alive);
            capture.regions.append(region);
        }
        QFuture<std::expected<void, ScreenshotService::Failure>> answer =
            service->save(capture, std::chrono::steady_clock::now(), false);
        answer.then(service.get(), [&, alive](const std::expected<void, ScreenshotService::Failure>& saved) {
            EXPECT_FALSE(saved);
            aliveWhenAnswered = alive->load();
        });
    }
    ASSERT_TRUE(waitUntil([&] { return aliveWhenAnswered.has_value(); }, 60000));
    // Only the pictures the workers are busy with are still held.
    EXPECT_LE(*aliveWhenAnswered, workers);
    EXPECT_TRUE(waitUntil([&] { return alive->load() == 0; }, 60000));
}
