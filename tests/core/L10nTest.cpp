#include "core/L10n.h"

#include <gtest/gtest.h>

using namespace tolvan;

TEST(L10n, FillsPlaceholders)
{
    struct Case {
        const char* name;
        QString got;
        QString expected;
    };
    const QString maker = QStringLiteral("Maker");
    const Case cases[] = {
        {"number", L10n::format(QStringLiteral("Edits waiting: %lld"), {2}), QStringLiteral("Edits waiting: 2")},
        {"in order", L10n::format(QStringLiteral("%@ · key %@"), {"Area", "A"}), QStringLiteral("Area · key A")},
        {"reordered", L10n::format(QStringLiteral("%2$@ … %1$@"), {"one", "two"}), QStringLiteral("two … one")},
        {"positional number", L10n::format(QStringLiteral("%1$lld of %2$lld"), {3, 7}), QStringLiteral("3 of 7")},
        {"mixed kinds", L10n::format(QStringLiteral("%lld screenshots for %@"), {3, maker}),
         QStringLiteral("3 screenshots for Maker")},
        {"percent", L10n::format(QStringLiteral("%lld%% done"), {40}), QStringLiteral("40% done")},
        {"value holding %@", L10n::format(QStringLiteral("%@ and %@"), {"%@", "b"}), QStringLiteral("%@ and b")},
        {"value holding %1", L10n::format(QStringLiteral("name: %@"), {"50%1"}), QStringLiteral("name: 50%1")},
        {"value holding %%", L10n::format(QStringLiteral("%@"), {"a%%b"}), QStringLiteral("a%%b")},
        {"no grouping", L10n::format(QStringLiteral("%lld"), {1234567LL}), QStringLiteral("1234567")},
        {"negative", L10n::format(QStringLiteral("%d"), {-12}), QStringLiteral("-12")},
        {"missing value stays", L10n::format(QStringLiteral("%@ and %@"), {"a"}), QStringLiteral("a and %@")},
        {"out of range position stays", L10n::format(QStringLiteral("%3$@"), {"a"}), QStringLiteral("%3$@")},
        {"unknown conversion stays", L10n::format(QStringLiteral("50% off %x"), {}), QStringLiteral("50% off %x")},
        {"trailing percent", L10n::format(QStringLiteral("100%"), {}), QStringLiteral("100%")},
        {"no placeholders", L10n::format(QStringLiteral("Quit"), {"x"}), QStringLiteral("Quit")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}
