#include "secrets/CompiledPattern.h"
#include "secrets/OCRFuzzy.h"

#include <gtest/gtest.h>

using namespace tolvan;

TEST(OCRFuzzy, TableHasEveryLookalikeOnce)
{
    const auto& table = OCRFuzzy::table();
    EXPECT_EQ(table.size(), 34);
    EXPECT_EQ(table.value(u'l'), R"([1lIi|!\]\[])");
    EXPECT_EQ(table.value(u']'), R"([1lIi|!\]\[])");
    EXPECT_EQ(table.value(u'O'), table.value(u'o'));
    EXPECT_NE(table.value(u'B'), table.value(u'b'));
    EXPECT_FALSE(table.contains(u'd'));
    EXPECT_FALSE(table.contains(u'L'));
    EXPECT_FALSE(table.contains(u'\\'));
}

TEST(OCRFuzzy, PrefixFragments)
{
    EXPECT_EQ(OCRFuzzy::prefix(u"ab_1", false), R"(a[6bG][_\-][1lIi|!\]\[])");
    EXPECT_EQ(OCRFuzzy::prefix(u"ab_1", true), R"(a[6bG]_[1lIi|!\]\[])");
    EXPECT_EQ(OCRFuzzy::prefix(u"", false), "");
    EXPECT_EQ(OCRFuzzy::prefix(u"k.t", false), R"(k\.t)");
}

TEST(OCRFuzzy, FragmentsMatchLookalikesAndOnlyThose)
{
    const auto matches = [](QStringView prefix, bool strict, const QString& text) {
        const CompiledPattern p("^" + OCRFuzzy::prefix(prefix, strict) + "$", false);
        EXPECT_TRUE(p.isValid()) << p.errorString().toStdString();
        return p.matchesIn(text);
    };
    EXPECT_TRUE(matches(u"sk_live_", false, "$k-l1ve_"));
    EXPECT_TRUE(matches(u"ghp-", false, "9hp_"));
    EXPECT_TRUE(matches(u"sk-", true, "5k-"));
    EXPECT_FALSE(matches(u"sk-", true, "sk_"));
    EXPECT_TRUE(matches(u"a.b", false, "a.b"));
    EXPECT_FALSE(matches(u"a.b", false, "axb"));
    EXPECT_TRUE(matches(u"i", false, "]"));
    EXPECT_TRUE(matches(u"i", false, "["));
    EXPECT_FALSE(matches(u"k", false, "K")); // only case-insensitive rules widen letters
}
