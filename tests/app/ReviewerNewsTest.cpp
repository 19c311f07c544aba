// What the reviewer and the maker are told about edits: the one announcement
// a news list makes, the texts of a received package, and the toast that
// stands in when no notification server answers.
#include "app/Announce.h"
#include "app/MailboxNews.h"
#include "app/ReviewerNews.h"
#include "core/Notify.h"
#include "core/Toast.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include "core/PrivateBus.h"

#include <gtest/gtest.h>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

using Items = QList<ReviewerNews::Item>;

ReviewerNews::Item item(const char* maker, const char* state)
{
    return {QString::fromUtf8(maker), QString::fromUtf8(state)};
}

// A notification server that is not there: every post is refused.
class StoppedServerTest : public ::testing::Test {
protected:
    StoppedServerTest()
    {
        Toast::setPresenter([this](const QString& text, double seconds) {
            toasts << QStringLiteral("%1 (%2 s)").arg(text).arg(seconds);
        });
    }
    ~StoppedServerTest() override { Toast::setPresenter(nullptr); }

    void SetUp() override
    {
        ASSERT_TRUE(bus.isValid());
        notify = std::make_unique<Notify>(bus.connection());
        notify->start();
        ASSERT_TRUE(waitUntil([&] { return notify->allowed().has_value(); }));
    }

    PrivateBus bus;
    std::unique_ptr<Notify> notify;
    QStringList toasts;
};

} // namespace

TEST(ReviewerNews, TheMostImportantStateIsTheOneAnnouncement)
{
    struct Case {
        const char* name;
        Items news;
        std::optional<ReviewerNews> told;
    };
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"only states that are not told", {item("Maker", "sent"), item("Maker", "confirmed"), item("Maker", "bogus")},
         std::nullopt},
        {"working ranks above received",
         {item("Maker", "received"), item("Maker", "working"), item("Maker", "received")},
         ReviewerNews{"working", 1, 3, "Your edits are in work",
                      "Maker took your edits into work — you will hear when they are done"}},
        {"one done", {item("Maker", "done")},
         ReviewerNews{"done", 1, 1, "An edit is done", "Maker made an edit — look in My edits (the island or the menu)"}},
        {"two done, named after the last",
         {item("Anna", "done"), item("Maker", "done"), item("Boris", "accepted")},
         ReviewerNews{"done", 2, 3, "An edit is done",
                      "Maker made 2 edits — check them in My edits (the island or the menu)"}},
        {"declined above working", {item("Maker", "working"), item("Anna", "declined")},
         ReviewerNews{"declined", 1, 2, "An edit will not be made",
                      "Anna decided not to make an edit — the reason is in My edits"}},
        {"accepted: a toast only", {item("Maker", "accepted"), item("Maker", "bogus")},
         ReviewerNews{"accepted", 1, 2, std::nullopt, "Maker accepted your edits — work on them starts soon"}},
        {"received: a toast only", {item("Maker", "received")},
         ReviewerNews{"received", 1, 1, std::nullopt, "Your edits reached Maker"}},
        {"states are exact", {item("Maker", "Done"), item("Maker", " working")}, std::nullopt},
        {"a name is not read as a pattern", {item("%@ 100%", "received")},
         ReviewerNews{"received", 1, 1, std::nullopt, "Your edits reached %@ 100%"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReviewerNews::of(c.news), c.told) << c.name;
}

TEST(MailboxNews, EditsAndUserFeedbackReadDifferently)
{
    const MailboxNews edits = MailboxNews::of({false, "Maker", 3});
    EXPECT_EQ(edits, (MailboxNews{"New edits", "Maker · screenshots: 3",
                                  "Edits from Maker: 3 screenshots — open them in the island or the menu"}));
    const MailboxNews feedback = MailboxNews::of({true, "Ann", 1});
    EXPECT_EQ(feedback, (MailboxNews{"Feedback from a Tolvan buyer", "Ann · screenshots: 1",
                                     "Feedback from Ann, a Tolvan buyer — open it in the island or the menu"}));
}

TEST_F(StoppedServerTest, ReviewerNewsBecomesAnIslandLine)
{
    EXPECT_EQ(notify->allowed(), false);
    test::LogCapture log;
    ReviewerNews::tell({item("Maker", "received"), item("Maker", "working"), item("Maker", "received")}, *notify);
    ReviewerNews::tell({item("Maker", "accepted")}, *notify);
    ReviewerNews::tell({item("Maker", "bogus")}, *notify);
    ReviewerNews::tell({}, *notify);
    EXPECT_EQ(toasts, (QStringList{"Maker took your edits into work — you will hear when they are done (6 s)",
                                   "Maker accepted your edits — work on them starts soon (6 s)"}));
    EXPECT_EQ(log.entries(), (QStringList{"INFO output: reviewer told: working ×1 of 3 · island line",
                                          "INFO output: reviewer told: accepted ×1 of 1 · island line"}));
}

TEST_F(StoppedServerTest, ReceivedEditsBecomeAToast)
{
    const MailboxNews news = MailboxNews::of({false, "Maker", 3});
    EXPECT_FALSE(Announce::notifyElseToast(*notify, Notify::Kind::edits, news.title, news.body, news.toast));
    EXPECT_EQ(toasts, QStringList{"Edits from Maker: 3 screenshots — open them in the island or the menu (6 s)"});
}
