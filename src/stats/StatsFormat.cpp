#include "stats/StatsFormat.h"

#include "core/AppLanguage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvan::StatsFormat {

namespace {

// The words of one language.
struct Words {
    std::array<const char16_t*, 4> compact; // after thousands, millions, billions, trillions
    const char16_t* hours;
    const char16_t* minutes;
    const char16_t* between; // between hours and minutes
};

constexpr Words english{{u"K", u"M", u"B", u"T"}, u" hr", u" min", u", "};
constexpr Words russian{{u"\u00a0тыс.", u"\u00a0млн", u"\u00a0млрд", u"\u00a0трлн"},
                        u"\u00a0ч",
                        u"\u00a0мин",
                        u" "};

const Words& wordsOf(const QLocale& locale)
{
    return locale.language() == QLocale::Russian ? russian : english;
}

quint64 power10(int exponent)
{
    quint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

int digitsOf(quint64 value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Rounded to `keep` significant digits, halves to the even neighbour as the
// platform formatters do. The largest qint64 magnitude rounds to 9.22e18,
// which still fits.
quint64 roundSignificant(quint64 value, int keep)
{
    const int drop = digitsOf(value) - keep;
    if (drop <= 0)
        return value;
    const quint64 unit = power10(drop);
    quint64 kept = value / unit;
    const quint64 rest = value % unit;
    const quint64 half = unit / 2;
    if (rest > half || (rest == half && kept % 2 == 1))
        ++kept;
    return kept * unit;
}

} // namespace

QLocale locale()
{
    const QString language = loadedAppLanguage();
    return QLocale(language.isEmpty() ? QStringLiteral("en") : language);
}

QString count(qint64 value)
{
    return count(value, locale());
}

QString count(qint64 value, const QLocale& locale)
{
    return locale.toString(value);
}

QString compact(qint64 value)
{
    return compact(value, locale());
}

QString compact(qint64 value, const QLocale& locale)
{
    if (value <= 9999)
        return count(value, locale);
    const quint64 magnitude = quint64(value);
    const quint64 rounded = roundSignificant(magnitude, 3);
    // The largest group the rounded number reaches; 999 950 becomes 1.00M,
    // not 1000K.
    int group = 1;
    while (group < 4 && rounded >= power10(3 * (group + 1)))
        ++group;
    const quint64 divisor = power10(3 * group);
    const quint64 whole = rounded / divisor;
    const int decimals = std::max(0, 3 - digitsOf(whole));
    QString text = whole >= 10000 ? locale.toString(qulonglong(whole)) : QString::number(whole);
    if (decimals > 0) {
        const quint64 fraction = (rounded % divisor) / power10(3 * group - decimals);
        text += locale.decimalPoint() + QStringLiteral("%1").arg(fraction, decimals, 10, QLatin1Char('0'));
    }
    return text + QString::fromUtf16(wordsOf(locale).compact[size_t(group - 1)]);
}

QString duration(double seconds)
{
    return duration(seconds, locale());
}

QString duration(double seconds, const QLocale& locale)
{
    // Far beyond any real total, and still exact in a qint64.
    constexpr double most = 4'611'686'018'427'387'904.0; // 2^62
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(std::round(seconds), 0.0, most);
    const auto rounded = qint64(clamped);
    const qint64 shown = std::max<qint64>(rounded, 60);
    const Words& words = wordsOf(locale);
    if (rounded < 3600)
        return count(shown / 60, locale) + QString::fromUtf16(words.minutes);
    const qint64 hours = shown / 3600;
    const qint64 minutes = shown % 3600 / 60;
    QString text = count(hours, locale) + QString::fromUtf16(words.hours);
    if (minutes > 0)
        text += QString::fromUtf16(words.between) + count(minutes, locale) + QString::fromUtf16(words.minutes);
    return text;
}

} // namespace tolvan::StatsFormat
