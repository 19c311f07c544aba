#include "session/SessionFormat.h"

#include "LocalZone.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tolvan {
namespace {

using namespace SessionFormat;

QDateTime utc(int hour, int minute)
{
    return QDateTime(QDate(2026, 3, 5), QTime(hour, minute), Qt::UTC);
}

SessionEntry image(qint64 index, qint64 width, qint64 height, qint64 tokens)
{
    SessionEntry entry;
    entry.index = index;
    entry.file = SessionEntry::fileName(index, QStringLiteral("webp"));
    entry.capturedAt = utc(8, 38);
    entry.app = QStringLiteral("Firefox");
    entry.windowTitle = QStringLiteral("Cart");
    entry.pixelWidth = width;
    entry.pixelHeight = height;
    entry.sourceScale = 2;
    entry.tokens = tokens;
    return entry;
}

// A shop session of three images and a note: created at 14:07 local time (08:37 UTC
// in the zone LocalZone sets, UTC+05:30) in the project shop.
Session shopSession()
{
    Session session{
        .id = QStringLiteral("2026-03-05_1407"), .createdAt = utc(8, 37), .project = QStringLiteral("shop")};
    SessionEntry overview = image(1, 1568, 980, 1960);
    overview.kind = QStringLiteral("overview");
    overview.covers = QList<qint64>{2, 3};
    SessionEntry first = image(2, 800, 450, 480);
    first.area = 1;
    first.note = QStringLiteral("Make the button bigger");
    MarkShape box{.number = 1, .kind = QStringLiteral("box"), .x = 30, .y = 20};
    box.width = 120;
    box.height = 40;
    first.markShapes = QList<MarkShape>{box};
    first.marks = QList<qint64>{1};
    SessionEntry second = image(3, 640, 300, 256);
    second.area = 2;
    second.covered = 1;
    second.hidden = QList<QString>{QStringLiteral("API key")};
    second.text = QStringLiteral("Total: 42");
    session.entries = {overview, first, second};
    session.notes = QList<TextNote>{{.number = 1,
                                     .createdAt = utc(8, 39),
                                     .app = QStringLiteral("Firefox"),
                                     .afterImage = 3,
                                     .text = QStringLiteral("Also check the footer.")}};
    return session;
}

QString golden(const char* name)
{
    QFile file(QStringLiteral(TOLVAN_TESTS_DIR "/session/data/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    return QString::fromUtf8(file.readAll());
}

TEST(SessionFormat, ShopSessionByteForByte)
{
    const test::LocalZone zone;
    const QByteArray rendered = render(shopSession()).toUtf8();
    const QByteArray expected = golden("shop-session.md").toUtf8();
    EXPECT_EQ(rendered, expected) << rendered.constData();
    EXPECT_EQ(rendered.count('\n'), 43);
}

TEST(SessionFormat, ShopSessionSurvivesTheSessionFile)
{
    const test::LocalZone zone;
    const std::optional<Session> reread = Session::decoded(shopSession().encoded().value());
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(render(*reread), golden("shop-session.md"));
}

TEST(SessionFormat, CountsLine)
{
    const test::LocalZone zone;
    Session session{.id = QStringLiteral("s"), .createdAt = utc(23, 59)};
    session.notes = QList<TextNote>{{.number = 1, .createdAt = utc(23, 59), .text = QStringLiteral("Hi")}};
    // Local time crosses midnight: 23:59 UTC is 05:29 the next morning.
    EXPECT_EQ(render(session), QString::fromUtf8("# Screenshots · 2026-03-06 05:29\n\n"
                                                 "0 images · 1 note without a screenshot · 0 visual tokens total.\n"
                                                 "\n## Note 1 — no screenshot\n\n`05:29`\n\nHi\n"));

    const struct {
        qint64 tokens;
        const char* grouped;
    } totals[] = {{0, "0"}, {999, "999"}, {1000, "1 000"}, {1234567, "1 234 567"}, {100000, "100 000"}};
    for (const auto& row : totals) {
        Session one{.id = QStringLiteral("s"), .createdAt = utc(8, 0)};
        one.entries = {image(1, 10, 10, row.tokens)};
        EXPECT_TRUE(render(one).contains(QString::fromUtf8("1 image · ") + QLatin1String(row.grouped)
                                         + QLatin1String(" visual tokens total.\n")))
            << row.tokens;
    }
}

TEST(SessionFormat, NotesGoWhereTheyBelong)
{
    const test::LocalZone zone;
    Session session = shopSession();
    session.entries[2].note = QStringLiteral("\n  Second area note \n\n");
    const auto note = [](qint64 number, qint64 after, const char* text) {
        return TextNote{.number = number, .createdAt = utc(8, 40), .afterImage = after, .text = QLatin1String(text)};
    };
    // After 0, after a deleted image 9, after the overview, two after image 3.
    session.notes
        = QList<TextNote>{note(1, 3, "A"), note(2, 0, "B"), note(3, 9, "C"), note(4, 1, "D"), note(5, 3, " E ")};
    const QString text = render(session);
    const auto at = [&](const char* piece) { return text.indexOf(QString::fromUtf8(piece)); };

    EXPECT_TRUE(text.contains(QString::fromUtf8("· 5 notes without a screenshot ·")));
    // B and C first, in stored order, before any image.
    EXPECT_LT(at("## Note 2"), at("## Note 3"));
    EXPECT_LT(at("## Note 3"), at("## Image 1"));
    // D right after the overview's description line.
    EXPECT_NE(at("images 2–3.\n\n## Note 4 — no screenshot\n\n`14:10`\n\nD\n\n## Image 2"), -1);
    // A and E after image 3's note and read text; a text note stays untrimmed.
    EXPECT_NE(at("\nSecond area note\n\nText read"), -1);
    EXPECT_LT(at("```text"), at("## Note 1"));
    EXPECT_LT(at("## Note 1"), at("## Note 5"));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n E \n")));
}

TEST(SessionFormat, ImageSections)
{
    SessionEntry entry = image(7, 1568, 980, 100);
    entry.windowTitle = QStringLiteral("`rm -rf` — docs");
    entry.sourceScale = 1;
    EXPECT_EQ(serviceText(entry, {}), QString::fromUtf8("\n## Image 7\n\n![07](07.webp)\n\n"
                                                        "`Firefox · 'rm -rf' — docs · 1568×980 @1x`\n"));
    const struct {
        double scale;
        const char* text;
    } scales[] = {{2, "@2x"}, {1.5, "@1.5x"}, {1.25, "@1.2x"}, {1.35, "@1.4x"}, {3, "@3x"}, {0.5, "@0.5x"}};
    for (const auto& row : scales) {
        entry.sourceScale = row.scale;
        EXPECT_TRUE(contextLine(entry).endsWith(QLatin1String(row.text))) << row.scale;
    }
    entry.app.reset();
    entry.windowTitle.reset();
    entry.sourceScale = 2;
    EXPECT_EQ(contextLine(entry), QString::fromUtf8("1568×980 @2x"));

    entry.index = 100;
    entry.file = QStringLiteral("100.png");
    EXPECT_TRUE(serviceText(entry, {}).contains(QStringLiteral("![100](100.png)")));

    // Shapes win over the older mark numbers; an empty shape list falls back.
    entry.marks = QList<qint64>{4, 2};
    entry.markShapes = QList<MarkShape>{};
    EXPECT_TRUE(serviceText(entry, {}).contains(QStringLiteral("\nMarks on the image: 4, 2.\n")));
    entry.markShapes = QList<MarkShape>{{.number = 1, .kind = QStringLiteral("point"), .x = 3, .y = 4}};
    EXPECT_TRUE(serviceText(entry, {}).contains(QStringLiteral("\nMarks on the image: 1 (point at 3,4).\n")));

    entry.covered = 0;
    EXPECT_FALSE(serviceText(entry, {}).contains(QStringLiteral("Hidden by the user")));
    entry.covered = 2;
    EXPECT_TRUE(serviceText(entry, {}).contains(QStringLiteral("\nHidden by the user: 2 areas.\n")));

    // A page part: its heading, and the whole-page line before a note.
    SessionEntry part = image(6, 800, 2000, 10);
    part.page = true;
    part.area = 2;
    part.parts = 3;
    part.note = QStringLiteral("Tighter spacing");
    Session session{.id = QStringLiteral("s"), .createdAt = utc(8, 0)};
    session.entries = {part};
    QString text = render(session);
    EXPECT_TRUE(text.contains(QString::fromUtf8("## Image 6 — page, part 2 of 3\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("`\n\nNote about the whole page:\n\nTighter spacing\n")));
    session.entries[0].parts = 1;
    text = render(session);
    EXPECT_TRUE(text.contains(QString::fromUtf8("## Image 6 — page, part 2 of 1\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("whole page")));
    // A note of blanks writes nothing.
    session.entries[0].note = QStringLiteral(" \n\t\n ");
    EXPECT_TRUE(render(session).endsWith(QString::fromUtf8("@2x`\n")));
}

TEST(SessionFormat, FigmaLine)
{
    SessionEntry entry = image(2, 10, 10, 1);
    entry.figma = QStringLiteral("https://figma.com/design/AbCdEfGhIjKl/Shop?node-id=1%3A2");
    EXPECT_TRUE(serviceText(entry, {}).endsWith(
        QStringLiteral("`\n\nFigma layer: https://www.figma.com/design/AbCdEfGhIjKl/Shop?node-id=1-2\n")));
    entry.figma = QStringLiteral("https://www.figma.com/file/AbCdEfGhIjKl");
    EXPECT_TRUE(
        serviceText(entry, {}).endsWith(QStringLiteral("`\n\nFigma file: https://www.figma.com/file/AbCdEfGhIjKl\n")));
    entry.figma = QStringLiteral("https://evil.example/file/AbCdEfGhIjKl");
    EXPECT_FALSE(serviceText(entry, {}).contains(QStringLiteral("Figma")));
}

TEST(SessionFormat, OverviewSections)
{
    const auto area = [](qint64 index, std::optional<qint64> number) {
        SessionEntry entry = image(index, 10, 10, 1);
        entry.area = number;
        return entry;
    };
    const auto overview = [](QList<qint64> covers) {
        SessionEntry entry = image(3, 1568, 980, 1);
        entry.kind = QStringLiteral("overview");
        entry.covers = covers;
        return entry;
    };
    const QList<SessionEntry> among{area(4, 1), area(5, 2), area(7, 3)};
    const struct {
        SessionEntry entry;
        QList<SessionEntry> among;
        const char* heading;
        const char* description;
    } cases[] = {
        {overview({4, 5, 7}), among, "overview of this shot, areas 1–3",
         "The whole screen, scaled down. Frames 1–3 mark the areas shown next as images 4, 5, 7.\n"},
        // Covered entries missing: frames by position.
        {overview({4, 5, 7}),
         {},
         "overview of this shot, areas 1–3",
         "The whole screen, scaled down. Frames 1–3 mark the areas shown next as images 4, 5, 7.\n"},
        {overview({7, 4}), among, "overview of this shot, areas 3, 1",
         "The whole screen, scaled down. Frames 3, 1 mark the areas shown next as images 7, 4.\n"},
        {overview({5}),
         {area(5, std::nullopt)},
         "overview of this shot, area 1",
         "The whole screen, scaled down. Frame 1 marks the area shown next as image 5.\n"},
        {overview({}), among, "overview of this shot",
         "The whole screen, scaled down. No area was marked in this part.\n"},
        {[&] {
             SessionEntry entry = overview({4});
             entry.page = true;
             return entry;
         }(),
         among, "overview of the page, part 1",
         "The whole page, scaled down. Frame 1 marks the part shown next as image 4.\n"},
        {[&] {
             SessionEntry entry = overview({4, 5});
             entry.alongPage = true;
             entry.overviewPart = 2;
             entry.parts = 4;
             return entry;
         }(),
         among, "overview of the page, part 2 of 4, areas 1–2",
         "Part 2 of the page, top to bottom, scaled down; the user scrolled it and stopped to mark each area, so "
         "each area below is what they saw there. A grey strip stands for a stretch the capture did not reach. "
         "Frames 1–2 mark the areas shown next as images 4–5.\n"},
        {[&] {
             SessionEntry entry = overview({});
             entry.alongPage = true;
             entry.overviewPart = 3;
             return entry;
         }(),
         among, "overview of the page, part 3 of 3",
         "Part 3 of the page, top to bottom, scaled down; the user scrolled it and stopped to mark each area, so "
         "each area below is what they saw there. A grey strip stands for a stretch the capture did not reach. "
         "No area was marked in this part.\n"},
        {[&] {
             SessionEntry entry = overview({4});
             entry.alongPage = true;
             return entry;
         }(),
         among, "overview of the page, area 1",
         "The page, scaled down; the user scrolled it and stopped to mark each area, so each area below is what "
         "they saw there. A grey strip stands for a stretch the capture did not reach. Frame 1 marks the area "
         "shown next as image 4.\n"},
    };
    for (const auto& row : cases) {
        const QString expected = QString::fromUtf8("\n## Image 3 — ") + QString::fromUtf8(row.heading)
                                 + QString::fromUtf8("\n\n![03](03.webp)\n\n`Firefox · Cart · 1568×980 @2x`\n\n")
                                 + QString::fromUtf8(row.description);
        EXPECT_EQ(serviceText(row.entry, row.among), expected) << row.heading;
    }

    // The overview keeps no note, read text, marks or design link; it keeps
    // its hidden line and the notes written after it.
    SessionEntry full = overview({});
    full.note = QStringLiteral("ignored note");
    full.text = QStringLiteral("ignored text");
    full.markShapes = QList<MarkShape>{{.number = 1, .kind = QStringLiteral("point")}};
    full.figma = QStringLiteral("https://www.figma.com/file/AbCdEfGhIjKl");
    full.hidden = QList<QString>{QStringLiteral("token")};
    Session session{.id = QStringLiteral("s"), .createdAt = utc(8, 0)};
    session.entries = {full};
    const QString text = render(session);
    EXPECT_FALSE(text.contains(QStringLiteral("ignored")));
    EXPECT_FALSE(text.contains(QStringLiteral("Marks")));
    EXPECT_FALSE(text.contains(QStringLiteral("Figma")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("in this part.\n\nHidden on the image: 1 area that looked like secrets "
                                             "(token). Their text is not available.\n")));
}

TEST(SessionFormat, HiddenLine)
{
    SessionEntry entry = image(1, 1, 1, 1);
    EXPECT_EQ(hiddenLine(entry), std::nullopt);
    entry.hidden = QList<QString>{};
    EXPECT_EQ(hiddenLine(entry), std::nullopt);
    entry.hidden = QList<QString>{QStringLiteral("API key"), QStringLiteral("token"), QStringLiteral("API key")};
    EXPECT_EQ(hiddenLine(entry), QStringLiteral("Hidden on the image: 3 areas that looked like secrets (API key, "
                                                "token). Their text is not available."));
}

TEST(SessionFormat, MarkDescriptions)
{
    MarkShape box{.number = 1, .kind = QStringLiteral("box"), .x = 30, .y = 20};
    box.width = 120;
    box.height = 40;
    MarkShape point{.number = 2, .kind = QStringLiteral("point"), .x = 15, .y = 30};
    point.badgeX = 40;
    point.badgeY = 60;
    MarkShape line{.number = 3, .kind = QStringLiteral("line"), .x = 12, .y = 40};
    line.width = 200;
    line.height = 80;
    MarkShape element{.number = 4, .kind = QStringLiteral("box"), .x = 10, .y = 10};
    element.width = 96;
    element.height = 32;
    element.element = ElementInfo{QStringLiteral("R"), QStringLiteral("Save"), QStringLiteral("save"),
                                  QStringLiteral("btn primary")};
    MarkShape bare = element;
    bare.number = 5;
    bare.kind = QStringLiteral("oval");
    bare.element = ElementInfo{QStringLiteral("group"), {}, {}, {}};
    MarkShape lineOnly{.number = 6, .kind = QStringLiteral("line"), .x = 1, .y = 2};
    lineOnly.badgeX = 5; // half a badge writes no arrow

    EXPECT_EQ(markDescription(box), QString::fromUtf8("1 (box 120×40 at 30,20)"));
    EXPECT_EQ(markDescription(point), QStringLiteral("2 (point at 15,30, arrow from 40,60)"));
    EXPECT_EQ(markDescription(line), QString::fromUtf8("3 (hand-drawn line within 200×80 at 12,40)"));
    EXPECT_EQ(markDescription(element),
              QString::fromUtf8("4 (box 96×32 at 10,10, R \"Save\", id=save, class=\"btn primary\")"));
    EXPECT_EQ(markDescription(bare), QString::fromUtf8("5 (oval 96×32 at 10,10, group)"));
    EXPECT_EQ(markDescription(lineOnly), QStringLiteral("6 (line at 1,2)"));
}

TEST(SessionFormat, TextBlockFences)
{
    const QString head
        = QString::fromUtf8("Text read from the image (OCR — it can contain mistakes; the image is the truth):\n\n");
    EXPECT_EQ(textBlock(QStringLiteral("plain")), head + QStringLiteral("```text\nplain\n```"));
    EXPECT_EQ(textBlock(QStringLiteral("a ` b `` c")), head + QStringLiteral("```text\na ` b `` c\n```"));
    EXPECT_EQ(textBlock(QStringLiteral("```")), head + QStringLiteral("````text\n```\n````"));
    EXPECT_EQ(textBlock(QStringLiteral("x ````")), head + QStringLiteral("`````text\nx ````\n`````"));
}

TEST(SessionFormat, TextNoteAppLosesBackticks)
{
    const test::LocalZone zone;
    Session session{.id = QStringLiteral("s"), .createdAt = utc(8, 0)};
    session.notes = QList<TextNote>{{.number = 1,
                                     .createdAt = utc(8, 0),
                                     .app = QStringLiteral("`Term`"),
                                     .afterImage = 0,
                                     .text = QStringLiteral("x")}};
    EXPECT_TRUE(render(session).contains(QString::fromUtf8("`'Term' · 13:30`")));
}

TEST(SessionFormat, FeedbackVariant)
{
    const test::LocalZone zone;
    Session session = shopSession();
    const QString body = render(session).section(QStringLiteral("total.\n"), 1);

    QString text = renderFeedback(session, QStringLiteral("Anna"), QStringLiteral("Checkout"),
                                  QStringLiteral("\n  Looks good overall.  \n"));
    EXPECT_EQ(text, QString::fromUtf8("# Feedback from Anna · Checkout · 2026-03-05 14:07\n\n"
                                      "3 images · 1 note without a screenshot.\n"
                                      "\nGeneral comment:\n\nLooks good overall.\n")
                        + body);
    EXPECT_FALSE(text.contains(QStringLiteral("tokens")));

    session.notes.reset();
    text = renderFeedback(session, QStringLiteral("Anna"), QString(), QStringLiteral(" \n\t"));
    EXPECT_TRUE(
        text.startsWith(QString::fromUtf8("# Feedback from Anna · 2026-03-05 14:07\n\n3 images.\n\n## Image 1")));
    text = renderFeedback(session, QStringLiteral("Anna"), std::nullopt, std::nullopt);
    EXPECT_TRUE(
        text.startsWith(QString::fromUtf8("# Feedback from Anna · 2026-03-05 14:07\n\n3 images.\n\n## Image 1")));
}

TEST(SessionFormat, SeriesPrice)
{
    const Session session = shopSession();
    const TextTokens::Rates rates = TextTokens::rates(Agent::claudeCode);
    const qint64 text = TextTokens::estimate(render(session), rates);
    EXPECT_GT(text, 0);
    EXPECT_EQ(seriesPrice(session, rates, 0), 2696 + text);
    EXPECT_EQ(seriesPrice(session, rates, 150), 2696 + text + 150);
}

TEST(SessionFormat, HostileValuesRenderWithoutHarm)
{
    Session session{.id = QStringLiteral("s"), .createdAt = utc(8, 0)};
    SessionEntry huge = image(std::numeric_limits<qint64>::max(), -1, 0, std::numeric_limits<qint64>::max());
    huge.covers = QList<qint64>{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    huge.kind = QStringLiteral("overview");
    SessionEntry more = image(std::numeric_limits<qint64>::min(), 1, 1, std::numeric_limits<qint64>::max());
    session.entries = {huge, more};
    const QString text = render(session);
    EXPECT_TRUE(text.contains(QStringLiteral("9 223 372 036 854 775 807 visual tokens total.")));
    EXPECT_TRUE(text.contains(QStringLiteral("9223372036854775807, -9223372036854775808")));
}

} // namespace
} // namespace tolvan
