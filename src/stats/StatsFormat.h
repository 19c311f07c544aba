#pragma once

#include <QLocale>
#include <QString>

// The number texts of the statistics page and its share picture. Qt has no
// compact notation and no duration formatter of its own, so both are tables
// here, for the two languages the interface ships (English for any other).
namespace tolvan::StatsFormat {

// The locale of the interface language the program runs with.
QLocale locale();

// The whole number with the locale's digit grouping: "9,999", "9 999"
// (a no-break space in Russian).
QString count(qint64 value);
QString count(qint64 value, const QLocale& locale);

// Up to 9999 as count(); above, with exactly three significant digits and
// the short word of its thousands, millions …: "12.3K", "1.00M", "12,3 тыс.".
// Beyond trillions the number of trillions grows: "1000T".
QString compact(qint64 value);
QString compact(qint64 value, const QLocale& locale);

// Seconds as minutes ("12 min"), or from one hour on as hours and minutes
// with a zero unit left out ("1 hr, 2 min", "3 hr"); a minute at least, so
// that anything up to 60 s reads "1 min". Whole minutes, counted down, as a
// clock shows them.
QString duration(double seconds);
QString duration(double seconds, const QLocale& locale);

} // namespace tolvan::StatsFormat
