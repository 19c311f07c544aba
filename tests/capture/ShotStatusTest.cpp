// The state the jobs of a shot share: an error is shown once per new text,
// and every change, and only a change, is announced.
#include "capture/ShotStatus.h"
#include "core/Toast.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>


using namespace tolvan;

namespace {

class ShotStatusTest : public ::testing::Test {
protected:
    ShotStatusTest()
    {
        Toast::setPresenter([this](const QString& text, double) { toasts << text; });
    }
    ~ShotStatusTest() override { Toast::setPresenter(nullptr); }

    // How often `signal` was emitted from here on.
    template <typename Signal>
    std::shared_ptr<int> count(Signal signal)
    {
        auto emitted = std::make_shared<int>(0);
        QObject::connect(&status, signal, &status, [emitted] { ++*emitted; });
        return emitted;
    }

    QStringList toasts;
    ShotStatus status;
};

} // namespace

TEST_F(ShotStatusTest, ANewErrorIsShownOnceAndEveryChangeAnnounced)
{
    const std::shared_ptr<int> changed = count(&ShotStatus::lastErrorChanged);
    const struct {
        std::optional<QString> error;
        int announced; // lastErrorChanged so far
        QStringList shown;
    } steps[] = {
        {QStringLiteral("No disk"), 1, {"No disk"}},
        {QStringLiteral("No disk"), 1, {"No disk"}}, // the same failure again: silent
        {std::nullopt, 2, {"No disk"}},
        {QStringLiteral("No disk"), 3, {"No disk", "No disk"}}, // new after a clear
        {QStringLiteral("Blank"), 4, {"No disk", "No disk", "Blank"}},
        {std::nullopt, 5, {"No disk", "No disk", "Blank"}},
        {std::nullopt, 5, {"No disk", "No disk", "Blank"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.error.value_or("none").toStdString());
        status.setLastError(step.error);
        EXPECT_EQ(status.lastError(), step.error);
        EXPECT_EQ(*changed, step.announced);
        EXPECT_EQ(toasts, step.shown);
    }
}

TEST_F(ShotStatusTest, CapturingIsAnnouncedOnlyWhenItChanges)
{
    const std::shared_ptr<int> changed = count(&ShotStatus::isCapturingChanged);
    status.setCapturing(false);
    EXPECT_EQ(*changed, 0);
    status.setCapturing(true);
    status.setCapturing(true);
    EXPECT_TRUE(status.isCapturing());
    EXPECT_EQ(*changed, 1);
    status.setCapturing(false);
    EXPECT_FALSE(status.isCapturing());
    EXPECT_EQ(*changed, 2);
}

TEST_F(ShotStatusTest, AFailureIsLoggedAndShownAndAResultKept)
{
    test::LogCapture log;
    status.reportFailure({QStringLiteral("ENOSPC"), QStringLiteral("The screenshot could not be saved.")});
    EXPECT_TRUE(log.contains("failed: ENOSPC")) << log.entries().join('\n').toStdString();
    EXPECT_EQ(status.lastError(), "The screenshot could not be saved.");
    EXPECT_EQ(toasts, QStringList{"The screenshot could not be saved."});

    const std::shared_ptr<int> saved = count(&ShotStatus::lastResultChanged);
    const ShotStatus::Saved result{QStringLiteral("/tmp/shot-1.webp"), QSize(640, 480), 2048, 410};
    status.setLastResult(result);
    EXPECT_EQ(status.lastResult(), result);
    status.setLastResult(std::nullopt);
    EXPECT_FALSE(status.lastResult());
    EXPECT_EQ(*saved, 2);
}
