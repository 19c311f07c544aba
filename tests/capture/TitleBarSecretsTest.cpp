// The title bars of a shot painted for a secret: where a strip is seen past
// the windows in front and inside the shot, and which titles go with which
// finding.
#include "capture/TitleBarSecrets.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

WindowList::Window barred(const QString& title, const QRect& bounds, int barHeight, qint32 pid = 100)
{
    WindowList::Window w;
    w.title = title;
    w.bounds = bounds;
    w.titleBar = QRect(bounds.topLeft(), QSize(bounds.width(), barHeight));
    w.pid = pid;
    return w;
}

SecretFinding keyOnShot(const QString& text)
{
    SecretFinding f;
    f.kind = SecretFinding::Kind::apiKey;
    f.label = QStringLiteral("API titleKey");
    f.text = text;
    f.rect = QRectF(10, 300, 400, 20);
    return f;
}

const QString titleKey = QStringLiteral("sk-proj-abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH");

} // namespace

TEST(TitleBarSecretsTest, TheStripIsCutByWhatLiesInFrontAndByTheShot)
{
    const QRect strip(100, 50, 400, 25);
    struct Case {
        const char* name;
        QList<QRect> inFront;
        QRect shot;
        QList<QRect> expected; // in the shot's pixels
    };
    const QList<Case> cases{
        {"whole", {}, QRect(0, 0, 1000, 800), {QRect(100, 50, 400, 25)}},
        {"shot elsewhere on the desktop", {}, QRect(80, 40, 1000, 800), {QRect(20, 10, 400, 25)}},
        {"shot cuts the right end", {}, QRect(0, 0, 300, 800), {QRect(100, 50, 200, 25)}},
        {"screen beside it", {}, QRect(1000, 0, 800, 600), {}},
        {"covered whole", {QRect(0, 0, 800, 600)}, QRect(0, 0, 1000, 800), {}},
        {"covered in the middle",
         {QRect(200, 0, 100, 600)},
         QRect(0, 0, 1000, 800),
         {QRect(100, 50, 100, 25), QRect(300, 50, 200, 25)}},
        {"lower half covered", {QRect(0, 60, 800, 600)}, QRect(0, 0, 1000, 800), {QRect(100, 50, 400, 10)}},
    };
    for (const Case& c : cases) {
        QRegion got;
        for (const QRect& r : TitleBarSecrets::visible(strip, c.inFront, c.shot))
            got += r;
        QRegion expected;
        for (const QRect& r : c.expected)
            expected += r;
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(TitleBarSecretsTest, ATitleShowingAFoundKeyGoesWithItsFinding)
{
    const SecretFinding onScreen = keyOnShot(titleKey);
    const QRect shot(0, 0, 1920, 1080);
    const QList<WindowList::Window> windows{
        barred(QStringLiteral("Notes"), QRect(0, 0, 300, 200), 25),
        // Shortened in the middle by the window manager.
        barred(QStringLiteral("echo API_KEY=sk-proj-abcde…56789ABCDEFGH; sleep 1e5"), QRect(100, 100, 800, 500), 25),
        barred(QStringLiteral("mail"), QRect(0, 0, 1920, 1080), 30),
    };
    const QList<SecretFinding> places = TitleBarSecrets::places(windows, {onScreen}, shot, 1);
    QRegion painted;
    for (const SecretFinding& p : places) {
        EXPECT_EQ(p.sameAs, onScreen.id);
        EXPECT_EQ(p.kind, onScreen.kind);
        painted += p.rect.toRect();
    }
    // The terminal's bar, less the corner the notes window covers.
    EXPECT_EQ(painted, QRegion(QRect(300, 100, 600, 25))) << places.size();
}

TEST(TitleBarSecretsTest, ATitleTheRulesFlagIsAskedAboutOnce)
{
    const QRect shot(0, 0, 1920, 1080);
    const QList<WindowList::Window> windows{
        barred(QStringLiteral("in front"), QRect(300, 0, 100, 300), 25),
        barred(QStringLiteral("export GITHUB_TOKEN=ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12"), QRect(100, 100, 800, 500),
               25),
    };
    const QList<SecretFinding> places = TitleBarSecrets::places(windows, {}, shot, 1);
    ASSERT_EQ(places.size(), 2);
    EXPECT_FALSE(places[0].sameAs);
    EXPECT_EQ(places[1].sameAs, places[0].id);
    EXPECT_TRUE(places[0].text.startsWith("ghp_")) << places[0].text.toStdString();
}

TEST(TitleBarSecretsTest, NothingIsPaintedForPlainTitlesOwnWindowsOrWindowsWithoutABar)
{
    const SecretFinding onScreen = keyOnShot(titleKey);
    const QRect shot(0, 0, 1920, 1080);
    WindowList::Window unframed = barred(QStringLiteral("echo ") + titleKey, QRect(100, 100, 800, 500), 25);
    unframed.titleBar.reset();
    // The program's own window neither shows a title nor covers one.
    const QList<WindowList::Window> windows{
        barred(QStringLiteral("echo ") + titleKey, QRect(0, 0, 1920, 1080), 25, 1),
        barred(QStringLiteral("Terminal"), QRect(0, 0, 800, 500), 25),
        unframed,
    };
    EXPECT_TRUE(TitleBarSecrets::places(windows, {onScreen}, shot, 1).isEmpty());
}
