// The whole chain on screen-like pictures: fake credentials in their
// published shapes and harmless look-alikes are drawn, recognized, found
// and painted; most secrets must end up covered and almost nothing else.
// The full set (more fonts, both themes at both scales) is the recall
// benchmark; this is the part that runs on every build.
#include "platform/TesseractTextReader.h"

#include "SecretRecallScreens.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

TEST(SecretRecallTest, secretsOnDrawnScreensAreCoveredAndLookAlikesLeftAlone)
{
    TesseractTextReader reader(2);
    struct Case {
        int scale;
        bool dark;
        double recall; // at least
    };
    // A wrong paint is a nuisance, a secret left readable is the failure
    // users fear: the targets are 90 % at 100 %, 95 % at 200 %.
    for (const Case c : {Case{100, false, 0.9}, Case{100, true, 0.9}, Case{200, false, 0.95}, Case{200, true, 0.95}}) {
        SCOPED_TRACE(testing::Message() << c.scale << "% " << (c.dark ? "dark" : "light"));
        test::FakeValues values(c.scale + c.dark);
        test::RecallCount count;
        for (const auto& [name, doc] : test::recallDocuments(values))
            count += test::measureRecall(
                test::drawDocument(name, doc, {QStringLiteral("DejaVu Sans Mono"), 13 * c.scale / 100, c.dark}),
                reader);
        EXPECT_EQ(count.unread, 0);
        EXPECT_GE(count.secrets, 20);
        EXPECT_GE(count.recall(), c.recall) << count.missed.join(u'\n').toStdString();
        EXPECT_LE(count.falsePaint(), 0.02) << count.wronglyPainted.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace tolvan
