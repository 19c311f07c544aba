#include "secrets/OCRLine.h"
#include "secrets/SecretFinding.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tolvan;
using Kind = SecretFinding::Kind;

namespace {

QString bullets(int n)
{
    return QString(n, QChar(0x2022));
}

QString masked(const QString& text)
{
    SecretFinding f;
    f.text = text;
    return f.masked();
}

} // namespace

TEST(SecretFinding, KindRawValuesRoundTripAndParseCaseSensitively)
{
    const QList<std::pair<Kind, QString>> kinds{{Kind::apiKey, "API key"},
                                                {Kind::token, "token"},
                                                {Kind::password, "password"},
                                                {Kind::privateKey, "private key"},
                                                {Kind::connectionString, "connection string"}};
    for (const auto& [kind, raw] : kinds) {
        EXPECT_EQ(SecretFinding::toString(kind), raw);
        EXPECT_EQ(SecretFinding::fromString(raw), kind) << raw.toStdString();
    }
    for (const char* bad : {"api key", "Token", "API Key", "", "token "})
        EXPECT_EQ(SecretFinding::fromString(QString::fromUtf8(bad)), std::nullopt) << bad;

    QSet<Kind> set{Kind::apiKey, Kind::token, Kind::apiKey};
    EXPECT_EQ(set.size(), 2);
}

TEST(SecretFinding, MaskedCountsCharactersAndShowsOnlyTheEnds)
{
    EXPECT_EQ(masked(""), "");
    EXPECT_EQ(masked("0123456789"), bullets(10));
    EXPECT_EQ(masked("abcdefghijk"), "ab" + bullets(6) + "hijk"); // 11: longer than the text
    EXPECT_EQ(masked("abcdefghijklmnopqrstuvw"), "abcde" + bullets(6) + "tuvw");          // 23
    EXPECT_EQ(masked("abcdefghijklmnopqrstuvwx"), "abcdef" + bullets(6) + "uvwx");        // 24
    EXPECT_EQ(masked(QString(100, u'z')), "zzzzzz" + bullets(6) + "zzzz");
}

TEST(SecretFinding, MaskedNeverSplitsACharacterOfSeveralCodePoints)
{
    // A thumbs-up with a skin-tone modifier: two surrogate pairs, one character.
    const QString thumb = QString::fromUtf16(u"\U0001F44D\U0001F3FD");
    const QString text = "abcdefghij" + thumb; // 11 characters
    EXPECT_EQ(masked(text), "ab" + bullets(6) + "hij" + thumb);
    // Ten characters of which one is built of two code points: all bullets.
    EXPECT_EQ(masked("abcdefghi" + thumb), bullets(10));
}

TEST(SecretFinding, EqualityIsByIdAlone)
{
    SecretFinding a;
    a.rect = QRectF(0, 0, 10, 10);
    a.text = "x";
    SecretFinding b = a;
    b.rect = QRectF(5, 5, 1, 1);
    EXPECT_EQ(a, b);

    SecretFinding c = a;
    c.id = QUuid::createUuid();
    EXPECT_NE(a, c);
    EXPECT_NE(SecretFinding{}.id, SecretFinding{}.id);
}

TEST(OCRLine, ShiftedMovesRectAndBoxAndKeepsTheRest)
{
    OCRLine line;
    line.raw = "hello world";
    line.rect = QRectF(10, 20, 110, 12);
    line.confidence = 0.75f;
    line.cut = true;
    line.box = [](qsizetype start, qsizetype length) -> std::optional<QRectF> {
        if (start >= 5)
            return std::nullopt;
        return QRectF(10 + 10 * start, 20, 10 * length, 12);
    };

    const OCRLine moved = line.shifted(QPointF(100, -5));
    EXPECT_EQ(moved.raw, line.raw);
    EXPECT_EQ(moved.confidence, 0.75f);
    EXPECT_TRUE(moved.cut);
    EXPECT_EQ(moved.rect, QRectF(110, 15, 110, 12));
    EXPECT_EQ(moved.box(1, 3), QRectF(120, 15, 30, 12));
    EXPECT_EQ(moved.box(6, 2), std::nullopt);
    // The source still answers as before.
    EXPECT_EQ(line.box(1, 3), QRectF(20, 20, 30, 12));

    OCRLine noBox;
    noBox.rect = QRectF(0, 0, 5, 5);
    EXPECT_FALSE(noBox.shifted(QPointF(1, 1)).box);
}
