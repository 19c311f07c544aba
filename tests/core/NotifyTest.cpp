#include "core/Notify.h"
#include "support/WaitUntil.h"

#include "PrivateBus.h"

#include <gtest/gtest.h>

using namespace tolvan;
using tolvan::test::waitUntil;

TEST(Notify, KindsUseTheirCaseNames)
{
    const std::pair<Notify::Kind, const char*> kinds[] = {
        {Notify::Kind::speechReady, "speechReady"},
        {Notify::Kind::edits, "edits"},
        {Notify::Kind::update, "update"},
        {Notify::Kind::editDone, "editDone"},
    };
    for (const auto& [kind, raw] : kinds) {
        EXPECT_EQ(toString(kind), raw);
        EXPECT_EQ(fromString<Notify::Kind>(QString::fromLatin1(raw)), kind);
    }
    EXPECT_EQ(fromString<Notify::Kind>(u"Edits"), std::nullopt);
    EXPECT_EQ(fromString<Notify::Kind>(u""), std::nullopt);
}

TEST(Notify, PostBeforeTheFirstRefreshIsRefused)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    Notify notify(bus.connection());
    EXPECT_EQ(notify.allowed(), std::nullopt);
    EXPECT_FALSE(notify.post(Notify::Kind::edits, "New edits", "2 edits arrived"));
}

TEST(Notify, BusWithoutServerMeansNotAllowed)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    Notify notify(bus.connection());
    int published = 0;
    QObject::connect(&notify, &Notify::allowedChanged, [&] { ++published; });
    notify.start();
    ASSERT_TRUE(waitUntil([&] { return notify.allowed().has_value(); }));
    EXPECT_EQ(notify.allowed(), false);
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(notify.post(Notify::Kind::update, "Tolvan 2.0 is out", "Install it from the Tolvan menu"));

    // Published again even when unchanged, so a settings page that refreshes sees it.
    notify.askIfNotYet();
    ASSERT_TRUE(waitUntil([&] { return published == 2; }));
    EXPECT_EQ(notify.allowed(), false);
}
