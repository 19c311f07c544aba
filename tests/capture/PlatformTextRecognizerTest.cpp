#include "capture/PlatformTextRecognizer.h"

#include "platform/TesseractTextReader.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

namespace tolvan {
namespace {

// A recognizer that cannot start is not a screen without text: every read
// fails as unavailable, and the log says so once, not once per shot.
TEST(PlatformTextRecognizerTest, AnEngineWithoutLanguageDataFailsAndIsLoggedOnce)
{
    QTemporaryDir empty;
    test::ScopedEnv env("TESSDATA_PREFIX", empty.path().toUtf8());
    TesseractTextReader reader(1);
    PlatformTextRecognizer recognizer(reader);
    test::LogCapture log;
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int round = 0; round < 2; ++round) {
        const SecretScanner::Reading whole = recognizer.recognize(image, {"en-US"});
        ASSERT_FALSE(whole.has_value());
        EXPECT_EQ(whole.error(), SecretScanner::ReadFailure::unavailable);
        const SecretScanner::Reading tiled = recognizer.readTiles(image, {"en-US"});
        ASSERT_FALSE(tiled.has_value());
        EXPECT_EQ(tiled.error(), SecretScanner::ReadFailure::unavailable);
    }
    EXPECT_EQ(log.lines().filter("text recognition unavailable").size(), 1) << log.lines().join('\n').toStdString();
}

} // namespace
} // namespace tolvan
