#include "secrets/SecretScanner.h"
#include "secrets/TokenBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tolvan;
using Kind = SecretFinding::Kind;
using tolvan::test::body;

namespace {

constexpr double charWidth = 10;
constexpr double lineHeight = 20;
const QSize image(1200, 900);

// A line set in a monospace font: each UTF-16 unit is one cell.
OCRLine line(const QString& raw, double x, double y, bool withBox = true)
{
    OCRLine l;
    l.raw = raw;
    l.rect = QRectF(x, y, charWidth * double(raw.size()), lineHeight);
    l.confidence = 0.9f;
    if (withBox) {
        l.box = [x, y](qsizetype start, qsizetype length) -> std::optional<QRectF> {
            return QRectF(x + charWidth * double(start), y, charWidth * double(length), lineHeight);
        };
    }
    return l;
}

// The margins of a box of the line height.
QRectF widened(const QRectF& box)
{
    const double dx = std::max(0.25 * box.height(), 4.0);
    const double dy = std::max(0.2 * box.height(), 3.0);
    return box.adjusted(-dx, -dy, dx, dy);
}

// A key block's area: the margins of one line, whatever the block's height.
QRectF blockArea(const QRectF& block)
{
    return block.adjusted(-std::max(0.25 * lineHeight, 4.0), -std::max(0.2 * lineHeight, 3.0),
                          std::max(0.25 * lineHeight, 4.0), std::max(0.2 * lineHeight, 3.0));
}

const QString github = "ghp_" + body(36);

} // namespace

TEST(SecretFindings, AHitBecomesAWidenedFindingOfItsRange)
{
    const QString raw = "token " + github + " ok";
    for (bool withBox : {true, false}) {
        const auto found = SecretScanner::findings({line(raw, 100, 200, withBox)}, image);
        ASSERT_EQ(found.size(), 1);
        const SecretFinding& f = found[0];
        EXPECT_EQ(f.kind, Kind::token);
        EXPECT_EQ(f.label, "GitHub token");
        EXPECT_EQ(f.text, github);
        EXPECT_EQ(f.rect, widened(QRectF(100 + 6 * charWidth, 200, github.size() * charWidth, lineHeight)));
    }
}

TEST(SecretFindings, SmallBoxesAndTheImageEdge)
{
    OCRLine l = line("id " + github, 50, 50);
    l.box = [](qsizetype, qsizetype) -> std::optional<QRectF> { return QRectF(50, 50, 3, 3); };
    auto found = SecretScanner::findings({l}, image);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].rect, QRectF(46, 47, 11, 9));

    l.box = [](qsizetype, qsizetype) -> std::optional<QRectF> { return QRectF(50, 50, 2, 3); };
    EXPECT_TRUE(SecretScanner::findings({l}, image).isEmpty());

    l.box = [](qsizetype, qsizetype) -> std::optional<QRectF> { return QRectF(1, 1, 3, 3); };
    found = SecretScanner::findings({l}, image);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].rect, QRectF(0, 0, 8, 7));

    // A secret at the right edge ends exactly at the image's width.
    const QString raw = "id " + github;
    const auto edge = SecretScanner::findings({line(raw, 1200 - charWidth * raw.size(), 300)}, image);
    ASSERT_EQ(edge.size(), 1);
    EXPECT_EQ(edge[0].rect.right(), 1200);
}

TEST(SecretFindings, UnplaceableLinesGiveNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString raw = "id " + github;
    QList<OCRLine> bad;
    for (const QRectF& r : {QRectF(10, 10, 0, 0), QRectF(10, 10, nan, 20), QRectF(nan, nan, nan, nan),
                            QRectF(5000, 5000, 400, 20), QRectF(-900, -900, 400, 20), QRectF(400, 10, -400, 20)}) {
        OCRLine l = line(raw, 0, 0, false);
        l.rect = r;
        bad << l;
    }
    EXPECT_TRUE(SecretScanner::findings(bad, image).isEmpty());
    EXPECT_TRUE(SecretScanner::findings({line(raw, 10, 10)}, QSize(0, 0)).isEmpty());

    // A box that answers an inverted rectangle is no box.
    OCRLine inverted = line(raw, 10, 10);
    inverted.box = [](qsizetype, qsizetype) -> std::optional<QRectF> { return QRectF(100, 10, -50, 20); };
    EXPECT_TRUE(SecretScanner::findings({inverted}, image).isEmpty());
}

TEST(SecretFindings, AWrappedTokenIsFoundOnBothLines)
{
    // 25 units of a Hugging Face token end the first line (no digits there,
    // so the line alone looks like nothing); its last 8 are the line below.
    const QString first = "set HF=hf_AbCdEfGhJkMnPqRsTuVwXy";
    const QString second = "Z2a3B4c5";
    const auto found = SecretScanner::findings({line(first, 40, 100), line(second, 40, 122)}, image);
    ASSERT_EQ(found.size(), 2);
    QStringList labels{found[0].label, found[1].label};
    labels.sort();
    EXPECT_EQ(labels, QStringList({"Hugging Face token", "Hugging Face token (continued)"}));
    // The lines are 2 pixels apart: each piece's cover ends at the other's ink.
    for (const SecretFinding& f : found) {
        if (f.label.endsWith("(continued)")) {
            QRectF area = widened(QRectF(40, 122, 8 * charWidth, lineHeight));
            area.setTop(120);
            EXPECT_EQ(f.rect, area);
            EXPECT_EQ(f.text, second);
        } else {
            QRectF area = widened(QRectF(40 + 7 * charWidth, 100, 25 * charWidth, lineHeight));
            area.setBottom(122);
            EXPECT_EQ(f.rect, area);
        }
    }

    // The line below must open with a token that ends at a closing sign or
    // the end: a following word breaks the chain.
    EXPECT_TRUE(SecretScanner::findings({line(first, 40, 100), line(second + " more", 40, 122)}, image).isEmpty());
    // Too far to the side, or too far down: no continuation.
    EXPECT_TRUE(SecretScanner::findings({line(first, 40, 100), line(second, 200, 122)}, image).isEmpty());
    EXPECT_TRUE(SecretScanner::findings({line(first, 40, 100), line(second, 40, 141)}, image).isEmpty());
}

TEST(SecretFindings, AThreeLineValueNeedsAnUnbrokenMiddle)
{
    // An npm token (npm_ + 30 or more) split 14 / 20 / 8 over three lines.
    const QString first = "token npm_AbCdEfGhJkMnPqRsTu";
    const QString middle = "VwXyZaBcDeFgHjKmNpQr";
    const QString last = "StUv2345";
    const auto three = SecretScanner::findings({line(first, 40, 100), line(middle, 40, 122), line(last, 40, 144)},
                                               image);
    int continued = 0;
    bool lastLineCovered = false;
    for (const SecretFinding& f : three) {
        continued += f.label.endsWith("(continued)") ? 1 : 0;
        lastLineCovered = lastLineCovered || f.rect.contains(QPointF(60, 154));
    }
    EXPECT_EQ(continued, 2);
    EXPECT_TRUE(lastLineCovered);

    // A middle line that is not one token ends the chain there; the token
    // then never completes and nothing is found.
    const auto broken = SecretScanner::findings(
        {line(first, 40, 100), line("VwXyZaBcDe, FgHjKmNpQr", 40, 122), line(last, 40, 144)}, image);
    for (const SecretFinding& f : broken)
        EXPECT_FALSE(f.rect.contains(QPointF(60, 154)));
}

TEST(SecretFindings, AShortTokenEndingInASeparatorStartsAChain)
{
    // The Slack token's body is cut at a hyphen after a short run; the rest
    // (no digits) does not look random on its own line.
    const QString first = "slack xoxb-1234567890-";
    const QString second = "AbcDefGhiJkLmNoPqRsTuVwX";
    const auto found = SecretScanner::findings({line(first, 40, 100), line(second, 40, 122)}, image);
    QStringList labels;
    for (const SecretFinding& f : found)
        labels << f.label;
    EXPECT_TRUE(labels.contains("Slack token (continued)")) << labels.join(", ").toStdString();
}

TEST(SecretFindings, APrivateKeyBlockIsOneFindingEvenWithABlankInsideABodyLine)
{
    QList<OCRLine> lines;
    double y = 100;
    lines << line("-----BEGIN OPENSSH PRIVATE KEY-----", 40, y);
    QStringList body;
    body << "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW"
         << "QyNTUxOQAAACDJ6dYv3C4kGx0p 2u3ZDKrH0g0kC6yR1rK8tS9e3QAAAJhgmLRfYJi0XwAAA" // a blank read into it
         << "AtzcWgtZWQyNTUxOQAAACDJ6dYv3C4kGx0p2u3ZDKrH0g0kC6yR1rK8tS9e3QAAAEB7dHJ"
         << "lc3QAAAAAAQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi";
    for (const QString& b : body)
        lines << line(b, 40, y += 22);
    lines << line("-----END OPENSSH PRIVATE KEY-----", 40, y += 22);

    const auto found = SecretScanner::findings(lines, image);
    ASSERT_EQ(found.size(), 1);
    const SecretFinding& key = found[0];
    EXPECT_EQ(key.kind, Kind::privateKey);
    EXPECT_EQ(key.label, "private key");
    EXPECT_EQ(key.text, "-----BEGIN OPENSSH PRIVATE KEY-----");
    QRectF block = lines.first().rect;
    for (const OCRLine& l : lines)
        block = block.united(l.rect);
    EXPECT_EQ(key.rect, blockArea(block));
}

TEST(SecretFindings, KeyBlockEnds)
{
    const QString longBody = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7";
    // A short last body line is the key's too: right above the end marker,
    // it and the marker are covered with the block.
    QList<OCRLine> lines{line("-----BEGIN PRIVATE KEY-----", 40, 100), line(longBody, 40, 122),
                         line("Ab3dE5gH7j==", 40, 144), line("-----END PRIVATE KEY-----", 40, 166)};
    auto found = SecretScanner::findings(lines, image);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found[0].kind, Kind::privateKey);
    EXPECT_EQ(found[0].rect, blockArea(lines[0].rect.united(lines[1].rect).united(lines[3].rect)));
    // Without the marker below it, a short line ends the block: the cover
    // stops where its ink starts.
    lines.removeLast();
    found = SecretScanner::findings(lines, image);
    ASSERT_FALSE(found.isEmpty());
    QRectF area = blockArea(lines[0].rect.united(lines[1].rect));
    area.setBottom(lines[2].rect.top());
    EXPECT_EQ(found[0].rect, area);

    // A begin line alone still makes a finding.
    found = SecretScanner::findings({line("-----BEGIN EC PRIVATE KEY-----", 40, 100)}, image);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].rect, widened(QRectF(40, 100, 30 * charWidth, lineHeight)));

    // A gap of twice the next line's height ends the block.
    found = SecretScanner::findings({line("-----BEGIN PRIVATE KEY-----", 40, 100), line(longBody, 40, 160)}, image);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found[0].rect, widened(QRectF(40, 100, 27 * charWidth, lineHeight)));

    // Lines are taken in order of their top edge, whatever order they come in.
    lines = {line("-----END PRIVATE KEY-----", 40, 144), line(longBody, 40, 122),
             line("-----BEGIN PRIVATE KEY-----", 40, 100)};
    found = SecretScanner::findings(lines, image);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found[0].rect, blockArea(lines[0].rect.united(lines[1].rect).united(lines[2].rect)));
}

TEST(SecretFindings, DuplicatesGoAndTheLargestComesFirst)
{
    // The same token found by the line and by a one-line-lower duplicate
    // line at nearly the same place: one finding.
    const QString raw = "id " + github;
    auto found = SecretScanner::findings({line(raw, 40, 100), line(raw, 42, 101)}, image);
    EXPECT_EQ(found.size(), 1);

    // Two secrets that overlap by less than half of the smaller both stay,
    // the larger first.
    const QString shortToken = "npm_" + body(30, 3);
    found = SecretScanner::findings({line("id " + shortToken, 40, 100), line(raw, 40 + 20 * charWidth, 110)}, image);
    ASSERT_EQ(found.size(), 2);
    EXPECT_GE(found[0].rect.width() * found[0].rect.height(), found[1].rect.width() * found[1].rect.height());
    EXPECT_EQ(found[0].label, "GitHub token");
}

TEST(SecretFindings, AWrappedValueEndsInAShortPieceOrAfterAStrayMark)
{
    const QString token = "ghp_" + body(36, 4);
    const QString first = "export GITHUB_TOKEN=" + token.first(36);
    const QString rest = token.sliced(36); // 4 characters
    struct Case {
        QString second;
        qsizetype skip; // stray units before the continuation
    };
    for (const Case& c : {Case{rest, 0}, Case{"\u2018" + rest, 1}, Case{"| " + rest, 2}}) {
        SCOPED_TRACE(c.second.toStdString());
        const auto found = SecretScanner::findings({line(first, 40, 100), line(c.second, 40, 122)}, image);
        const auto continued = std::find_if(found.cbegin(), found.cend(),
                                            [](const SecretFinding& f) { return f.label.endsWith("(continued)"); });
        ASSERT_NE(continued, found.cend());
        QRectF area = widened(QRectF(40 + c.skip * charWidth, 122, 4 * charWidth, lineHeight));
        area.setTop(120); // the first line's ink ends 2 pixels above
        EXPECT_EQ(continued->rect, area);
        EXPECT_EQ(continued->text, rest);
    }
    // A short line below that is not the whole line's token is no piece.
    EXPECT_TRUE(SecretScanner::findings({line(first, 40, 100), line(rest + " ok", 40, 122)}, image).size() <= 1);
}

TEST(SecretFindings, AnUnderscoreReadAtAWrappedRowsEdgeDoesNotCutTheValue)
{
    // A Slack token has no "_"; one read at the first row's right edge
    // would end it there. A value that holds "_" keeps it at the edge.
    const QString slack = "xoxb-186149811471-5839621042331-2meRUA3jMTyg04gaKP6XD526";
    const QString pat = "github_pat_" + body(22, 5) + "_" + body(59, 6);
    struct Case {
        QString first, second, value;
    };
    for (const Case& c : {Case{"SLACK_TOKEN=" + slack.first(40) + "_", slack.sliced(40), slack},
                          Case{"GH_TOKEN=" + pat.first(33) + "_", pat.sliced(34), pat}}) {
        SCOPED_TRACE(c.first.toStdString());
        const auto found = SecretScanner::findings({line(c.first, 40, 100), line(c.second, 40, 122)}, image);
        const auto continued = std::find_if(found.cbegin(), found.cend(),
                                            [](const SecretFinding& f) { return f.label.endsWith("(continued)"); });
        ASSERT_NE(continued, found.cend());
        EXPECT_EQ(continued->text, c.second);
        const bool firstCovered = std::any_of(found.cbegin(), found.cend(), [&](const SecretFinding& f) {
            return f.rect.contains(QPointF(40 + (c.first.size() - 2) * charWidth, 110));
        });
        EXPECT_TRUE(firstCovered);
    }
}

TEST(SecretFindings, AKeyBlockCoverStaysOffTheLinesAroundIt)
{
    const QString longBody = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7";
    // Lines set closer than the block's margins above and below it.
    const QList<OCRLine> lines{line("$ cat deploy/key.pem", 40, 78), line("-----BEGIN PRIVATE KEY-----", 40, 100),
                               line(longBody, 40, 122), line("-----END PRIVATE KEY-----", 40, 144),
                               line("$ ls -l deploy", 40, 166),
                               // beside the block, not above or below it
                               line("NOTES", 900, 96)};
    const auto found = SecretScanner::findings(lines, image);
    ASSERT_EQ(found.size(), 1);
    const QRectF block = lines[1].rect.united(lines[2].rect).united(lines[3].rect);
    EXPECT_EQ(found[0].rect.top(), lines[0].rect.bottom());
    EXPECT_EQ(found[0].rect.bottom(), lines[4].rect.top());
    EXPECT_EQ(found[0].rect.left(), blockArea(block).left());
    EXPECT_EQ(found[0].rect.right(), blockArea(block).right());

    // A PGP block's body follows a blank line.
    const auto pgp = SecretScanner::findings({line("-----BEGIN PGP PRIVATE KEY BLOCK-----", 40, 100),
                                              line("lQVYBG" + longBody, 40, 144), line(longBody, 40, 166)},
                                             image);
    ASSERT_EQ(pgp.size(), 1);
    EXPECT_EQ(pgp[0].rect.bottom(), blockArea(QRectF(40, 166, 10, lineHeight)).bottom());
}

TEST(SecretFindings, AFindingCoverStaysOffTheInkOfTheLinesAboveAndBelow)
{
    // The token's line at y 100; its margins reach 4 pixels up and down.
    const QString raw = "token " + github;
    const QRectF box(40 + 6 * charWidth, 100, github.size() * charWidth, lineHeight);
    struct Case {
        const char* what;
        QList<OCRLine> around;
        double top;
        double bottom;
    };
    const Case cases[] = {
        {"room above and below", {line("$ env | sort", 40, 60), line("$ exit 0", 40, 140)}, 96, 124},
        {"tight lines above and below", {line("$ env | sort", 40, 78), line("$ exit 0", 40, 122)}, 98, 122},
        {"lines that overlap the box's edges", {line("$ env | sort", 40, 84), line("$ exit 0", 40, 116)}, 100, 120},
        {"tight lines beside the box", {line("NOTES", 900, 78), line("TODO", 900, 122)}, 96, 124},
        {"a line on the same row", {line("# set", 900, 101)}, 96, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<OCRLine> lines = c.around;
        lines.prepend(line(raw, 40, 100));
        const auto found = SecretScanner::findings(lines, image);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].rect.top(), c.top);
        EXPECT_EQ(found[0].rect.bottom(), c.bottom);
        EXPECT_EQ(found[0].rect.left(), widened(box).left());
        EXPECT_EQ(found[0].rect.right(), widened(box).right());
    }
}

TEST(SecretFindings, PublicKeyAndCertificateBodiesAreLeftAlone)
{
    const QStringList bodies{body(64, 11), body(64, 12), body(40, 13) + "IDAQAB"};
    for (const QString& marker : {QString("PUBLIC KEY"), QString("CERTIFICATE"), QString("PGP PUBLIC KEY BLOCK")}) {
        SCOPED_TRACE(marker.toStdString());
        QList<OCRLine> lines{line("-----BEGIN " + marker + "-----", 40, 100)};
        double y = 100;
        for (const QString& b : bodies)
            lines << line(b, 40, y += 22);
        lines << line("-----END " + marker + "-----", 40, y += 22);
        EXPECT_TRUE(SecretScanner::findings(lines, image).isEmpty());
    }
    // The same lines alone look random, and a rule's secret inside the block
    // is still found.
    EXPECT_FALSE(SecretScanner::findings({line(bodies[0], 40, 122)}, image).isEmpty());
    EXPECT_EQ(SecretScanner::findings({line("-----BEGIN CERTIFICATE-----", 40, 100), line(github, 40, 122)}, image)
                  .size(),
              1);
}

TEST(SecretFindings, AValueInATableColumnNamedForASecretIsCovered)
{
    const QString password = "Kq7#vLm2xPz9";
    const QString token = body(20, 21);
    const auto values = [](const QList<SecretFinding>& found) {
        QStringList out;
        for (const SecretFinding& f : found)
            out << f.text;
        out.sort();
        return out;
    };
    // Markdown, cell by cell.
    auto found = SecretScanner::findings({line("| Service  | Login  | Password     |", 40, 100),
                                          line("|----------|--------|--------------|", 40, 122),
                                          line("| grafana  | admin  | " + password + " |", 40, 144)},
                                         image);
    EXPECT_EQ(values(found), QStringList{password});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].label, "value of Password");
    EXPECT_EQ(found[0].kind, Kind::password);

    // A database client's output with a separator misread in a row: the
    // value under the header's name.
    found = SecretScanner::findings({line(" id | username | api_token", 40, 100),
                                     line("----+----------+---------------------", 40, 122),
                                     line("  1 l alice    | " + token, 40, 144)},
                                    image);
    EXPECT_EQ(values(found), QStringList{token});

    // A key/value table names its rows, not secrets; a column of names is
    // not a column of secrets.
    EXPECT_TRUE(SecretScanner::findings({line("| Key     | Value |", 40, 100), line("| timeout | 30s2x |", 40, 122)},
                                        image)
                    .isEmpty());
    EXPECT_TRUE(SecretScanner::findings({line("| Password policy | Owner |", 40, 100),
                                         line("| rotate9x        | ops   |", 40, 122)},
                                        image)
                    .isEmpty());
}

TEST(SecretFindings, HugeAndDenseScreensEnd)
{
    // A line of 100,000 characters that looks like a table header, a key
    // block of 5,000 lines and a screen full of Base64: each ends, the
    // block is covered, and nothing reads past a line.
    QString header;
    for (int i = 0; i < 10000; ++i)
        header += "| Password ";
    // A line of one 100,000-unit name run together with no "=" in it.
    QList<OCRLine> lines{line(header, 0, 10), line("| " + body(20) + " |", 0, 32),
                         line("x " + QString(100000, u'a') + " b", 0, 34)};
    lines << line("-----BEGIN PRIVATE KEY-----", 40, 60);
    for (int i = 0; i < 5000; ++i)
        lines << line(body(64, i), 40, 82 + 22 * i);
    const QSize tall(1200, 82 + 22 * 5001);
    const auto found = SecretScanner::findings(lines, tall);
    EXPECT_TRUE(std::any_of(found.cbegin(), found.cend(),
                            [](const SecretFinding& f) { return f.kind == Kind::privateKey; }));

    QList<OCRLine> dense;
    for (int i = 0; i < 400; ++i)
        dense << line(body(110, i), 0, 22 * i);
    // Lines of one token each, too long for a loose token: at most one
    // finding per piece of a line.
    EXPECT_LE(SecretScanner::findings(dense, QSize(1200, 22 * 400)).size(), 4 * dense.size());
}

TEST(SecretFindings, AWrappedValueWithBlanksReadInsideItsRowsIsCoveredOnEveryRow)
{
    // Recognition put a blank inside the first row's end and inside the
    // rows below; every row is still the value's.
    const QString openai = "sk-proj-TWZCUIQt6cocK1eryShDySQu0kkqH-i4A0pcZautzWu1RYaa1vAz_GVWW9hTPix0W69PaW3Rv0iYxHPu";
    const QString slack = "xoxb-460174470366-1579290559329-LcPo5r1AsxiK7v9gRdj1nhjo";
    struct Case {
        QStringList rows;
    };
    const Case cases[] = {
        {{"OPENAI_API_KEY=" + openai.first(22) + " " + openai.sliced(22, 18),
          openai.sliced(40, 12) + " " + openai.sliced(52)}},
        {{"$ export SLACK_TOKEN=" + slack.first(22), slack.sliced(22, 17) + " " + slack.sliced(39, 13) + " nhjo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.join(u'/').toStdString());
        QList<OCRLine> lines;
        for (qsizetype r = 0; r < c.rows.size(); ++r)
            lines << line(c.rows[r], 40, 100 + 22 * double(r));
        const auto found = SecretScanner::findings(lines, image);
        for (qsizetype r = 0; r < c.rows.size(); ++r) {
            // The last unit of the first row and the unit after the second
            // row's first blank are both painted.
            const qsizetype unit = r == 0 ? c.rows[0].size() - 1 : c.rows[r].indexOf(u' ') + 1;
            const QPointF at(40 + (double(unit) + 0.5) * charWidth, 110 + 22 * double(r));
            EXPECT_TRUE(std::any_of(found.cbegin(), found.cend(), [&](const SecretFinding& f) {
                return f.rect.contains(at);
            })) << "row " << r;
        }
    }
    // Nor to the next setting of the file.
    for (const QString& next : {QStringLiteral("SMTP_PASSWORD=\"****************\""),
                                QStringLiteral("-SMTP_PASSWORD=\"****************\"")}) {
        const auto found = SecretScanner::findings(
            {line("STRIPE_SECRET_KEY=sk_live_" + body(24, 5), 40, 100), line(next, 40, 122)}, image);
        for (const SecretFinding& f : found)
            EXPECT_LT(f.rect.top(), 122 - 2) << next.toStdString() << " " << f.text.toStdString();
    }
    // A token above a line of words is not joined to it.
    const auto alone = SecretScanner::findings(
        {line("GITHUB_TOKEN=" + github, 40, 100), line("Fix2 login Redirect9 now", 40, 122)}, image);
    for (const SecretFinding& f : alone)
        EXPECT_LT(f.rect.top(), 122 - 2) << f.text.toStdString();
}

namespace {

// Whether a finding covers the middle of unit `unit` of a line set at
// (x, y) by line().
bool coveredAt(const QList<SecretFinding>& found, double x, double y, qsizetype unit)
{
    const QPointF at(x + (double(unit) + 0.5) * charWidth, y + lineHeight / 2);
    return std::any_of(found.cbegin(), found.cend(), [&](const SecretFinding& f) { return f.rect.contains(at); });
}

// Rows of a screen: the text read and the column its first unit stands in.
struct ScreenRow {
    QString text;
    int column = 0;
};

QList<OCRLine> rowsAt(const QList<ScreenRow>& rows, double x = 20, double y = 100)
{
    QList<OCRLine> lines;
    for (qsizetype r = 0; r < rows.size(); ++r)
        lines << line(rows[r].text, x + rows[r].column * charWidth, y + 22 * double(r));
    return lines;
}

} // namespace

TEST(SecretFindings, EveryRowOfAWrappedValueIsCovered)
{
    const QString azure = body(30, 31) + "+" + body(30, 37) + "/" + body(24, 38) + "==";
    const QString anthropic = "sk-ant-api03-" + body(40, 32) + "-" + body(52, 33) + "AA";
    const QString pat = "github_pat_11" + body(20, 34) + "_" + body(59, 35);
    const QString sentry = "sntrys_" + body(120, 36);
    const QString conn = "var blob = new BlobServiceClient(\"DefaultEndpointsProtocol=https;AccountName=shop;";
    struct Case {
        const char* what;
        QList<ScreenRow> rows;
        // Each row's first and last unit of the value.
        QList<std::pair<qsizetype, qsizetype>> value;
    };
    const Case cases[] = {
        {"a connection string's key cut a few units after its name",
         {{conn + "AccountKey=" + azure.first(7)}, {azure.sliced(7) + ";EndpointSuffix=cor"}, {"e.windows.net\");"}},
         {{conn.size() + 11, conn.size() + 17}, {0, azure.size() - 8}}},
        {"a connection string's key that starts the row below",
         {{QString(conn).replace("=shop;", "=contosoprod;") + "AccountKey="}, {azure + ";Endpoint"}, {"Suffix=core.windows.net\");"}},
         {{-1, -1}, {0, azure.size() - 1}}},
        {"a connection string's name cut in two",
         {{conn + "Acco"}, {"untKey=" + azure.first(60)}, {azure.sliced(60) + ";EndpointSuffix=core.windows.net\");"}},
         {{-1, -1}, {7, 66}, {0, azure.size() - 61}}},
        {"a connection string's name cut in two with a mark read at the cut",
         {{conn + "Acco-"}, {"untKey=" + azure.first(60)}, {azure.sliced(60) + ";EndpointSuffix=core.windows.net\");"}},
         {{-1, -1}, {7, 66}, {0, azure.size() - 61}}},
        {"a value an editor wrapped at the blank before it",
         {{"57   api_secret:"}, {body(40, 44) + "\"", 5}, {"58 # the longest line of the screen, far wider than the setting"}},
         {{-1, -1}, {0, 39}}},
        {"a short last piece with JSON punctuation and blanks after it",
         {{"  \"github\": { \"token\": \"" + pat.first(pat.size() - 5)}, {pat.last(5) + "\" },"}},
         {{24, 23 + pat.size() - 5}, {0, 4}}},
        {"a short last piece closed by a call",
         {{"var sg = new SendGridClient(\"" + pat.first(60)}, {pat.sliced(60, 4) + "\");"}},
         {{29, 88}, {0, 3}}},
        {"a row below opening with a short piece and a blank read for an underscore",
         {{"ANTHROPIC_API_KEY=" + anthropic.first(82)}, {anthropic.sliced(82, 3) + " " + anthropic.sliced(86)}},
         {{18, 99}, {0, anthropic.size() - 83}}},
        {"a value soft-wrapped by an editor: the rows below have no number and start at the indent",
         {{"180 - run: ./deploy.sh --token " + sentry.first(60)}, {sentry.sliced(60, 57), 10}, {sentry.sliced(117), 10}},
         {{31, 90}, {0, 56}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<OCRLine> lines = rowsAt(c.rows);
        const auto found = SecretScanner::findings(lines, image);
        for (qsizetype r = 0; r < c.value.size(); ++r) {
            const auto [from, to] = c.value[r];
            if (from < 0)
                continue;
            EXPECT_TRUE(coveredAt(found, lines[r].rect.left(), lines[r].rect.top(), from)) << "row " << r;
            EXPECT_TRUE(coveredAt(found, lines[r].rect.left(), lines[r].rect.top(), to)) << "row " << r;
        }
    }
}

TEST(SecretFindings, ARowIsAContinuationOnlyWhereTheValueAboveCouldGoOn)
{
    const QString orouter = "sk-or-v1-" + QString("0123456789abcdef").repeated(4);
    struct Case {
        const char* what;
        QList<ScreenRow> rows;
    };
    const Case cases[] = {
        {"a file name under a complete GitHub token", {{"GITHUB_TOKEN=" + github}, {"settings.local.json"}}},
        {"a JSON key under a complete OpenRouter key", {{"OPENROUTER_KEY=" + orouter}, {"\"client_secret_id\":"}}},
        {"a setting under a complete GitHub token", {{"export GH_TOKEN=" + github}, {"wpa_passphrase="}}},
        {"an editor's next line number and its text",
         {{"12 GITHUB_TOKEN=" + github}, {"13 c9f2Kq7BvX3mLp8TzR4w"}}},
        {"a name being set, cut after its first units", {{"  name: api"}, {"deploy-production-eu"}}},
        {"a number read alone in an editor's gutter", {{"41 token: " + body(30, 40)}, {"42", -3}}},
        {"an editor's next numbered line under a short setting",
         {{"12 SECRET_KEY=Kq7vX2"}, {"13 config/settings.py"}, {"# the longest line of the screen, far wider than the setting"}}},
        {"a short setting that ends well before the screen's edge",
         {{"SECRET_KEY=Kq7vX2"}, {"config/settings.py"}, {"# the longest line of the screen, far wider than the setting"}}},
        {"a short password that ends well before the screen's edge",
         {{"  password: \"hunter2x"}, {"deploymentNameXy\","}, {"# the longest line of the screen, far wider than the setting"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<OCRLine> lines = rowsAt(c.rows);
        for (const SecretFinding& f : SecretScanner::findings(lines, image))
            EXPECT_LT(f.rect.top(), lines[1].rect.top() - 2) << f.label.toStdString() << " " << f.text.toStdString();
    }
}

TEST(SecretFindings, AConnectionStringNameCutByTheScreenStillNamesItsKey)
{
    // The rows below alone hold a long Base64 run with no name; the key is
    // known as a storage key only from "AccountKey=" across the cut.
    const QString azure = body(30, 41) + "+" + body(30, 42) + "/" + body(24, 43) + "==";
    const QString conn = "var blob = new BlobServiceClient(\"DefaultEndpointsProtocol=https;AccountName=shop;";
    for (const QString& cut : {QStringLiteral("Acco"), QStringLiteral("Acco-")}) {
        SCOPED_TRACE(cut.toStdString());
        const QList<OCRLine> lines = rowsAt({{conn + cut},
                                             {"untKey=" + azure.first(60)},
                                             {azure.sliced(60) + ";EndpointSuffix=core.windows.net\");"}});
        const auto found = SecretScanner::findings(lines, image);
        for (qsizetype r : {1, 2}) {
            const QPointF at(lines[r].rect.left() + 12 * charWidth, lines[r].rect.center().y());
            EXPECT_TRUE(std::any_of(found.cbegin(), found.cend(), [&](const SecretFinding& f) {
                return f.rect.contains(at) && f.label.startsWith("Azure");
            })) << "row " << r;
        }
    }
}

TEST(SecretFindings, APgpPrivateBlockIsCoveredThroughItsChecksumAndEndLine)
{
    struct Case {
        const char* what;
        QList<ScreenRow> rows;
    };
    QList<ScreenRow> numbered{{"12 -----BEGIN PGP PRIVATE KEY BLOCK-----"}, {"13", 1}};
    QList<ScreenRow> plain{{"-----BEGIN PGP PRIVATE KEY BLOCK-----"}, {"Comment: work laptop"}, {""}};
    for (int i = 0; i < 4; ++i) {
        numbered << ScreenRow{QString::number(14 + i) + " " + body(64, 50 + i)};
        plain << ScreenRow{body(64, 50 + i)};
    }
    // A body line an editor wrapped: its short rest starts at the indent.
    QList<ScreenRow> wrapped = numbered;
    wrapped << ScreenRow{"18 " + body(50, 60)} << ScreenRow{body(14, 61), 3};
    for (QList<ScreenRow>* rows : {&numbered, &wrapped}) {
        const int next = rows == &numbered ? 18 : 19;
        *rows << ScreenRow{QString::number(next) + " " + body(20, 62) + "=="} << ScreenRow{QString::number(next + 1) + " =Xq7B"}
              << ScreenRow{QString::number(next + 2) + " -----END PGP PRIVATE KEY BLOCK-----"};
    }
    plain << ScreenRow{body(20, 62) + "=="} << ScreenRow{"=Xq7B"} << ScreenRow{"-----END PGP PRIVATE KEY BLOCK-----"};
    const Case cases[] = {{"in an editor with line numbers", numbered},
                          {"with a body line the editor wrapped", wrapped},
                          {"with an armour header", plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<ScreenRow> rows = c.rows;
        rows.removeIf([](const ScreenRow& r) { return r.text.isEmpty(); });
        const QList<OCRLine> lines = rowsAt(rows);
        const auto found = SecretScanner::findings(lines, image);
        const auto key = std::find_if(found.cbegin(), found.cend(),
                                      [](const SecretFinding& f) { return f.kind == Kind::privateKey; });
        ASSERT_NE(key, found.cend());
        // The end line and the checksum above it are inside the cover.
        EXPECT_GE(key->rect.bottom(), lines.last().rect.bottom());
        EXPECT_LE(key->rect.top(), lines.first().rect.top());
    }
}

TEST(SecretFindings, TheDocumentedSampleTokenWrappedOverThreeRowsIsLeftAlone)
{
    const QString sample = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0"
                           "IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
    // A token of the same shape that no one published is covered on every row.
    const QString own = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiI" + body(60, 70) + "." + body(43, 71);
    for (const QString& token : {sample, own}) {
        SCOPED_TRACE(token.toStdString());
        const QString head = "88 const demo = '";
        const QList<OCRLine> lines =
            rowsAt({{head + token.first(60)}, {token.sliced(60, 56), 3}, {token.sliced(116) + "';", 3}});
        const auto found = SecretScanner::findings(lines, image);
        for (qsizetype r = 0; r < lines.size(); ++r) {
            const qsizetype unit = r == 0 ? head.size() + 30 : 5;
            EXPECT_EQ(coveredAt(found, lines[r].rect.left(), lines[r].rect.top(), unit), token == own) << "row " << r;
        }
    }
}

TEST(SecretFindings, TheRowWrappedOffAnIntegrityHashIsPublicEvenWithAMisreadInside)
{
    // Recognition read an "@" for a "0" inside the hash on the first row.
    const QString hash = body(40, 80) + "0" + body(44, 81) + "==";
    for (const QString& read : {hash, QString(hash).replace(40, 1, "@")}) {
        SCOPED_TRACE(read.toStdString());
        const QList<OCRLine> lines =
            rowsAt({{"85 \"integrity\": \"sha512-" + read.first(60)}, {read.sliced(60) + "\",", 3}});
        for (const SecretFinding& f : SecretScanner::findings(lines, image))
            EXPECT_LT(f.rect.top(), lines[1].rect.top() - 2) << f.label.toStdString() << " " << f.text.toStdString();
    }
}

TEST(SecretFindings, WrappedTokensOfCommonShapesAreCoveredOnEveryRow)
{
    const QString npm = "npm_" + body(36, 90);
    const QString cookie = body(24, 91) + "." + body(40, 92) + "-" + body(30, 93);
    const QString oauth = "ya29.a0" + body(60, 94) + "_" + body(80, 95);
    // A kube config's key data: one line of Base64 that the terminal wraps
    // over many rows.
    const QString keyData = "LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQo" + body(700, 96) + "=";
    struct Case {
        const char* what;
        QString head;
        QString value;
        QString tail;
        int width; // units per row
    };
    const Case cases[] = {
        {"an npm token in .npmrc", "//registry.npmjs.org/:_authToken=", npm, "", 50},
        {"a cookie in a curl command", "curl -H 'Cookie: sessionid=", cookie, "' https://shop.example.com/api", 72},
        {"an OAuth access token in a header", "Authorization: Bearer ", oauth, "", 80},
        {"a JSON access token", "{\"access_token\": \"", oauth, "\", \"expires_in\": 3599}", 80},
        {"a kube config's client key", "    client-key-data: ", keyData, "", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString all = c.head + c.value + c.tail;
        QList<ScreenRow> rows;
        for (qsizetype at = 0; at < all.size(); at += c.width)
            rows << ScreenRow{all.mid(at, c.width)};
        const QList<OCRLine> lines = rowsAt(rows, 20, 40);
        const auto found = SecretScanner::findings(lines, QSize(1200, 40 + 22 * int(rows.size()) + 40));
        for (qsizetype unit = c.head.size(); unit < c.head.size() + c.value.size(); unit += 7) {
            const qsizetype r = unit / c.width;
            EXPECT_TRUE(coveredAt(found, lines[r].rect.left(), lines[r].rect.top(), unit % c.width))
                << c.what << ": row " << r << " unit " << unit % c.width;
        }
    }
}

TEST(SecretFindings, APublicKeyWrappedOverManyRowsIsPublicOnEveryRow)
{
    const QString sshKey = "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAACAQ" + body(640, 100) + "== deploy@build-01";
    const QString sri = "<script src=\"/app.js\" integrity=\"sha384-" + body(64, 101) + "\"></script>";
    // A key its name calls publishable, its prefix misread.
    const QString publishable = "\"stripe\": { \"publishableKey\": \"pk_lLive_" + body(99, 102) + "\" },";
    for (const QString& all : {sshKey, sri, publishable}) {
        SCOPED_TRACE(all.left(40).toStdString());
        QList<ScreenRow> rows;
        for (qsizetype at = 0; at < all.size(); at += 50)
            rows << ScreenRow{all.mid(at, 50)};
        const QList<OCRLine> lines = rowsAt(rows, 20, 40);
        const auto found = SecretScanner::findings(lines, QSize(1200, 40 + 22 * int(rows.size()) + 40));
        for (const SecretFinding& f : found)
            ADD_FAILURE() << f.label.toStdString() << " " << f.text.toStdString();
    }
}

TEST(SecretFindings, ASecretRightBelowAPublicValueIsStillCovered)
{
    // Only loose random tokens are taken for the public value's rows; a
    // vendor's secret key there is named by its own rule.
    const QString secret = "sk_live_" + body(99, 103);
    const QList<OCRLine> lines = rowsAt({{"\"publishableKey\": \"pk_live_" + body(22, 104)}, {secret.first(50)}});
    EXPECT_TRUE(coveredAt(SecretScanner::findings(lines, image), lines[1].rect.left(), lines[1].rect.top(), 20));
}
