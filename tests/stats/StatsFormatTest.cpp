#include "stats/StatsFormat.h"

#include "core/AppLanguage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tolvan;

namespace {

const QLocale english(QStringLiteral("en"));
const QLocale russian(QStringLiteral("ru"));

QString nbsp(QString text)
{
    return text.replace(u'_', QChar(0x00a0));
}

TEST(StatsFormatTest, CountsAndCompactNumbers)
{
    struct Case {
        qint64 value;
        QString count, compact, countRu, compactRu;
    };
    const Case cases[] = {
        {0, "0", "0", "0", "0"},
        {9999, "9,999", "9,999", "9_999", "9_999"},
        {10000, "10,000", "10.0K", "10_000", "10,0_тыс."},
        {12345, "12,345", "12.3K", "12_345", "12,3_тыс."},
        {123456, "123,456", "123K", "123_456", "123_тыс."},
        // Rounding that reaches the next word moves to it.
        {999950, "999,950", "1.00M", "999_950", "1,00_млн"},
        {1234567, "1,234,567", "1.23M", "1_234_567", "1,23_млн"},
        {4560000000, "4,560,000,000", "4.56B", "4_560_000_000", "4,56_млрд"},
        {1000000000000000, "1,000,000,000,000,000", "1000T", "1_000_000_000_000_000", "1000_трлн"},
        {std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807", "9,220,000T",
         "9_223_372_036_854_775_807", "9_220_000_трлн"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(StatsFormat::count(c.value, english), c.count);
        EXPECT_EQ(StatsFormat::compact(c.value, english), c.compact);
        EXPECT_EQ(StatsFormat::count(c.value, russian), nbsp(c.countRu));
        EXPECT_EQ(StatsFormat::compact(c.value, russian), nbsp(c.compactRu));
    }
}

TEST(StatsFormatTest, Durations)
{
    struct Case {
        double seconds;
        QString english, russian;
    };
    const Case cases[] = {
        {0, "1 min", "1_мин"},
        {-30, "1 min", "1_мин"},
        {std::nan(""), "1 min", "1_мин"},
        {60, "1 min", "1_мин"},
        {119.4, "1 min", "1_мин"},
        {119.5, "2 min", "2_мин"}, // rounded to whole seconds first
        {3599, "59 min", "59_мин"},
        {3600, "1 hr", "1_ч"},
        {3720, "1 hr, 2 min", "1_ч 2_мин"},
        {7200 + 59, "2 hr", "2_ч"},
        {1e9, "277,777 hr, 46 min", "277_777_ч 46_мин"},
        {std::numeric_limits<double>::infinity(), "1,281,023,894,007,607 hr, 45 min",
         "1_281_023_894_007_607_ч 45_мин"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(StatsFormat::duration(c.seconds, english), c.english);
        EXPECT_EQ(StatsFormat::duration(c.seconds, russian), nbsp(c.russian));
    }
}

TEST(StatsFormatTest, FollowsTheLoadedInterfaceLanguage)
{
    const QString before = loadedAppLanguage();
    setLoadedAppLanguage(QStringLiteral("ru"));
    EXPECT_EQ(StatsFormat::count(9999), nbsp("9_999"));
    EXPECT_EQ(StatsFormat::duration(3720), nbsp("1_ч 2_мин"));
    setLoadedAppLanguage(QStringLiteral("en"));
    EXPECT_EQ(StatsFormat::compact(12345), "12.3K");
    setLoadedAppLanguage(before);
}

} // namespace
