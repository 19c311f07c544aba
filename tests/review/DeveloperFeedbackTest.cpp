// Writing to the developer: the topics, the composed text and its cuts,
// the version line, and a real send through the mailbox test server that
// the developer's computer (this one, with the test keys) then drains into
// its inbox and reads.
#include "FeedbackFixture.h"
#include "foundation/Graphemes.h"
#include "support/LogCapture.h"
#include "support/RefusingKeyring.h"

#include "exchange/DeviceKeys.h"

namespace tolvan {
namespace {

using DeveloperFeedback::Topic;
using test::Behaviour;
using test::LogCapture;

// Tests how feedback to the developer is turned into text and sent: topic names, the composed
// message with its trims and cuts, the version line, and real sends through the mailbox test
// server. The pure cases call DeveloperFeedback::compose and versionLine directly. The fixture
// cases call send, check the server log, the draft folder and the captured log, then drain the
// developer's inbox and compare its message with compose run on the cleaned inputs. The failure
// cases change the server, the shared mailbox config or the device keys, and put the config and
// keys back before the test ends. repeated joins piece times over and returns an empty string when
// times is zero or less.
QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(DeveloperFeedbackTopics, TwelveInOrderReadBackByTheirExactEnglishTitle)
{
    QStringList raw;
    for (const Topic topic : DeveloperFeedback::allTopics())
        raw << toString(topic);
    // The order counts: the "About:" line of compose lists topics in this same order, Marks before
    // Voice.
    EXPECT_EQ(raw, (QStringList{"Selection and screenshots", "Marks", "Voice", "Notes without a screenshot",
                                "Whole page", "Pinned area", "Hiding keys", "Agent and /tolvan", "Ordinary chat",
                                "Edits and reviewers", "Settings", "Something else"}));
    // Every title parses back to its own topic, so toString and fromString stay inverses.
    for (const Topic topic : DeveloperFeedback::allTopics())
        EXPECT_EQ(fromString<Topic>(toString(topic)), topic);
    EXPECT_EQ(fromString<Topic>(u"Marks"), Topic::marks);
    // Parsing is exact: a change of case, one surrounding space, the lowercase first word of a
    // title and the empty string all give nullopt.
    for (const char* other : {"marks", "MARKS", " Marks", "Marks ", "selection", ""})
        EXPECT_EQ(fromString<Topic>(QString::fromLatin1(other)), std::nullopt) << other;
}

TEST(DeveloperFeedbackText, ComposedFromTopicsMessageContactAndVersion)
{
    const QString version = QStringLiteral("Tolvan 1.4 (57) · Debian GNU/Linux 13");
    // The trim comes before the 5000-character cut, so the result is exactly 5000 "a" with no
    // leading newline or trailing spaces.
    const QString long6000 = "\n\n  " + repeated(QStringLiteral("a"), 6000) + "  \n";
    // A family emoji (7 units) and an "e" with two combining marks are each
    // one character: the cut keeps or drops them whole.
    const QString family = QStringLiteral("👨‍👩‍👧");
    // One letter and two combining marks: three UTF-16 units but one character.
    const QString accented = QStringLiteral("e\u0301\u0323");
    const QString rtl = QStringLiteral("שלום עולם");
    // Each expected text follows one layout, with parts separated by a blank line: an "About: "
    // line only if topics were given, the trimmed message, a "Contact: " line only if the trimmed
    // contact is not empty, then the version.
    const struct {
        const char* name;
        QString message;
        QList<Topic> topics;
        QString contact;
        QString expected;
    } cases[] = {
        {"no topics: the message comes first", "  It crashed.\n", {}, "",
         "It crashed.\n\n" + version},
        {"topics in declaration order, whatever order given", "Hi", {Topic::voice, Topic::marks}, "",
         "About: Marks, Voice\n\nHi\n\n" + version},
        {"a contact of spaces adds nothing", "Hi", {}, "   \t ", "Hi\n\n" + version},
        {"a contact is trimmed", "Hi", {Topic::other}, "  @bo \n",
         "About: Something else\n\nHi\n\nContact: @bo\n\n" + version},
        {"6000 characters in blank lines: the first 5000", long6000, {}, "",
         repeated("a", 5000) + "\n\n" + version},
        {"a contact of 250 is cut to 200", "Hi", {}, repeated("c", 250),
         "Hi\n\nContact: " + repeated("c", 200) + "\n\n" + version},
        {"an emoji across the cut stays whole", repeated("a", 4999) + family + "b", {}, "",
         repeated("a", 4999) + family + "\n\n" + version},
        {"combining marks across the cut stay with their letter", repeated("a", 4999) + accented + accented, {}, "",
         repeated("a", 4999) + accented + "\n\n" + version},
        {"right-to-left text is kept as typed", rtl, {Topic::chat}, rtl,
         "About: Ordinary chat\n\n" + rtl + "\n\nContact: " + rtl + "\n\n" + version},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeveloperFeedback::compose(c.message, c.topics, c.contact, version), c.expected) << c.name;

    // 100,000 emoji (700,000 UTF-16 units) are cut by characters, so the count is 5000 emoji, plus
    // the two newlines before the version, plus the version's own length.
    const QString huge = DeveloperFeedback::compose(repeated(family, 100'000), {}, "", version);
    EXPECT_EQ(Graphemes::count(huge), 5000 + 2 + Graphemes::count(version));
}

TEST(DeveloperFeedbackText, VersionLine)
{
    const struct {
        const char* name;
        // version and build each become "?" when empty and system becomes "Linux"; an empty
        // summary drops its " · " part, and the build is printed as given, even as free text.
        QString version, build, system, summary;
        QString expected;
    } cases[] = {
        {"everything known", "1.4", "57", "Debian GNU/Linux 13", "ThinkPad X1 · Intel Core i7 · 16 GB",
         "Tolvan 1.4 (57) · Debian GNU/Linux 13 · ThinkPad X1 · Intel Core i7 · 16 GB"},
        {"no build", "1.4", "", "Fedora Linux 41", "", "Tolvan 1.4 (?) · Fedora Linux 41"},
        {"no version, no summary", "", "abc 2026-12-13", "Ubuntu 24.04.1 LTS", "",
         "Tolvan ? (abc 2026-12-13) · Ubuntu 24.04.1 LTS"},
        {"no system name", "1.4", "57", "", "", "Tolvan 1.4 (57) · Linux"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeveloperFeedback::versionLine(c.version, c.build, c.system, c.summary), c.expected) << c.name;
}

class DeveloperFeedbackTest : public test::FeedbackFixture {};

TEST_F(DeveloperFeedbackTest, TheDeveloperReadsWhatWasSent)
{
    EXPECT_TRUE(DeveloperFeedback::available());
    // The draft is made before sending so the test can see a successful send remove it.
    makeDraft();
    LogCapture log;
    // The message and contact carry spaces and the topics are out of order; the check below
    // expects send to trim and order them as compose does.
    const auto sent = await(DeveloperFeedback::send("  The loupe is too small.\n", {Topic::voice, Topic::marks},
                                                    " @bo ", QStringLiteral("Bo")));
    ASSERT_TRUE(sent) << sent.error().message().toStdString();

    // compose on the clean inputs with the default version line gives the exact text the developer
    // should read.
    const QString text = DeveloperFeedback::compose("The loupe is too small.", {Topic::marks, Topic::voice}, "@bo",
                                                    DeveloperFeedback::versionLine());
    EXPECT_TRUE(text.startsWith("About: Marks, Voice\n\nThe loupe is too small.\n\nContact: @bo\n\nTolvan "));
    const auto posts = feedbackPosts();
    ASSERT_EQ(posts.size(), 1);
    // The server saw this one request and nothing else.
    EXPECT_EQ(m_server.log().size(), 1);
    EXPECT_EQ(posts[0].status, 201);
    // The sender header is set, but no signature or token header is sent.
    EXPECT_FALSE(posts[0].header("X-Tolvan-Sender").isEmpty());
    EXPECT_TRUE(posts[0].header("X-Tolvan-Signature").isEmpty());
    EXPECT_TRUE(posts[0].header("X-Tolvan-Token").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(draftFolder()));
    // The log line gives the length of the composed text, counted in graphemes.
    EXPECT_TRUE(log.entries().contains(
        QStringLiteral("INFO output: feedback to the developer sent · message %1 chars").arg(Graphemes::count(text))))
        << log.entries().join('\n').toStdString();

    const auto items = developerFetches();
    ASSERT_EQ(items.size(), 1);
    // The package has kind userFeedback, carries the name passed to send, and has no invite.
    EXPECT_EQ(items[0].manifest.kind, QStringLiteral("userFeedback"));
    EXPECT_EQ(items[0].manifest.from.name, QStringLiteral("Bo"));
    EXPECT_EQ(items[0].manifest.invite, std::nullopt);
    const QString folder = m_inbox->folder(items[0].id());
    EXPECT_EQ(FeedbackInbox::message(folder), text);
    // Feedback from here is text only, with no picture files.
    EXPECT_EQ(QDir(folder).entryList({"*.png", "*.webp", "*.jpg"}, QDir::Files), QStringList{});
}

TEST_F(DeveloperFeedbackTest, AFailedSendLeavesEverythingAndLogsNothing)
{
    // Wraps the test's file store so that the "no keys" case can make keyring reads and adds fail.
    test::RefusingKeyring refusing{m_files};
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString message;
        bool tooMany;
    } cases[] = {
        {"the day's limit",
         [&] { m_server.on("POST", "/feedback", Behaviour::error(429, "too_many")); },
         "You have sent 10 messages today, the limit. Try again tomorrow.", true},
        {"feedback switched off",
         [&] { m_server.on("POST", "/feedback", Behaviour::error(503, "feedback_off")); },
         Mailbox::Failure{503, "feedback_off"}.message(), false},
        {"the service is not there",
         [&] {
             Mailbox::Config config = Mailbox::config();
             // Port 1 on the loopback address makes the service unreachable.
             config.baseUrl = QUrl("http://127.0.0.1:1/v1");
             Mailbox::configure(config);
         },
         Mailbox::Failure::offline().message(), false},
        {"no keys",
         [&] {
             // The unreachable base URL from the case above is not restored here, so this case
             // expects the key error, not the offline one.
             refusing.refuseReads();
             refusing.refuseAdds();
             DeviceKeys::shared().restart(refusing);
         },
         "Tolvan could not make its keys: the keyring refused.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // A new draft for each case; a failed send must leave its left.txt in place.
        makeDraft();
        LogCapture log;
        const auto sent = await(DeveloperFeedback::send("Hi", {}, "", "Bo"));
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().message(), c.message);
        EXPECT_EQ(sent.error().tooMany(), c.tooMany);
        EXPECT_TRUE(QFileInfo::exists(draftFolder() + "/left.txt"));
        EXPECT_TRUE(log.entries().filter("feedback to the developer").isEmpty());
        // Clears only the route overrides; the changed mailbox config stays.
        m_server.clearOverrides();
    }
    // None of the four cases put a package in the developer's feedback inbox.
    EXPECT_EQ(m_server.inboxes().value(test::feedbackInboxId).packages.size(), 0);
    // DeviceKeys::shared() outlives the test, so the real keyring is put back for the tests that
    // follow.
    DeviceKeys::shared().restart(m_files);
}

TEST_F(DeveloperFeedbackTest, NotAvailableWithoutTheInboxOrEitherKey)
{
    // Pointers to members let one loop blank each of the three settings in turn.
    for (const auto clear : {&Mailbox::Config::feedbackInbox, &Mailbox::Config::developerKey,
                             &Mailbox::Config::developerSealKey}) {
        Mailbox::Config config = Mailbox::config();
        const QString kept = config.*clear;
        config.*clear = QString();
        Mailbox::configure(config);
        EXPECT_FALSE(DeveloperFeedback::available());
        config.*clear = kept;
        // The config is global: each field is restored before the next one is cleared, so only one
        // is missing at a time.
        Mailbox::configure(config);
        EXPECT_TRUE(DeveloperFeedback::available());
    }
}

} // namespace
} // namespace tolvan
