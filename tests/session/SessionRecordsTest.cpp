#include "session/Session.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace tolvan {
namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

SessionEntry plainEntry(qint64 index)
{
    SessionEntry entry;
    entry.index = index;
    entry.file = SessionEntry::fileName(index, QStringLiteral("webp"));
    entry.capturedAt = utc(2025, 3, 14, 9, 30);
    entry.pixelWidth = 800;
    entry.pixelHeight = 450;
    entry.sourceScale = 2;
    entry.tokens = 480;
    return entry;
}

// An entry with every optional field present, extreme values included.
SessionEntry fullEntry()
{
    SessionEntry entry = plainEntry(std::numeric_limits<qint64>::max());
    entry.app = QStringLiteral("Firefox");
    entry.windowTitle = QStringLiteral("Cart / Checkout \"2\"");
    entry.sourceScale = 1.5;
    entry.tokens = std::numeric_limits<qint64>::min();
    entry.note = QStringLiteral("Make it bigger\nplease");
    entry.kind = QStringLiteral("overview");
    entry.covers = QList<qint64>{2, 3, 9007199254740993};
    entry.area = 1;
    entry.marks = QList<qint64>{};
    entry.hidden = QList<QString>{QStringLiteral("API key"), QStringLiteral("token")};
    entry.text = QString::fromUtf8("Total: 42 € 😀");
    MarkShape point{.number = 2, .kind = QStringLiteral("point"), .x = -3, .y = 7};
    point.badgeX = 40;
    point.badgeY = 60;
    MarkShape box{.number = 1, .kind = QStringLiteral("box"), .x = 10, .y = 10};
    box.width = 96;
    box.height = 32;
    box.element = ElementInfo{QStringLiteral("button"), QStringLiteral("Save"), QStringLiteral("save"),
                              QStringLiteral("btn primary")};
    entry.markShapes = QList<MarkShape>{box, point};
    entry.covered = 2;
    entry.page = true;
    entry.parts = 3;
    entry.alongPage = true;
    entry.overviewPart = 1;
    entry.secretsScanned = false;
    entry.figma = QStringLiteral("https://www.figma.com/design/abcdefghij/Shop?node-id=1-2");
    return entry;
}

QByteArray encoded(const Session& session)
{
    const auto bytes = session.encoded();
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(QByteArray());
}

TEST(SessionRecords, NewSessionFileHoldsOnlyItsRequiredKeys)
{
    // Milliseconds are dropped: the file keeps whole seconds.
    const Session session{.id = QStringLiteral("2025-03-14_0926"),
                          .createdAt = utc(2025, 3, 14, 9, 26, 53).addMSecs(589),
                          .project = QStringLiteral("shop")};
    EXPECT_EQ(encoded(session), QByteArray("{\n"
                                           "  \"createdAt\" : \"2025-03-14T09:26:53Z\",\n"
                                           "  \"entries\" : [],\n"
                                           "  \"id\" : \"2025-03-14_0926\",\n"
                                           "  \"project\" : \"shop\"\n"
                                           "}\n"));

    Session withoutProject = session;
    withoutProject.project.reset();
    const QJsonObject json = QJsonDocument::fromJson(encoded(withoutProject)).object();
    EXPECT_EQ(json.keys(), (QStringList{"createdAt", "entries", "id"}));
}

TEST(SessionRecords, EntryWithoutOptionalDataHasTheSevenRequiredKeys)
{
    SessionEntry entry = plainEntry(7);
    entry.page = false;
    entry.alongPage = false;
    EXPECT_EQ(entry.file, "07.webp");
    EXPECT_EQ(SessionEntry::fileName(112, QStringLiteral("png")), "112.png");
    EXPECT_EQ(entry.toJson().keys(),
              (QStringList{"capturedAt", "file", "index", "pixelHeight", "pixelWidth", "sourceScale", "tokens"}));

    entry.page = true;
    entry.covers = QList<qint64>{};
    const QJsonObject json = entry.toJson();
    EXPECT_EQ(json.value("page"), QJsonValue(true));
    EXPECT_EQ(json.value("covers"), QJsonValue(QJsonArray{})); // a present list is written even when empty
    EXPECT_FALSE(json.contains("alongPage"));
}

TEST(SessionRecords, FileBytesSortKeysEscapeSlashesAndRoundTripExactly)
{
    Session session{.id = QStringLiteral("2025-03-14_0926"), .createdAt = utc(2025, 3, 14, 9, 26, 53)};
    session.entries = {fullEntry(), plainEntry(1)};
    session.notes = QList<TextNote>{{.number = 1,
                                     .createdAt = utc(2025, 3, 14, 9, 40),
                                     .app = QStringLiteral("Zed"),
                                     .afterImage = 0,
                                     .text = QStringLiteral("  untrimmed  ")}};
    const QByteArray bytes = encoded(session);
    EXPECT_TRUE(bytes.contains(R"("windowTitle" : "Cart \/ Checkout \"2\"")")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"tokens\" : -9223372036854775808"));
    EXPECT_TRUE(bytes.contains("9007199254740993"));
    EXPECT_TRUE(bytes.contains("\"sourceScale\" : 1.5"));
    EXPECT_TRUE(bytes.contains("\"secretsScanned\" : false"));
    // Keys in ascending order inside an entry.
    const qsizetype alongPage = bytes.indexOf("\"alongPage\"");
    const qsizetype app = bytes.indexOf("\"app\"");
    const qsizetype windowTitle = bytes.indexOf("\"windowTitle\"");
    EXPECT_TRUE(alongPage < app && app < windowTitle);

    const std::optional<Session> decoded = Session::decoded(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, session);
    EXPECT_EQ(encoded(*decoded), bytes);
}

TEST(SessionRecords, UnknownKeysAreReadAndDroppedByTheNextWrite)
{
    const QByteArray bytes = R"({"id":"s","createdAt":"2025-03-14T09:26:53Z","entries":[],"future":{"x":1},
        "notes":null,"project":null})";
    const std::optional<Session> session = Session::decoded(bytes);
    ASSERT_TRUE(session.has_value());
    EXPECT_FALSE(session->notes.has_value());
    EXPECT_FALSE(session->project.has_value());
    EXPECT_FALSE(encoded(*session).contains("future"));
}

// One valid file, then one change at a time: which changes leave it readable.
TEST(SessionRecords, StrictReadingTable)
{
    const QByteArray valid = R"({
  "createdAt" : "2025-03-14T09:26:53Z",
  "entries" : [
    {
      "capturedAt" : "2025-03-14T09:30:00Z",
      "covers" : [2, 3],
      "file" : "01.webp",
      "hidden" : ["API key"],
      "index" : 1,
      "markShapes" : [{"number" : 1, "kind" : "box", "x" : 1, "y" : 2, "width" : 3, "height" : 4,
                       "element" : {"role" : "button", "name" : "Save", "id" : "", "classes" : ""}}],
      "page" : true,
      "pixelHeight" : 450,
      "pixelWidth" : 800,
      "sourceScale" : 2,
      "tokens" : 480
    }
  ],
  "id" : "2025-03-14_0926",
  "notes" : [{"afterImage" : 1, "createdAt" : "2025-03-14T09:31:00Z", "number" : 1, "text" : "x"}]
})";
    ASSERT_TRUE(Session::decoded(valid).has_value());

    const struct {
        const char* from;
        const char* to;
        bool readable;
    } cases[] = {
        // Missing required keys.
        {R"("id" : "2025-03-14_0926",)", "", false},
        {R"("createdAt" : "2025-03-14T09:26:53Z",)", "", false},
        {R"("entries" : [)", R"("entriez" : [)", false},
        {R"("index" : 1,)", "", false},
        {R"("file" : "01.webp",)", "", false},
        {R"("capturedAt" : "2025-03-14T09:30:00Z",)", "", false},
        {R"("pixelWidth" : 800,)", "", false},
        {R"("pixelHeight" : 450,)", "", false},
        {R"("sourceScale" : 2,)", "", false},
        {R"("tokens" : 480)", R"("tokenz" : 480)", false},
        {R"("afterImage" : 1,)", "", false},
        {R"("number" : 1, "text")", R"("text")", false},
        {R"("text" : "x")", R"("texts" : "x")", false},
        {R"("kind" : "box",)", "", false},
        {R"("x" : 1,)", "", false},
        {R"("classes" : "")", R"("class" : "")", false},
        // A required key may not be null.
        {R"("file" : "01.webp")", R"("file" : null)", false},
        // Wrong JSON types.
        {R"("index" : 1)", R"("index" : "1")", false},
        {R"("sourceScale" : 2)", R"("sourceScale" : "2")", false},
        {R"("page" : true)", R"("page" : 1)", false},
        {R"("covers" : [2, 3])", R"("covers" : [2, "3"])", false},
        {R"("covers" : [2, 3])", R"("covers" : [2, null])", false},
        {R"("covers" : [2, 3])", R"("covers" : 2)", false},
        {R"("hidden" : ["API key"])", R"("hidden" : [1])", false},
        {R"("width" : 3)", R"("width" : true)", false},
        {R"("element" : {)", R"("element" : [], "x2" : {)", false},
        {R"("notes" : [{"afterImage" : 1, "createdAt" : "2025-03-14T09:31:00Z", "number" : 1, "text" : "x"}])",
         R"("notes" : {})", false},
        // Numbers an integer field cannot hold.
        {R"("tokens" : 480)", R"("tokens" : 480.5)", false},
        {R"("tokens" : 480)", R"("tokens" : 9223372036854775808)", false},
        {R"("tokens" : 480)", R"("tokens" : 1e400)", false},
        {R"("sourceScale" : 2)", R"("sourceScale" : 1e400)", false},
        {R"("tokens" : 480)", R"("tokens" : 9223372036854775807)", true},
        {R"("tokens" : 480)", R"("tokens" : -9223372036854775808)", true},
        // Dates: only the whole-second UTC form.
        {"2025-03-14T09:30:00Z", "2025-03-14T09:30:00.250Z", false},
        {"2025-03-14T09:30:00Z", "2025-03-14", false},
        {"2025-03-14T09:30:00Z", "2025-03-14T09:30:00+00:00", false},
        {"2025-03-14T09:30:00Z", "2025-03-14T09:30Z", false},
        // Absent and null optionals are the same; unknown keys do no harm.
        {R"("hidden" : ["API key"],)", R"("hidden" : null,)", true},
        {R"("page" : true)", R"("page" : null)", true},
        {R"("page" : true)", R"("page" : false)", true},
        {R"("element" : {)", R"("element" : null, "x2" : {)", true},
        {R"("file" : "01.webp",)", R"("file" : "01.webp", "shiny" : [null, {}],)", true},
    };
    for (const auto& row : cases) {
        QByteArray changed = valid;
        ASSERT_TRUE(changed.contains(row.from)) << row.from;
        changed.replace(changed.indexOf(row.from), qstrlen(row.from), row.to);
        EXPECT_EQ(Session::decoded(changed).has_value(), row.readable) << row.from << " → " << row.to;
    }
}

TEST(SessionRecords, BrokenFilesAreUnreadable)
{
    const QByteArray whole = R"({"id":"s","createdAt":"2025-03-14T09:26:53Z","entries":[]})";
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(Session::decoded(whole.left(cut)).has_value()) << cut;
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_FALSE(Session::decoded(deep).has_value());
    EXPECT_FALSE(Session::decoded(QByteArray("[") + whole + "]").has_value());
    EXPECT_FALSE(Session::decoded(QByteArray("\x00\xff\xfe binary", 10)).has_value());
}

TEST(SessionRecords, LastNumbersAndLastActivity)
{
    Session session{.id = QStringLiteral("s"), .createdAt = utc(2025, 3, 14, 9, 0)};
    EXPECT_EQ(session.lastImageNumber(), 0);
    EXPECT_EQ(session.lastNoteNumber(), 0);
    EXPECT_EQ(session.lastActivity(), session.createdAt);
    session.notes = QList<TextNote>{};
    EXPECT_EQ(session.lastNoteNumber(), 0);

    // The last entry by position counts, even when an earlier one is later.
    SessionEntry later = plainEntry(5);
    later.capturedAt = utc(2025, 3, 14, 10, 0);
    SessionEntry last = plainEntry(2);
    last.capturedAt = utc(2025, 3, 14, 9, 20);
    session.entries = {later, last};
    EXPECT_EQ(session.lastImageNumber(), 5);
    EXPECT_EQ(session.lastActivity(), utc(2025, 3, 14, 9, 20));

    session.notes = QList<TextNote>{{.number = 4, .createdAt = utc(2025, 3, 14, 9, 50)},
                                    {.number = 2, .createdAt = utc(2025, 3, 14, 9, 10)}};
    EXPECT_EQ(session.lastNoteNumber(), 4);
    EXPECT_EQ(session.lastActivity(), utc(2025, 3, 14, 9, 20)); // last note by position is older
    session.notes->last().createdAt = utc(2025, 3, 14, 9, 45);
    EXPECT_EQ(session.lastActivity(), utc(2025, 3, 14, 9, 45));
}

// MarkShape::of ---------------------------------------------------------------

AreaMark boxMark(int number, QRectF rect, QPointF badge)
{
    AreaMark mark(number, AreaMark::Shape::box(rect));
    mark.badge = badge;
    return mark;
}

TEST(MarkShapeOf, NoShapesWithoutAUsableFactor)
{
    const QList<AreaMark> marks{boxMark(1, {10, 10, 20, 20}, {0, 0})};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [area, saved] :
         {std::pair{0.0, 100.0}, {-5.0, 100.0}, {nan, 100.0}, {100.0, inf}, {100.0, nan}, {5e-324, 1e300}})
        EXPECT_TRUE(MarkShape::of(marks, area, saved).isEmpty()) << area << " " << saved;
    EXPECT_EQ(MarkShape::of(marks, 100, 200).size(), 1);
}

TEST(MarkShapeOf, ScalesSortsAndRounds)
{
    // Numbers 3, 1, 3: sorted 1, 3, 3 with the two 3s in their old order.
    AreaMark negative = boxMark(3, QRectF(QPointF(30, 20), QSizeF(-20, -10)), {100, 100});
    AreaMark oval(1, AreaMark::Shape::oval({1.25, 2.25, 10, 10}));
    oval.element = ElementInfo{QStringLiteral("link"), QStringLiteral("Home"), {}, {}};
    AreaMark line(3, AreaMark::Shape::line({{4, 4}, {4, 4}}));
    const QList<MarkShape> shapes = MarkShape::of({negative, oval, line}, 100, 200);
    ASSERT_EQ(shapes.size(), 3);

    EXPECT_EQ(shapes[0].number, 1);
    EXPECT_EQ(shapes[0].kind, "oval");
    EXPECT_EQ(shapes[0].x, 3); // 2.5 rounds away from zero
    EXPECT_EQ(shapes[0].y, 5); // 4.5 likewise
    EXPECT_EQ(shapes[0].element, oval.element);

    // A box drawn right to left, bottom to top, comes out normalised.
    EXPECT_EQ(shapes[1].kind, "box");
    EXPECT_EQ((std::tuple{shapes[1].x, shapes[1].y, *shapes[1].width, *shapes[1].height}),
              (std::tuple{20, 20, 40, 20}));
    EXPECT_EQ(shapes[1].badgeX, 200); // badge away from the box: an arrow
    EXPECT_EQ(shapes[1].badgeY, 200);

    // A one-point line is grown to 2 × 2 about its centre; no element.
    EXPECT_EQ(shapes[2].kind, "line");
    EXPECT_EQ((std::tuple{shapes[2].x, shapes[2].y, *shapes[2].width, *shapes[2].height}), (std::tuple{6, 6, 4, 4}));
    EXPECT_FALSE(shapes[2].element.has_value());

    // Negative halves round away from zero too.
    const QList<MarkShape> left = MarkShape::of({boxMark(1, {-1.25, -0.75, 1, 1}, {-1.25, -0.75})}, 1, 2);
    EXPECT_EQ(left[0].x, -3);
    EXPECT_EQ(left[0].y, -2);
}

TEST(MarkShapeOf, PointsAndBadges)
{
    AreaMark bare(1, AreaMark::Shape::point());
    bare.badge = {10, 20};
    AreaMark tipped(2, AreaMark::Shape::point());
    tipped.badge = {40, 60};
    tipped.tip = QPointF(15, 30);
    // A box whose badge sits on its outline draws no arrow.
    const AreaMark onOutline = boxMark(3, {10, 10, 50, 50}, {10, 10});
    const QList<MarkShape> shapes = MarkShape::of({bare, tipped, onOutline}, 100, 100);
    ASSERT_EQ(shapes.size(), 3);

    EXPECT_EQ(shapes[0], (MarkShape{.number = 1, .kind = QStringLiteral("point"), .x = 10, .y = 20}));
    MarkShape expected{.number = 2, .kind = QStringLiteral("point"), .x = 15, .y = 30};
    expected.badgeX = 40;
    expected.badgeY = 60;
    EXPECT_EQ(shapes[1], expected);
    EXPECT_FALSE(shapes[2].badgeX.has_value());
    EXPECT_FALSE(shapes[2].badgeY.has_value());

    // An empty line has the zero rectangle.
    const QList<MarkShape> empty = MarkShape::of({AreaMark(4, AreaMark::Shape::line({}))}, 10, 10);
    EXPECT_EQ((std::tuple{empty[0].x, empty[0].y, *empty[0].width, *empty[0].height}), (std::tuple{0, 0, 0, 0}));
}

TEST(MarkShapeOf, ValuesBeyondSixtyFourBitsAreClamped)
{
    const QList<MarkShape> shapes = MarkShape::of({boxMark(1, {-1e300, 1e300, 1e300, 1}, {0, 0})}, 1, 1e10);
    ASSERT_EQ(shapes.size(), 1);
    EXPECT_EQ(shapes[0].x, std::numeric_limits<qint64>::min());
    EXPECT_EQ(shapes[0].y, std::numeric_limits<qint64>::max());
    EXPECT_EQ(shapes[0].width, std::numeric_limits<qint64>::max());
}

} // namespace
} // namespace tolvan
