#include "secrets/OCRNormalizer.h"

#include <gtest/gtest.h>

#include <QList>

using namespace tolvan;

TEST(OCRNormalizer, MapsLookalikesToAsciiAndKeepsTheLength)
{
    const QList<std::pair<QString, QString>> cases{
        {QString::fromUtf16(u"p\u0430ssw\u043Erd"), "password"},   // Cyrillic a and o
        {"|ine", "line"},                                           // bar for a small L
        {QString::fromUtf16(u"a\u2014b\u2013c\u2212d"), "a-b-c-d"}, // dashes
        {QString::fromUtf16(u"3\u00D74"), "3x4"},
        {QString::fromUtf16(u"\u00D8\u00F8"), "00"},
        {QString::fromUtf16(u"\u0417\u0437\u0431"), "336"}, // Ze, ze, be
        {QString::fromUtf16(u"\u0391\u039A\u0399\u0391"), "AKIA"}, // Greek capitals
        {QString::fromUtf16(u"vM5\u00A344"), "vM5f44"}, // pound sign for an f
        {QString::fromUtf16(u"\u201Cx\u201D \u2018y\u2019 \u2039z\u203A"), "\"x\" 'y' <z>"},
        {"", ""},
        {"plain ascii 123", "plain ascii 123"},
    };
    for (const auto& [in, out] : cases) {
        const QString n = OCRNormalizer::normalize(in);
        EXPECT_EQ(n, out) << in.toStdString();
        EXPECT_EQ(n.size(), in.size());
    }
}

TEST(OCRNormalizer, AKeyCombinedWithAMarkIsAnotherCharacterAndStays)
{
    // Cyrillic o with a combining acute, and a bar with a combining ring.
    const QString text = QString::fromUtf16(u"\u043E\u0301 |\u030A \u043E");
    EXPECT_EQ(OCRNormalizer::normalize(text), QString::fromUtf16(u"\u043E\u0301 |\u030A o"));
}

TEST(OCRNormalizer, LatinWithLookalikes)
{
    const QList<std::pair<QString, bool>> cases{
        {QString::fromUtf16(u"passw\u043Erd"), true},                  // one Cyrillic o in Latin
        {QString::fromUtf16(u"\u043F\u0440\u0438\u0432\u0435\u0442"), false}, // Cyrillic with pe
        {QString::fromUtf16(u"\u0410\u0412\u0415"), false},              // look-alikes only
        {"password", false},
        {"123-456", false},
        {QString::fromUtf16(u"a\u2014b|c"), false}, // non-letter keys do not count
        {QString::fromUtf16(u"caf\u00E9\u043E"), false}, // another non-ASCII letter
    };
    for (const auto& [word, expected] : cases)
        EXPECT_EQ(OCRNormalizer::isLatinWithLookalikes(word), expected) << word.toStdString();
}
