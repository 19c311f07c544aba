// The whole chain on screen-like pictures: fake credentials in their
// published shapes and harmless look-alikes are drawn, recognized, found
// and painted; most secrets must end up covered and almost nothing else.
// The full set (more fonts, both themes at both scales, every terminal
// screen, a held-out half) is the recall benchmark; this is the part that
// runs on every build.
#include "platform/TesseractTextReader.h"

#include "SecretFormatScreens.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

TEST(SecretRecallTest, theHeldOutHalfIsTheSameOnEveryRun)
{
    // Fixed answers: a hash seeded anew per process would pass any
    // in-process check and still draw another half on every run.
    const QStringList names{"env DejaVu Sans Mono 100% light", "env DejaVu Sans Mono 200% dark",
                            "wrap Nimbus Sans 100% dark", "key Liberation Mono 200% light",
                            "xterm table 200% dark", "xterm pgp 100% light"};
    QList<bool> held;
    for (const QString& n : names)
        held << test::heldOut(n);
    EXPECT_EQ(held, (QList<bool>{false, true, false, false, true, true}));
}

TEST(SecretRecallTest, secretsOnDrawnScreensAreCoveredAndLookAlikesLeftAlone)
{
    TesseractTextReader reader(2);
    struct Case {
        int scale;
        bool dark;
        double recall; // at least
    };
    // A wrong paint is a nuisance, a secret left readable is the failure
    // users fear: the floors are 97 % at 100 %, 99 % at 200 %.
    for (const Case c : {Case{100, false, 0.97}, Case{100, true, 0.97}, Case{200, false, 0.99}, Case{200, true, 0.99}}) {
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
        EXPECT_LE(count.falsePaint(), 0.01) << count.wronglyPainted.join(u'\n').toStdString();
    }
}

TEST(SecretRecallTest, theWidenedShapesAndTheTerminalsScreensMeetTheirFloors)
{
    TesseractTextReader reader(2);
    // Configuration files, tables, key blocks, wrapped values, stand-ins
    // and public look-alikes, drawn once per scale; then the same kinds of
    // document as a real terminal showed them.
    struct Case {
        int scale;
        bool dark;
        double recall; // at least
    };
    for (const Case c : {Case{100, false, 0.97}, Case{200, true, 0.99}}) {
        SCOPED_TRACE(testing::Message() << "drawn " << c.scale << "%");
        test::FakeValues values(77 + c.scale);
        test::RecallCount count;
        for (const auto& [name, doc] : test::widenedDocuments(values))
            count += test::measureRecall(
                test::drawDocument(name, doc, {QStringLiteral("DejaVu Sans Mono"), 13 * c.scale / 100, c.dark}),
                reader);
        EXPECT_EQ(count.unread, 0);
        EXPECT_GE(count.secrets, 25);
        EXPECT_GE(count.recall(), c.recall) << count.missed.join(u'\n').toStdString();
        EXPECT_LE(count.falsePaint(), 0.01) << count.wronglyPainted.join(u'\n').toStdString();
        EXPECT_LE(count.placeholderPaint(), 0.1) << count.wronglyPainted.join(u'\n').toStdString();
    }

    const QString fixtures = QStringLiteral(TOLVAN_TESTS_DIR "/../bench/fixtures/terminal");
    for (const Case c : {Case{100, true, 0.97}, Case{200, false, 0.99}}) {
        SCOPED_TRACE(testing::Message() << "terminal " << c.scale << "%");
        test::RecallCount count;
        for (const QString name : {"wrap", "table", "placeholders", "public", "pgp"}) {
            const auto screen = test::terminalScreen(fixtures, name, c.scale, c.dark);
            ASSERT_TRUE(screen) << name.toStdString();
            count += test::measureRecall(*screen, reader);
        }
        EXPECT_EQ(count.unread, 0);
        EXPECT_GE(count.secrets, 10);
        EXPECT_GE(count.recall(), c.recall) << count.missed.join(u'\n').toStdString();
        EXPECT_LE(count.falsePaint(), 0.01) << count.wronglyPainted.join(u'\n').toStdString();
        EXPECT_LE(count.placeholderPaint(), 0.1) << count.wronglyPainted.join(u'\n').toStdString();
    }
}

TEST(SecretRecallTest, theFormatSetHoldsOutTheSameWholeFormatsOnEveryRun)
{
    test::FakeValues values(1);
    QStringList held;
    qsizetype all = 0;
    for (const auto& [format, doc] : test::formatDocuments(values)) {
        ++all;
        if (test::formatHeldOut(format))
            held << format;
    }
    EXPECT_EQ(held, (QStringList{"ini", "toml", "history", "kubeconfig", "python", "go", "java", "pgp", "ssh", "dns"}));
    EXPECT_GE(double(held.size()) / double(all), 0.4);
}

TEST(SecretRecallTest, theFormatSetMeetsItsFloorsInTheEditorView)
{
    TesseractTextReader reader(2);
    // A few formats of each half in the editor-like view, one monospace and
    // the proportional font, two themes; the whole set (and the terminal)
    // is the recall benchmark's.
    const QStringList formats{"dotenv", "npmrc", "xml", "json", "ini", "history", "java", "dns"};
    struct Case {
        const char* family;
        int scale;
        int theme;
        double recall; // at least
    };
    for (const Case c : {Case{"DejaVu Sans Mono", 100, 1, 0.9}, Case{"Liberation Sans", 200, 3, 0.9}}) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.scale << "%");
        if (!test::hasFont(QString::fromUtf8(c.family)))
            GTEST_SKIP() << c.family << " is not installed (scripts/install-deps)";
        test::FakeValues values(300 + c.scale);
        test::RecallCount count;
        for (const auto& [format, doc] : test::formatDocuments(values))
            if (formats.contains(format))
                count += test::measureRecall(
                    test::drawEditor(format, doc, {QString::fromUtf8(c.family), c.scale, test::formatThemes()[c.theme], 40}),
                    reader);
        EXPECT_EQ(count.unread, 0);
        EXPECT_GE(count.secrets, 25);
        EXPECT_GE(count.recall(), c.recall) << count.missed.join(u'\n').toStdString();
        EXPECT_LE(count.falsePaint(), 0.05) << count.wronglyPainted.join(u'\n').toStdString();
        EXPECT_LE(count.placeholderPaint(), 0.2) << count.wronglyPainted.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace tolvan
