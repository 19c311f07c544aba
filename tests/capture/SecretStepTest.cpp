#include "ShotFixture.h"
#include "capture/SecretReviewGate.h"
#include "capture/SecretStep.h"
#include "capture/ShotStatus.h"
#include "support/LogCapture.h"

#include <QPromise>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

namespace tolvan {
namespace {

using test::area;
using test::LogCapture;
using Decision = SecretReviewGate::Decision;
using Kind = SecretFinding::Kind;

// A review the test answers.
class ScriptedReview : public SecretReviewGate {
public:
    QFuture<Decision> present(const QList<SecretFinding>& findings, const QImage&) override
    {
        shown = findings;
        ++presented;
        promise = std::make_unique<QPromise<Decision>>();
        promise->start();
        return promise->future();
    }
    bool showing() const override { return promise && !promise->future().isFinished(); }
    void cancelShowing() override { answer({Decision::Kind::cancel, {}}); }
    void answer(const Decision& d)
    {
        if (!showing())
            return;
        promise->addResult(d);
        promise->finish();
    }

    QList<SecretFinding> shown;
    int presented = 0;
    std::unique_ptr<QPromise<Decision>> promise;
};

SecretFinding finding(Kind kind, QRectF rect)
{
    SecretFinding f;
    f.kind = kind;
    f.rect = rect;
    return f;
}

class SecretStepTest : public test::ShotFixture {
protected:
    void SetUp() override
    {
        ShotFixture::SetUp();
        service->setSecretReview(&review);
        service->setScanWaits(std::chrono::milliseconds(200), std::chrono::milliseconds(300));
    }

    // The capture of `areas` (points) whose scan the test resolves.
    Captured capture(const QList<SelectedRegion>& areas)
    {
        Captured c = **backend->make(areas);
        scan = std::make_unique<QPromise<Captured::SecretScan>>();
        scan->start();
        c.secretScan = scan->future();
        return c;
    }
    void resolve(const QList<SecretFinding>& findings)
    {
        scan->addResult(Captured::SecretScan(findings));
        scan->finish();
    }
    // Runs the step to its end.
    std::optional<Captured> step(const Captured& c, std::function<void()> during = {})
    {
        QFuture<std::optional<Captured>> f = service->hideSecrets(c);
        if (during)
            during();
        EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }));
        return f.resultCount() ? f.result() : std::nullopt;
    }

    ScriptedReview review;
    std::unique_ptr<QPromise<Captured::SecretScan>> scan;
};

TEST_F(SecretStepTest, OnlyFindingsTheShotShowsAreReviewed)
{
    // Frozen 400×300 pixels of a 200×150-point screen; the area 20,20 60×60
    // points is 40,40 120×120 pixels.
    const SecretFinding elsewhere = finding(Kind::apiKey, QRectF(300, 250, 50, 10));
    Captured one = capture({area({20, 20, 60, 60})});
    resolve({elsewhere});
    LogCapture log;
    const auto checked = step(one);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->scanned);
    EXPECT_EQ(review.presented, 0);
    EXPECT_EQ(checked->frozen.cacheKey(), one.frozen.cacheKey());
    EXPECT_TRUE(log.lines().filter(QRegularExpression("found 1, matter for this shot 0 · waited \\d+ ms · $")).size() == 1)
        << log.lines().join('\n').toStdString();

    // Two areas: the overview shows the whole screen, so it matters; hidden,
    // it is painted there and neither area is labelled.
    Captured two = capture({area({20, 20, 60, 60}), area({100, 20, 40, 40})});
    resolve({elsewhere});
    const auto painted = step(two, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return review.showing(); }));
        review.answer({Decision::Kind::hide, {elsewhere.id}});
    });
    ASSERT_TRUE(painted);
    EXPECT_TRUE(painted->scanned);
    EXPECT_EQ(painted->overviewHidden, QStringList{"API key"});
    EXPECT_EQ(painted->frozen.pixelColor(320, 255), QColor(Qt::black));
    for (const Captured::Region& r : painted->regions) {
        EXPECT_TRUE(r.hidden.isEmpty());
        EXPECT_TRUE(r.hiddenRects.isEmpty());
    }
    EXPECT_TRUE(log.contains("hiding 1 of 1 · API key×1"));
}

TEST_F(SecretStepTest, AChatPictureOfTheScreenMakesEveryFindingMatter)
{
    // One small area, but the chat picture shows the whole screen beside it.
    prefs->setModeRaw("build");
    prefs->setAgentRaw("chat");
    const SecretFinding elsewhere = finding(Kind::token, QRectF(300, 250, 50, 10));
    Captured one = capture({area({20, 20, 60, 60})});
    ASSERT_TRUE(service->chatShowsScreen(one));
    // The scan answers while the step already waits: its findings are used.
    QTimer::singleShot(50, [&] { resolve({elsewhere}); });
    const auto painted = step(one, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return review.showing(); }));
        EXPECT_EQ(review.shown.size(), 1);
        review.answer({Decision::Kind::hide, {elsewhere.id}});
    });
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted->overviewHidden, QStringList{"token"});
    EXPECT_TRUE(painted->regions[0].hidden.isEmpty());
}

TEST_F(SecretStepTest, SecretsComeBeforeTheUsersCoversInHiddenRects)
{
    // The area is 40,40 120×120 pixels; a secret at 60,50 and two covers.
    SelectedRegion covered = area({20, 20, 60, 60});
    covered.covers = {QRectF(40, 40, 10, 10), QRectF(0, 40, 5, 5)};
    const SecretFinding secret = finding(Kind::password, QRectF(60, 50, 30, 10));
    Captured c = capture({covered});
    resolve({secret});
    LogCapture log;
    const auto hidden = step(c, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return review.showing(); }));
        review.answer({Decision::Kind::hide, {secret.id}});
    });
    ASSERT_TRUE(hidden);
    const std::optional<Captured> painted = service->paintCovers(*hidden);
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted->regions[0].hiddenRects,
              (QList<QRectF>{QRectF(20, 10, 30, 10), QRectF(80, 80, 20, 20), QRectF(0, 80, 10, 10)}));
    EXPECT_EQ(painted->regions[0].hidden, QStringList{"password"});
    EXPECT_TRUE(painted->scanned);
    EXPECT_TRUE(log.contains("covered by the user: 2 area(s)"));
}

TEST_F(SecretStepTest, PaintedFindingsAreCutIntoTheAreasTheyMeet)
{
    // Straddles the right edge of the first area (x 40..160 px) and reaches
    // into the second (x 200..280 px).
    const SecretFinding wide = finding(Kind::token, QRectF(150, 60, 60, 10));
    const SecretFinding kept = finding(Kind::password, QRectF(50, 100, 20, 10));
    Captured c = capture({area({20, 20, 60, 60}), area({100, 20, 40, 40})});
    resolve({wide, kept});
    LogCapture log;
    const auto painted = step(c, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return review.showing(); }));
        EXPECT_EQ(review.shown.size(), 2);
        review.answer({Decision::Kind::hide, {wide.id}});
    });
    ASSERT_TRUE(painted);
    EXPECT_TRUE(log.contains("hiding 1 of 2 · token×1"));
    EXPECT_EQ(painted->regions[0].hidden, QStringList{"token"});
    EXPECT_EQ(painted->regions[0].hiddenRects, QList<QRectF>{QRectF(110, 20, 10, 10)});
    EXPECT_EQ(painted->regions[1].hidden, QStringList{"token"});
    EXPECT_EQ(painted->regions[1].hiddenRects, QList<QRectF>{QRectF(0, 20, 10, 10)});
    EXPECT_EQ(painted->regions[0].image.pixelColor(115, 25), QColor(Qt::black));
    // The finding left visible is not painted.
    EXPECT_NE(painted->regions[0].image.pixelColor(15, 65), QColor(Qt::black));
}

TEST_F(SecretStepTest, KeepAllCancelAndTheTrigger)
{
    const SecretFinding f = finding(Kind::apiKey, QRectF(50, 50, 20, 10));
    LogCapture log;
    Captured c = capture({area({20, 20, 60, 60})});
    resolve({f});
    const auto kept = step(c, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return review.showing(); }));
        review.answer({Decision::Kind::keepAll, {}});
    });
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->scanned);
    EXPECT_TRUE(kept->regions[0].hidden.isEmpty());
    EXPECT_TRUE(log.contains("user kept all 1 visible"));

    c = capture({area({20, 20, 60, 60})});
    resolve({f});
    const auto dropped = step(c, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return review.showing(); }));
        review.cancelShowing(); // what a second trigger does
    });
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(log.contains("cancelled at the review"));
    EXPECT_FALSE(service->lastError());
}

TEST_F(SecretStepTest, AScanThatDoesNotFinishOrCannotReadIsNotACheck)
{
    using Failure = SecretScanner::ReadFailure;
    enum class Ends { late, unread, withoutAnswer };
    struct Case {
        bool review;
        Ends ends;
        std::optional<Failure> why; // unread: the recognizer's reason
        const char* logged;
    };
    const Case cases[]{
        {false, Ends::late, {}, "scan did not finish in 6 s — shot saved without the check"},
        {true, Ends::late, {}, "scan did not finish in 30 s — review shot dropped"},
        // A screen that was not read is said as such, at once, not as a
        // scan that ran out of time.
        {false, Ends::unread, Failure::readFailed,
         "scan failed: the recognizer could not read it — shot saved without the check"},
        {true, Ends::unread, Failure::unavailable, "scan failed: text recognition unavailable — review shot dropped"},
        {false, Ends::withoutAnswer, {}, "scan failed: the recognizer could not read it — shot saved without the check"},
        {true, Ends::withoutAnswer, {}, "scan failed: the recognizer could not read it — review shot dropped"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.logged);
        prefs->setModeRaw(k.review ? "review" : "build");
        LogCapture log;
        Captured c = capture({area({20, 20, 60, 60})});
        if (k.ends == Ends::unread)
            scan->addResult(Captured::SecretScan(std::unexpected(*k.why)));
        if (k.ends != Ends::late)
            scan->finish();
        const auto started = std::chrono::steady_clock::now();
        const auto out = step(c);
        const auto took = std::chrono::steady_clock::now() - started;
        if (k.ends != Ends::late) {
            // No waiting for a scan that ended: far below the 6 s a running
            // scan is given, with room for a loaded machine.
            EXPECT_LT(took, std::chrono::milliseconds(3000));
        }
        EXPECT_EQ(log.lines().filter(k.logged).size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.lines().filter("scan did not finish").isEmpty(), k.ends != Ends::late);
        if (k.review) {
            EXPECT_FALSE(out);
            EXPECT_EQ(service->lastError(),
                      QStringLiteral("The check for keys and passwords did not finish, so this screenshot was not "
                                     "added to the edits. Take it again."));
        } else {
            ASSERT_TRUE(out);
            EXPECT_FALSE(out->scanned);
            EXPECT_EQ(service->lastError(), QStringLiteral("The check for keys and passwords did not finish, so "
                                                           "this screenshot was saved without it."));
        }
        EXPECT_EQ(review.presented, 0);
        // A late answer changes nothing.
        if (k.ends == Ends::late)
            resolve({finding(Kind::token, QRectF(50, 50, 10, 10))});
        QCoreApplication::processEvents();
    }
}

// When the wait runs out the log says which areas went unchecked and how
// far the reading of the screen had come, for a machine too busy to read it.
TEST_F(SecretStepTest, ARunOutWaitSaysWhichAreasAndHowFarTheReadingCame)
{
    struct Case {
        QList<SelectedRegion> areas;
        std::optional<ReadFocus::Progress> progress;
        const char* logged;
    };
    const Case cases[]{
        {{area({20, 20, 60, 60}), area({100, 20, 60, 60})}, ReadFocus::Progress{412, 930},
         "not checked: area 1, area 2 · the reading had come to 412 of 930 parts of the screen (44 %)"},
        {{area({20, 20, 60, 60})}, ReadFocus::Progress{0, 0}, "not checked: area 1 · the reading had not begun"},
        {{area({20, 20, 60, 60})}, std::nullopt, "not checked: area 1 · the reading had not begun"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.logged);
        LogCapture log;
        Captured c = capture(k.areas);
        if (k.progress)
            c.scanProgress = [p = *k.progress] { return p; };
        const auto out = step(c);
        ASSERT_TRUE(out);
        EXPECT_FALSE(out->scanned);
        const QStringList lines = log.lines();
        const qsizetype ran = lines.indexOf(QRegularExpression(".*scan did not finish in 6 s.*"));
        const qsizetype said = lines.indexOf(QRegularExpression(".*" + QRegularExpression::escape(k.logged) + "$"));
        ASSERT_GE(ran, 0) << lines.join('\n').toStdString();
        EXPECT_EQ(said, ran + 1) << lines.join('\n').toStdString();
        resolve({});
        QCoreApplication::processEvents();
    }
}

TEST_F(SecretStepTest, SummaryAndKindsOrder)
{
    const QList<SecretFinding> all{finding(Kind::token, QRectF(300, 10, 10, 10)),
                                   finding(Kind::apiKey, QRectF(20, 50, 10, 10)),
                                   finding(Kind::connectionString, QRectF(5, 10, 10, 10))};
    EXPECT_EQ(ScreenshotService::summary(all), QStringLiteral("API key×1, connection string×1, token×1"));
    EXPECT_EQ(ScreenshotService::summary({}), QString());
    EXPECT_EQ(ScreenshotService::kinds(all, std::nullopt),
              (QStringList{"connection string", "token", "API key"}));
    EXPECT_EQ(ScreenshotService::kinds(all, QRectF(0, 40, 100, 100)), QStringList{"API key"});
}

// The step on its own: no capture service, no review shown (everything
// that matters is hidden), the painting cut into the area.
TEST(SecretStepAlone, HidesWhatTheAreaShowsAndFollowsTheDecision)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    Preferences prefs(temp.path() + "/settings.ini");
    ShotStatus status;
    SecretStep step(prefs, status);
    test::ScriptedBackend backend;
    Captured captured = **backend.make({area({0, 0, 100, 75})}); // pixels 0,0 200×150
    SecretFinding key = finding(Kind::apiKey, QRectF(20, 20, 40, 10));
    key.id = QUuid::createUuid();
    SecretFinding outside = finding(Kind::token, QRectF(300, 200, 20, 10));
    outside.id = QUuid::createUuid();
    const QColor before = captured.regions[0].image.pixelColor(30, 25);

    captured.secretScan = QtFuture::makeReadyFuture(Captured::SecretScan(QList<SecretFinding>{key, outside}));
    QFuture<std::optional<Captured>> hidden = step.hideSecrets(captured);
    ASSERT_TRUE(test::waitUntil([&] { return hidden.isFinished(); }));
    ASSERT_TRUE(hidden.resultCount() > 0 && hidden.result());
    const Captured::Region& region = hidden.result()->regions[0];
    EXPECT_EQ(region.hidden, QStringList{"API key"});
    EXPECT_EQ(region.hiddenRects, QList<QRectF>{QRectF(20, 20, 40, 10)});
    EXPECT_NE(region.image.pixelColor(30, 25), before);
    EXPECT_EQ(region.image.pixelColor(100, 100), captured.regions[0].image.pixelColor(100, 100));
    EXPECT_TRUE(hidden.result()->scanned);
    EXPECT_FALSE(hidden.result()->secretScan);

    captured.secretScan.reset();
    const std::optional<Captured> kept = step.applyDecision(captured, {key}, {Decision::Kind::keepAll, {}});
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->scanned);
    EXPECT_EQ(kept->regions[0].image, captured.regions[0].image);
    EXPECT_FALSE(step.applyDecision(captured, {key}, {Decision::Kind::cancel, {}}));
    EXPECT_FALSE(status.lastError());

    EXPECT_FALSE(step.failedToHide());
    EXPECT_EQ(status.lastError(), SecretStep::notHiddenText());
}

// A key in the terminal and its ends again on the title bar: the review
// asks about the key once; hiding it paints all three places, the area
// records one secret, and the key's value stays known for the shot's texts.
TEST_F(SecretStepTest, PlacesThatShowAKeyAgainGoWithIt)
{
    SecretFinding key = finding(Kind::apiKey, QRectF(20, 60, 80, 10));
    key.text = "sk-proj-abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";
    SecretFinding start = finding(Kind::apiKey, QRectF(20, 10, 30, 10));
    start.text = "sk-proj-abcde";
    start.sameAs = key.id;
    SecretFinding end = finding(Kind::apiKey, QRectF(60, 10, 30, 10));
    end.text = "56789ABCDEFGH";
    end.sameAs = key.id;
    const QList<SecretFinding> all{key, start, end};
    EXPECT_EQ(SecretStep::asked(all), QList<SecretFinding>{key});
    EXPECT_EQ(SecretStep::chosen(all, {key.id}), all);
    EXPECT_TRUE(SecretStep::chosen(all, {}).isEmpty());
    // A place whose key is not among them is asked about on its own.
    EXPECT_EQ(SecretStep::asked({start, end}), (QList<SecretFinding>{start, end}));
    EXPECT_EQ(SecretStep::foundValues(all), QStringList{key.text});

    LogCapture log;
    Captured captured = capture({area({0, 0, 100, 75})}); // pixels 0,0 200×150
    resolve(all);
    const auto hidden = step(captured, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return review.showing(); }));
        EXPECT_EQ(review.shown, QList<SecretFinding>{key});
        review.answer({Decision::Kind::hide, {key.id}});
    });
    ASSERT_TRUE(hidden);
    const Captured::Region& region = hidden->regions[0];
    EXPECT_EQ(region.hidden, QStringList{"API key"});
    EXPECT_EQ(region.hiddenRects.size(), 3);
    EXPECT_EQ(hidden->foundSecrets, QStringList{key.text});
    EXPECT_TRUE(log.contains("hiding 1 of 1 · API key×1 · and 2 more place(s) that show them"))
        << log.lines().join('\n').toStdString();
}

} // namespace
} // namespace tolvan
