#include "platform/AudioInput.h"
#include "platform/Platform.h"
#include "speech/SpeechCapture.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tolvan {
namespace {

// The real default input through Qt Multimedia. Machines without one (CI)
// skip; there the capture must refuse with "no usable input".
TEST(AudioInputDesktop, TheDefaultInputDeliversWholeFramesUntilStopped)
{
    auto input = Platform::shared().audioInput();
    const AudioInput::Format format = input->format();
    if (!format.usable()) {
        SpeechCapture capture(Platform::shared().audioInput());
        const auto started = capture.start();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().code(), 1);
        GTEST_SKIP() << "no audio input on this machine";
    }
    std::atomic<qint64> bytes = 0;
    std::atomic<bool> partFrame = false;
    std::atomic<bool> tooLong = false;
    const auto started = input->start([&](QByteArrayView frames) {
        bytes += frames.size();
        partFrame = partFrame || frames.size() % format.bytesPerFrame() != 0;
        tooLong = tooLong || frames.size() > qsizetype(AudioInput::framesPerBuffer) * format.bytesPerFrame();
    });
    if (!started)
        GTEST_SKIP() << "the input did not start: " << started.error().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return bytes > 0; }, 3000));
    input->stop();
    const qint64 after = bytes;
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(bytes, after);
    EXPECT_FALSE(partFrame);
    EXPECT_FALSE(tooLong);
}

} // namespace
} // namespace tolvan
