// Which quick actions the launcher offers and in which order, over a real
// settings file and a clock moved by hand.
#include "support/ManualClock.h"
#include "core/Preferences.h"
#include "island/LauncherSlots.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace tolvan {
namespace {

using Items = QList<LauncherItem>;

class LauncherSlotsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    test::ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::LocalTime)};
    bool recipients = false;
    LauncherSlots slotsOf{prefs, clock, [this] { return recipients; }};

    QString today() const { return LauncherSlots::day(clock.now()); }
    void nextDay() { clock.advance(std::chrono::hours(24)); }
};

TEST_F(LauncherSlotsTest, DefaultsStoreTodaysOrder)
{
    EXPECT_EQ(slotsOf.currentItems(),
              (Items{LauncherItem::capture, LauncherItem::page, LauncherItem::pageNotes, LauncherItem::note,
                     LauncherItem::pin, LauncherItem::edits, LauncherItem::settings}));
    EXPECT_EQ(prefs.notchOrderRaw(), QStringLiteral("page,pageNotes,note,pin,edits"));
    EXPECT_EQ(prefs.notchOrderDay(), QStringLiteral("2026-03-14"));
}

TEST_F(LauncherSlotsTest, UsesReorderFromTheNextDay)
{
    slotsOf.order(false); // today's order is fixed now
    slotsOf.used(QStringLiteral("page"));
    slotsOf.used(QStringLiteral("note"));
    slotsOf.used(QStringLiteral("note"));
    slotsOf.used(QStringLiteral("edits"));
    slotsOf.used(QStringLiteral("edits"));
    slotsOf.used(QStringLiteral("capture"));
    slotsOf.used(QStringLiteral("settings"));
    EXPECT_EQ(slotsOf.order(false).join(u','), QStringLiteral("page,pageNotes,note,pin,edits"));
    nextDay();
    EXPECT_EQ(slotsOf.order(false).join(u','), QStringLiteral("note,edits,page,pageNotes,pin"));
    EXPECT_EQ(prefs.notchOrderDay(), today());
}

TEST_F(LauncherSlotsTest, UsedCountsOnlySlots)
{
    slotsOf.used(QStringLiteral("capture"));
    EXPECT_EQ(prefs.notchUsesRaw(), QString());
    slotsOf.used(QStringLiteral("page"));
    EXPECT_EQ(prefs.notchUsesRaw(), QStringLiteral("{\"page\":1}"));
}

TEST_F(LauncherSlotsTest, BadStoredUsesCountAsNone)
{
    struct Case {
        const char* stored;
        const char* afterPinUse;
    };
    const Case cases[] = {
        {"{", "{\"pin\":1}"},
        {"[]", "{\"pin\":1}"},
        {"{\"page\":\"x\",\"note\":4}", "{\"pin\":1}"},
        {"{\"page\":1.5}", "{\"pin\":1}"},
        {"{\"pin\":9223372036854775807}", "{\"pin\":9223372036854775807}"},
        {"{\"pin\":-3,\"pin\":2}", "{\"pin\":3}"},
        {"{\"foo\":7,\"pin\":1}", "{\"foo\":7,\"pin\":2}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs.setNotchUsesRaw(QString::fromUtf8(c.stored));
        prefs.setNotchOrderDay(QString());
        // Unreadable counts: the default order.
        if (QByteArray(c.afterPinUse) == "{\"pin\":1}") {
            EXPECT_EQ(slotsOf.order(true).join(u','), QStringLiteral("page,pageNotes,note,pin,edits"));
        }
        slotsOf.used(QStringLiteral("pin"));
        EXPECT_EQ(prefs.notchUsesRaw(), QString::fromUtf8(c.afterPinUse));
    }
    // A count at the limit sorts first and stays there.
    prefs.setNotchOrderDay(QString());
    EXPECT_EQ(slotsOf.order(true).first(), QStringLiteral("pin"));
}

TEST_F(LauncherSlotsTest, StoredOrderMustBeAPermutationOfTheFiveSlots)
{
    prefs.setNotchUsesRaw(QStringLiteral("{\"edits\":5}"));
    struct Case {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"pin,note,page,pageNotes,edits", "pin,note,page,pageNotes,edits"}, // kept as stored today
        {"pin,,note,page,pageNotes,edits,", "pin,note,page,pageNotes,edits"},
        // A repeated slot used to pass as the same set and showed Whole page twice.
        {"page,page,pageNotes,note,pin,edits", "edits,page,pageNotes,note,pin"},
        {"page,pageNotes,note,pin", "edits,page,pageNotes,note,pin"},
        {"page,pageNotes,note,pin,edits,foo", "edits,page,pageNotes,note,pin"},
        {"page, pageNotes,note,pin,edits", "edits,page,pageNotes,note,pin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs.setNotchOrderRaw(QString::fromUtf8(c.stored));
        prefs.setNotchOrderDay(today());
        EXPECT_EQ(slotsOf.order(false).join(u','), QString::fromUtf8(c.shown));
        EXPECT_EQ(slotsOf.currentItems().count(LauncherItem::page), 1);
    }
}

TEST_F(LauncherSlotsTest, ManualOrderKeepsEachSlotOnce)
{
    prefs.setNotchByUse(false);
    struct Case {
        const char* manual;
        const char* shown;
    };
    const Case cases[] = {
        {"edits,foo,page", "edits,page,pageNotes,note,pin"},
        {"", "page,pageNotes,note,pin,edits"},
        {"pin,pin,,note, edits,pin", "pin,note,page,pageNotes,edits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manual);
        prefs.setNotchManualRaw(QString::fromUtf8(c.manual));
        EXPECT_EQ(slotsOf.order(false).join(u','), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(prefs.notchOrderRaw(), QString()); // by-use state untouched
    EXPECT_EQ(prefs.notchOrderDay(), QString());
}

TEST_F(LauncherSlotsTest, ItemsFollowTheSettings)
{
    struct Case {
        const char* name;
        std::function<void(Preferences&)> set;
        bool recipients;
        Items items;
    };
    using I = LauncherItem;
    const Case cases[] = {
        {"hidden pin and note", [](Preferences& p) { p.setNotchHiddenRaw(QStringLiteral("pin,,note,foo")); },
         false, {I::capture, I::page, I::pageNotes, I::edits, I::settings}},
        {"note key off", [](Preferences& p) { p.setNoteHotKeyRaw(QStringLiteral("off")); },
         false, {I::capture, I::page, I::pageNotes, I::pin, I::edits, I::settings}},
        {"unknown note key keeps note", [](Preferences& p) { p.setNoteHotKeyRaw(QStringLiteral("bogus")); },
         false, {I::capture, I::page, I::pageNotes, I::note, I::pin, I::edits, I::settings}},
        {"pinned area", [](Preferences& p) { p.setPinnedArea(QRectF(1, 2, 30, 40)); },
         false, {I::capture, I::page, I::pageNotes, I::note, I::unpin, I::edits, I::settings}},
        {"review", [](Preferences& p) { p.setMode(AppMode::review); },
         false, {I::capture, I::page, I::pageNotes, I::note, I::pin, I::myEdits, I::reviewMode, I::settings}},
        {"review used", [](Preferences& p) { p.setReviewUsed(true); },
         false, {I::capture, I::page, I::pageNotes, I::note, I::pin, I::edits, I::buildMode, I::settings}},
        {"a recipient", [](Preferences&) {},
         true, {I::capture, I::page, I::pageNotes, I::note, I::pin, I::edits, I::buildMode, I::settings}},
        {"mode switch off",
         [](Preferences& p) {
             p.setReviewUsed(true);
             p.setNotchModeSwitch(false);
         },
         true, {I::capture, I::page, I::pageNotes, I::note, I::pin, I::edits, I::settings}},
        {"everything hidden",
         [](Preferences& p) { p.setNotchHiddenRaw(QStringLiteral("page,pageNotes,note,pin,edits")); },
         false, {I::capture, I::settings}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        Preferences p(fresh.filePath(QStringLiteral("Tolvan.conf")));
        c.set(p);
        const bool r = c.recipients;
        LauncherSlots s(p, clock, [r] { return r; });
        EXPECT_EQ(s.currentItems(), c.items);
        EXPECT_EQ(s.order(true).size(), 5);
    }
}

TEST_F(LauncherSlotsTest, TheDayEndsAtLocalMidnight)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    // 14:59:59 UTC is 23:59:59 in Tokyo; a second later it is the next day there.
    const QDateTime before(QDate(2026, 3, 14), QTime(14, 59, 59), Qt::UTC);
    EXPECT_EQ(LauncherSlots::day(before), QStringLiteral("2026-03-14"));
    EXPECT_EQ(LauncherSlots::day(before.addSecs(1)), QStringLiteral("2026-03-15"));
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST(LauncherItemTest, NamesAndHelp)
{
    for (LauncherItem item : allLauncherItems) {
        EXPECT_EQ(fromString<LauncherItem>(toString(item)), item);
        EXPECT_FALSE(title(item).isEmpty());
        EXPECT_FALSE(symbol(item).isEmpty());
    }
    EXPECT_EQ(fromString<LauncherItem>(u"Capture"), std::nullopt);
    EXPECT_EQ(LauncherSlots::item(QStringLiteral("foo")), LauncherItem::edits);
    EXPECT_EQ(LauncherSlots::item(QStringLiteral("pin")), LauncherItem::pin);

    QTemporaryDir dir;
    Preferences p(dir.filePath(QStringLiteral("Tolvan.conf")));
    const QString buildCapture = help(LauncherItem::capture, p);
    const QString noProject = help(LauncherItem::note, p);
    p.setProjectPath(dir.path());
    EXPECT_NE(help(LauncherItem::note, p), noProject);
    p.setMode(AppMode::review);
    EXPECT_NE(help(LauncherItem::capture, p), buildCapture);
    EXPECT_TRUE(help(LauncherItem::capture, p).contains(QStringLiteral("draft")));
}

} // namespace
} // namespace tolvan
