// The findings near a chosen area come from the lines near it, read ahead
// of the rest of the screen: on drawn screens of two panes side by side
// (settings, code, logs, a terminal with a wrapped token, a private key),
// for areas of every shape, they are the whole screen's findings meeting
// the area, in the same order; and the rest of the screen is left unread
// unless a private key is near.
#include "capture/ScreenScan.h"
#include "platform/TesseractTextReader.h"
#include "secrets/SecretScanner.h"

#include "../secrets/SecretRecallScreens.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvan {
namespace {

// Documents in two columns, those of the second on a darker panel, their
// lines on the same rows as an editor's beside a terminal's.
QImage twoPanes(const QList<test::RecallScreen>& left, const QList<test::RecallScreen>& right)
{
    const auto column = [](const QList<test::RecallScreen>& docs) {
        QSize size;
        for (const test::RecallScreen& doc : docs)
            size = QSize(std::max(size.width(), doc.image.width()), size.height() + doc.image.height());
        return size;
    };
    const QSize l = column(left);
    const QSize r = column(right);
    QImage screen(l.width() + r.width() + 60, std::max(l.height(), r.height()) + 40, QImage::Format_RGB32);
    screen.fill(QColor(250, 250, 250));
    QPainter p(&screen);
    int y = 20;
    for (const test::RecallScreen& doc : left) {
        p.drawImage(10, y, doc.image);
        y += doc.image.height();
    }
    y = 20;
    for (const test::RecallScreen& doc : right) {
        p.drawImage(l.width() + 50, y, doc.image);
        y += doc.image.height();
    }
    return screen;
}

struct Seen {
    SecretFinding::Kind kind;
    QString label;
    QRectF rect;
    QString text;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    const QRectF& r = s.rect;
    return out << s.label.toStdString() << " '" << s.text.toStdString() << "' at " << r.x() << "," << r.y() << " "
               << r.width() << "x" << r.height();
}

// What a shot of one area keeps of the findings: those meeting it.
std::vector<Seen> meeting(const QList<SecretFinding>& findings, const QRect& cut)
{
    std::vector<Seen> out;
    for (const SecretFinding& f : findings)
        if (f.rect.intersects(QRectF(cut)))
            out.push_back({f.kind, f.label, f.rect, f.text});
    return out;
}

TEST(ScreenScanTest, findingsNearAnAreaAreTheWholeScreensMeetingIt)
{
    TesseractTextReader reader(2);
    // Each area's reading reads the screen itself, not the lines the whole
    // reading left.
    reader.setKeepsLines(false);
    test::FakeValues values(7);
    const auto docs = test::recallDocuments(values);
    const test::RecallStyle style{QStringLiteral("DejaVu Sans Mono"), 13, false};
    const test::RecallStyle darkStyle{QStringLiteral("DejaVu Sans Mono"), 13, true};
    const QStringList languages{QStringLiteral("en-US")};

    // Areas as shares of the screen: left, top, width, height.
    struct Area {
        const char* name;
        double x, y, w, h;
    };
    const Area areas[] = {
        {"left pane, top half", 0.0, 0.0, 0.45, 0.5},
        {"a few lines of the left pane", 0.05, 0.35, 0.3, 0.15},
        {"right pane, lower part", 0.55, 0.45, 0.45, 0.55},
        {"the end of a long line", 0.35, 0.2, 0.12, 0.5},
        {"a strip across both panes", 0.0, 0.6, 1.0, 0.08},
        {"one word's height", 0.1, 0.5, 0.2, 0.02},
    };

    int leftUnread = 0;
    QHash<QString, test::Document> byName;
    for (const auto& [name, doc] : docs)
        byName.insert(name, doc);
    // Columns of documents; a terminal's short hash line and a private key
    // look like parts of a key block, which the whole reading answers for.
    struct Layout {
        QStringList left, right;
        bool keyLike;
    };
    const Layout layouts[] = {
        {{"env", "code"}, {"log", "env"}, false},
        {{"code", "log"}, {"env", "code"}, false},
        {{"terminal", "key"}, {"log", "code"}, true},
    };
    int plainAreas = 0;
    for (const Layout& layout : layouts) {
        const auto draw = [&](const QStringList& names, const test::RecallStyle& s) {
            QList<test::RecallScreen> drawn;
            for (const QString& name : names)
                drawn.append(test::drawDocument(name, byName.value(name), s));
            return drawn;
        };
        const QString leftName = layout.left.join(u'+');
        const QString rightName = layout.right.join(u'+');
        const QImage screen = twoPanes(draw(layout.left, style), draw(layout.right, darkStyle));
        const SecretScanner::Reading whole = SecretScanner::recognize(screen, languages, reader);
        ASSERT_TRUE(whole.has_value());
        const QList<SecretFinding> all = SecretScanner::findings(*whole, screen.size());

        for (const Area& a : areas) {
            SCOPED_TRACE(testing::Message() << leftName.toStdString() << " | " << rightName.toStdString() << ": "
                                            << a.name);
            const QRect cut = QRectF(a.x * screen.width(), a.y * screen.height(), a.w * screen.width(),
                                     a.h * screen.height())
                                  .toAlignedRect()
                                  .intersected(screen.rect());
            ScreenScan scan(screen.size());
            // Chosen before the reading starts: the area is read first.
            QFuture<Captured::SecretScan> near = scan.near(cut);
            const SecretScanner::Reading read =
                QtConcurrent::run([&] { return SecretScanner::recognize(screen, languages, reader, &scan.focus()); })
                    .result();
            scan.wholeScanned(read ? Captured::SecretScan(SecretScanner::findings(*read, screen.size()))
                                   : Captured::SecretScan(std::unexpected(read.error())));
            near.waitForFinished();
            ASSERT_EQ(near.resultCount(), 1);
            ASSERT_TRUE(near.result().has_value());
            EXPECT_EQ(meeting(*near.result(), cut), meeting(all, cut));
            if (!layout.keyLike)
                ++plainAreas;
            if (!read) {
                EXPECT_EQ(read.error(), SecretScanner::ReadFailure::stopped);
                ++leftUnread;
            } else {
                // Read to its end: the same reading as without an area.
                EXPECT_EQ(SecretScanner::findings(*read, screen.size()).size(), all.size());
            }
        }
    }
    // Areas away from anything like a key leave the rest of the screen
    // unread where it is not near them (on these small screens, the areas
    // of one pane's few lines).
    EXPECT_GE(leftUnread, 3);
    EXPECT_GT(plainAreas, 0);
}

// Asked once the whole screen has been read, the answer is the whole
// reading's, and a reading that failed is no answer of findings.
TEST(ScreenScanTest, askedLateTheWholeReadingAnswers)
{
    SecretFinding found;
    found.kind = SecretFinding::Kind::token;
    found.rect = QRectF(10, 10, 50, 12);
    ScreenScan read(QSize(200, 100));
    read.wholeScanned(QList<SecretFinding>{found});
    const QFuture<Captured::SecretScan> near = read.near(QRect(0, 0, 100, 50));
    ASSERT_TRUE(near.isFinished());
    ASSERT_TRUE(near.result().has_value());
    EXPECT_EQ(near.result()->size(), 1);

    ScreenScan failed(QSize(200, 100));
    const QFuture<Captured::SecretScan> waiting = failed.near(QRect(0, 0, 100, 50));
    EXPECT_FALSE(waiting.isFinished());
    failed.wholeScanned(std::unexpected(SecretScanner::ReadFailure::readFailed));
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_FALSE(waiting.result().has_value());
}

} // namespace
} // namespace tolvan
