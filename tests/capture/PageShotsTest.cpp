// Saving a page: the cut into overlapping parts, the overview and the parts
// as session entries read back from session.json, the statistics, the
// clipboard, the history and a failure part-way.
#include "ShotFixture.h"

#include "session/PasteboardWriter.h"
#include "support/LogCapture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>

using namespace tolvan;
using namespace tolvan::test;

namespace {

using Slice = ScreenshotService::Slice;

ImageBudget budgetOf(const QString& preset)
{
    return ImageBudget{Agent::claudeCode, *Preset::builtIn(preset)};
}

// A page whose every row can be told apart: a colour from its row number.
QImage pageOf(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::fill_n(reinterpret_cast<quint32*>(page.scanLine(y)), width,
                    0xFF000000u | quint32((y * 37) % 256) << 16 | quint32((y / 7) % 256) << 8 | quint32(y % 251));
    return page;
}

SecretFinding secretAt(int top)
{
    SecretFinding finding;
    finding.rect = QRectF(100, top, 300, 20);
    finding.kind = SecretFinding::Kind::apiKey;
    finding.label = SecretFinding::toString(finding.kind);
    return finding;
}

CaptureContext browserContext()
{
    return CaptureContext{QStringLiteral("Chromium"), QStringLiteral("Docs – Chromium"), 2.0, {}, {}};
}

class PageSaveTest : public ShotFixture {
protected:
    void SetUp() override
    {
        ShotFixture::SetUp();
        prefs->setTextFromImage(false);
        service->setShotCounter([this](qint64 areas, qint64 tokensSaved, double seconds, qint64 secrets) {
            counted.append({areas, tokensSaved, seconds, secrets});
        });
    }
    void usePreset(const QString& id) { prefs->setPresetID(id); }

    struct Count {
        qint64 areas;
        qint64 tokensSaved;
        double seconds;
        qint64 secrets;
    };
    QList<Count> counted;
};

TEST(PageSlicesTest, DocumentPagesAreCutIntoOverlappingSlices)
{
    struct Case {
        int width, height;
        QList<Slice> slices;
    };
    QList<Slice> sixty;
    for (int top = 0; top < 912; top += 152)
        sixty.append({top, top + 200});
    sixty.append({912, 1000});
    const Case cases[] = {
        {1000, 5000, {{0, 2000}, {1952, 3952}, {3904, 5000}}},
        {1000, 4100, {{0, 2000}, {1952, 4100}}}, // a sliver of 196 rows joins the slice before
        {60, 150, {{0, 150}}},
        {60, 1000, sixty},
        {1000, 2000, {{0, 2000}}},
        {1, 1, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "×" << c.height);
        EXPECT_EQ(ScreenshotService::pageSlices(c.width, c.height, budgetOf("document")), c.slices);
    }
}

TEST(PageSlicesTest, ResizedPresetsKeepNearlyTheWidth)
{
    for (const QString& preset : {QStringLiteral("claude-full"), QStringLiteral("claude-economy")}) {
        const ImageBudget budget = budgetOf(preset);
        for (const QSize size : {QSize(1280, 8048), QSize(2560, 30000), QSize(800, 900), QSize(3, 5000)}) {
            SCOPED_TRACE(testing::Message() << preset.toStdString() << " " << size.width() << "×" << size.height());
            const QList<Slice> slices = ScreenshotService::pageSlices(size.width(), size.height(), budget);
            ASSERT_FALSE(slices.isEmpty());
            EXPECT_EQ(slices.front().top, 0);
            EXPECT_EQ(slices.back().bottom, size.height());
            const int rows = slices.front().bottom - slices.front().top;
            for (qsizetype i = 1; i < slices.size(); ++i) {
                EXPECT_EQ(slices[i].top, slices[i - 1].bottom - 48);
                EXPECT_LE(slices[i].bottom - slices[i].top, rows + rows / 4);
            }
            const double shortWidth = budget.fittedSize(QSizeF(size.width(), std::max(1, size.width() / 4))).width();
            if (rows > 200) {
                EXPECT_GE(budget.fittedSize(QSizeF(size.width(), rows)).width(), 0.98 * shortWidth);
            }
        }
    }
}

TEST_F(PageSaveTest, APageOfThreePartsWithItsOverview)
{
    usePreset("document");
    prefs->setCopyToClipboard(true);
    // One secret inside part 2 only, one in the overlap of parts 2 and 3.
    const QList<SecretFinding> hidden{secretAt(2100), secretAt(3920)};
    LogCapture log;
    const QImage page = pageOf(1000, 5000);
    const std::expected<int, ScreenshotService::Failure> parts =
        service->savePage(page, hidden, browserContext(), 2.0, 7, 30);
    ASSERT_TRUE(parts) << parts.error().logText.toStdString();
    EXPECT_EQ(*parts, 3);

    const QString folder = service->sessions().currentDirectory();
    EXPECT_EQ(QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name),
              (QStringList{"01.png", "02.png", "03.png", "04.png"}));
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 4);
    const SessionEntry& overview = session.entries[0];
    EXPECT_EQ(overview.kind, QStringLiteral("overview"));
    EXPECT_EQ(overview.covers, (QList<qint64>{2, 3, 4}));
    EXPECT_EQ(overview.area, std::nullopt);
    EXPECT_EQ(overview.parts, std::nullopt);
    EXPECT_TRUE(overview.page);
    EXPECT_EQ(overview.hidden, (QStringList{"API key", "API key"}));
    EXPECT_EQ(std::max(overview.pixelWidth, overview.pixelHeight), 1568);
    EXPECT_EQ(overview.app, QStringLiteral("Chromium"));
    EXPECT_EQ(overview.secretsScanned, std::nullopt);

    const QList<std::optional<QStringList>> partHidden{std::nullopt, QStringList{"API key", "API key"},
                                                       QStringList{"API key"}};
    const QList<Slice> slices{{0, 2000}, {1952, 3952}, {3904, 5000}};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const SessionEntry& part = session.entries[k];
        EXPECT_EQ(part.index, k + 1);
        EXPECT_EQ(part.file, QStringLiteral("%1.png").arg(k + 1, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(part.area, k);
        EXPECT_EQ(part.parts, 3);
        EXPECT_TRUE(part.page);
        EXPECT_EQ(part.kind, std::nullopt);
        EXPECT_EQ(part.windowTitle, QStringLiteral("Docs – Chromium"));
        EXPECT_EQ(part.sourceScale, 2.0);
        EXPECT_EQ(part.hidden, partHidden[k - 1]);
        const Slice& s = slices[k - 1];
        EXPECT_EQ(QSize(int(part.pixelWidth), int(part.pixelHeight)), QSize(1000, s.bottom - s.top));
        // The part is the page's rows, pixel for pixel.
        const QImage read = QImageReader(folder + "/" + part.file).read();
        ASSERT_EQ(read.size(), QSize(1000, s.bottom - s.top));
        for (int y : {0, (s.bottom - s.top) / 2, s.bottom - s.top - 1})
            EXPECT_EQ(read.pixel(500, y), page.pixel(500, s.top + y)) << "row " << y;
    }

    qint64 tokens = 0;
    for (const SessionEntry& entry : session.entries)
        tokens += entry.tokens;
    ASSERT_TRUE(service->lastResult());
    EXPECT_EQ(service->lastResult()->tokens, tokens);
    EXPECT_EQ(service->lastResult()->url, folder + "/04.png");
    EXPECT_EQ(service->lastResult()->pixelSize, QSize(1000, 1096));
    EXPECT_EQ(service->lastShot().size(), 4);
    ASSERT_EQ(service->shotHistory().size(), 1);
    EXPECT_EQ(service->shotHistory().back().indices, (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(service->shotHistory().back().clipboardChange, PasteboardWriter::ownGeneration());

    // Several images: the summary of their paths goes to the clipboard.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->text().contains(folder + "/01.png"));
    EXPECT_TRUE(clip->text().contains(folder + "/04.png"));

    // 7 frames: c = 85, less 30 s taken, plus 13 for each of 2 secrets.
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted[0].areas, 0);
    EXPECT_EQ(counted[0].tokensSaved, 0);
    EXPECT_EQ(counted[0].seconds, 55 + 26);
    EXPECT_EQ(counted[0].secrets, 0);
    EXPECT_EQ(log.lines()
                  .filter(QRegularExpression(QStringLiteral("INFO\\] output: page saved: 1000×5000 px → 3 part\\(s\\) "
                                                            "\\+ 1 overview into %1 · \\d+ ms$")
                                                 .arg(QRegularExpression::escape(session.id))))
                  .size(),
              1)
        << log.entries().join('\n').toStdString();
}

TEST_F(PageSaveTest, AShortPageIsOnePartWithoutOverviewOnTheClipboardAsAnImage)
{
    usePreset("document");
    prefs->setCopyToClipboard(true);
    const std::expected<int, ScreenshotService::Failure> parts =
        service->savePage(pageOf(60, 150), {}, browserContext(), 1.0, 1, -1);
    ASSERT_TRUE(parts);
    EXPECT_EQ(*parts, 1);
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 1);
    EXPECT_EQ(session.entries[0].parts, 1);
    EXPECT_EQ(session.entries[0].area, std::nullopt);
    EXPECT_EQ(session.entries[0].kind, std::nullopt);
    EXPECT_TRUE(session.entries[0].page);
    const QString file = service->sessions().currentDirectory() + "/01.png";
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->text(), file);
    EXPECT_TRUE(clip->hasFormat("image/png"));
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted[0].seconds, 25); // the whole reckoning when the duration is unknown
}

TEST_F(PageSaveTest, RealWebPPartsUnderTheDefaultBudget)
{
    prefs->setModeRaw(QStringLiteral("review"));
    const QImage page = pageOf(1280, 4000);
    const QList<Slice> slices = ScreenshotService::pageSlices(1280, 4000, ImageBudget::of(*prefs));
    ASSERT_GE(slices.size(), 2);
    const std::expected<int, ScreenshotService::Failure> parts =
        service->savePage(page, {}, browserContext(), 2.0, 3, 20);
    ASSERT_TRUE(parts);
    EXPECT_EQ(*parts, slices.size());
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), slices.size() + 1);
    for (const SessionEntry& entry : session.entries) {
        SCOPED_TRACE(entry.file.toStdString());
        EXPECT_TRUE(entry.file.endsWith(".webp"));
        const QImage read = QImageReader(service->sessions().currentDirectory() + "/" + entry.file).read();
        EXPECT_EQ(read.size(), QSize(int(entry.pixelWidth), int(entry.pixelHeight)));
        // Review mode: every entry says whether secrets were hidden.
        EXPECT_EQ(entry.secretsScanned, prefs->hidesSecrets());
        EXPECT_EQ(entry.hidden, std::nullopt);
    }
    EXPECT_EQ(counted.value(0).seconds, 25); // 3 frames: 45 − 20
}

TEST_F(PageSaveTest, SecondsSavedByFramesTimeAndSecrets)
{
    usePreset("document");
    struct Case {
        int screens;
        double took;
        int secrets;
        double seconds;
    };
    const Case cases[] = {{3, 50, 1, 13}, {3, 20, 0, 25}, {3, -1, 0, 45}, {0, 0, 0, 25}};
    for (const Case& c : cases) {
        counted.clear();
        QList<SecretFinding> hidden;
        for (int i = 0; i < c.secrets; ++i)
            hidden.append(secretAt(10));
        ASSERT_TRUE(service->savePage(pageOf(60, 150), hidden, browserContext(), 1.0, c.screens, c.took));
        ASSERT_EQ(counted.size(), 1);
        EXPECT_EQ(counted[0].seconds, c.seconds) << c.screens << " frames, " << c.took << " s";
    }
}

TEST_F(PageSaveTest, TheHistoryKeepsTwentyPages)
{
    usePreset("document");
    for (int i = 0; i < 21; ++i)
        ASSERT_TRUE(service->savePage(pageOf(60, 150), {}, browserContext(), 1.0, 1, 0));
    ASSERT_EQ(service->shotHistory().size(), 20);
    EXPECT_EQ(service->shotHistory().front().indices, QList<qint64>{2});
    EXPECT_EQ(service->shotHistory().back().indices, QList<qint64>{21});
}

TEST_F(PageSaveTest, AFailurePartWayLeavesEarlierImagesAndTakesThePageBack)
{
    usePreset("document");
    ASSERT_TRUE(service->savePage(pageOf(60, 150), {}, browserContext(), 1.0, 1, 0));
    const QString folder = service->sessions().currentDirectory();
    const Session before = lastSession();
    // A folder appears where the page's second part goes: the overview (02)
    // and the first part (03) are written, the second (04) cannot be.
    QObject::connect(&service->sessions(), &SessionStore::currentChanged, service.get(), [&] {
        if (service->sessions().current() && service->sessions().current()->entries.size() == 3)
            QDir().mkpath(folder + "/04.png/inside");
    });
    counted.clear();
    const std::expected<int, ScreenshotService::Failure> failed =
        service->savePage(pageOf(1000, 5000), {}, browserContext(), 1.0, 3, 0);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().logText.contains("imageNotWritten")) << failed.error().logText.toStdString();
    EXPECT_EQ(Session::load(folder), before);
    EXPECT_EQ(QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name), QStringList{"01.png"});
    EXPECT_TRUE(counted.isEmpty());
    EXPECT_EQ(service->shotHistory().size(), 1);
    EXPECT_EQ(service->lastShot().size(), 1);
}

} // namespace
