#include "secrets/SecretText.h"

#include "secrets/OCRLine.h"
#include "secrets/SecretFinding.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvan {
namespace {

const QString titleKey = QStringLiteral("sk-proj-abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH");
const QString titleToken = QStringLiteral("ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12");
const QString titleAwsKey = QStringLiteral("AKIA7XQ3MZ2RTK9WBV4N");

// Window titles as the window list gives them, and as a session writes them.
TEST(SecretTextTest, TitlesKeepEverythingButTheirSecrets)
{
    struct Case {
        const char* name;
        QString title;
        QStringList found; // values found on the same shot
        QString stored;
    };
    const QString filler = QStringLiteral("building the release notes ").repeated(30);
    const Case cases[] = {
        // The rules take the ";" with the key, as a screen may show one in it.
        {"a terminal that echoes a key", "echo API_KEY=" + titleKey + "; sleep 1e5", {},
         "echo API_KEY=[hidden] sleep 1e5"},
        {"the key alone", titleKey, {}, "[hidden]"},
        {"two secrets", "GITHUB_TOKEN=" + titleToken + " - aws " + titleAwsKey, {}, "GITHUB_TOKEN=[hidden] - aws [hidden]"},
        // A token that recognition may have broken at a blank is taken whole.
        {"two secrets a blank apart", "export GITHUB_TOKEN=" + titleToken + " AWS=" + titleAwsKey + " - Terminal", {},
         "export GITHUB_TOKEN=[hidden] - Terminal"},
        {"a password given a name", "mysql -u root --password=Zq8vK2mW9pL4 shop", {},
         "mysql -u root --password=[hidden] shop"},
        {"nothing secret", "~/proj/src/main.cpp - Visual Studio Code", {}, "~/proj/src/main.cpp - Visual Studio Code"},
        {"an ordinary name", "xterm", {}, "xterm"},
        {"a version and a hash-like word", "Release v2.14.3 (build 20241214) – Notes", {},
         "Release v2.14.3 (build 20241214) – Notes"},
        {"a value found on the screen, in a title the rules pass", "hunter2hunter2 - gedit", {"hunter2hunter2"},
         "[hidden] - gedit"},
        {"a value found on the screen, twice", "cp hunter2hunter2 hunter2hunter2.bak", {"hunter2hunter2"},
         "cp [hidden] [hidden].bak"},
        {"a title cut short inside a found value", "vim Qm7Tz2Lp9Wx4Rb8… - Terminal", {"Qm7Tz2Lp9Wx4Rb8Yc1Nd6"},
         "vim [hidden]… - Terminal"},
        {"a word shorter than a piece of a found value", "Change password - Settings", {"mypassword12345678"},
         "Change password - Settings"},
        {"found values too short to stand for one", "a b c", {"a", "abc"}, "a b c"},
        {"a look-alike in the title", "echo API_KEY=sk-proj-abcdefghijk\u04CFmnopqrstuvwxyz0123456789ABCDEFGH", {},
         "echo API_KEY=[hidden]"},
        {"a password after a long text", filler + "password=Zq8vK2mW9pL4", {}, filler + "password=[hidden]"},
        {"a key far into a long text", filler.repeated(3) + titleKey + " end", {}, filler.repeated(3) + "[hidden] end"},
        {"empty", "", {"hunter2hunter2"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecretText::masked(c.title, c.found).toStdString(), c.stored.toStdString());
    }
}

TEST(SecretTextTest, PlacesAreOrderedAndApart)
{
    // The token found by the rules, a found value twice (once inside the
    // token's place), a piece of it cut short by an ellipsis.
    const QString title = "b=" + titleToken + " — copied Qm7Tz2Lp9Wx4Rb8Yc1Nd6 — cut Qm7Tz…Nd6 — again " + titleToken;
    const QList<SecretScanner::TextRange> places = SecretText::places(title, {"Qm7Tz2Lp9Wx4Rb8Yc1Nd6", titleToken});
    QStringList shown;
    for (qsizetype i = 0; i < places.size(); ++i) {
        shown.append(title.mid(places[i].start, places[i].length));
        if (i > 0) {
            EXPECT_LT(places[i - 1].end(), places[i].start);
        }
    }
    EXPECT_EQ(shown.join(u'|').toStdString(), QStringList({titleToken, "Qm7Tz2Lp9Wx4Rb8Yc1Nd6", "Qm7Tz", titleToken}).join(u'|').toStdString());
}

} // namespace
} // namespace tolvan

// A line in a monospace grid: 10 pixels a character, 20 high.
OCRLine titleLine(const QString& raw, double x, double y)
{
    OCRLine l;
    l.raw = raw;
    l.rect = QRectF(x, y, raw.size() * 10.0, 20);
    l.confidence = 0.9f;
    l.box = [x, y](qsizetype start, qsizetype length) -> std::optional<QRectF> {
        return QRectF(x + start * 10.0, y, length * 10.0, 20);
    };
    return l;
}

// The terminal shows the key whole; its title bar, shortened in the middle
// by the window manager, shows its two ends. Both ends are hidden with the
// key, as places of it, and a short word that starts the key is not.
TEST(SecretTextTest, PlacesThatShowAFoundKeyInPartGoWithIt)
{
    const QString title = "echo API_KEY=sk-proj-abcde\u202656789ABCDEFGH; sleep 1e5";
    const QList<OCRLine> lines{titleLine(title, 0, 0), titleLine("API_KEY=" + titleKey, 0, 100),
                               titleLine("sk-p is not it", 0, 200)};
    const QList<SecretFinding> found = SecretScanner::findings(lines, QSize(1000, 300));
    const auto key = std::find_if(found.begin(), found.end(), [](const SecretFinding& f) { return f.rect.top() > 90; });
    ASSERT_NE(key, found.end());
    EXPECT_FALSE(key->sameAs);
    // Each character of the key's two ends on the title line is covered.
    const auto covered = [&](qsizetype at) {
        const QPointF middle(at * 10.0 + 5, 10);
        return std::any_of(found.begin(), found.end(), [&](const SecretFinding& f) { return f.rect.contains(middle); });
    };
    const qsizetype first = title.indexOf("sk-proj");
    const qsizetype last = title.indexOf("GH;") + 1;
    for (qsizetype at = first; at <= last; ++at)
        EXPECT_TRUE(covered(at)) << at << " " << QString(title[at]).toStdString();
    EXPECT_FALSE(covered(title.indexOf("echo")));
    EXPECT_FALSE(covered(title.indexOf("sleep")));
    // The title's places are the key's, not asked about on their own.
    for (const SecretFinding& f : found)
        if (f.rect.top() < 50) {
            EXPECT_EQ(f.sameAs, key->id) << f.text.toStdString();
            EXPECT_EQ(f.label, key->label);
        }
    EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](const SecretFinding& f) { return f.rect.top() > 150; }));
}
