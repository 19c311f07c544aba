// Screens that give a reader the most to chew on: base64 from edge to edge
// (every line one long candidate) and text 4 pixels high (ink everywhere,
// nothing readable). The secret step's reading of them ends, with an answer
// for an area and for the whole screen, and nothing breaks on the way. How
// long it takes is measured in TextRecognitionBench.
#include "capture/ScreenScan.h"
#include "platform/TesseractTextReader.h"
#include "secrets/SecretScanner.h"

#include "support/HostileScreens.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>

namespace tolvan {
namespace {

TEST(HostileScreenTest, Base64AndTinyTextEndWithAnAnswer)
{
    TesseractTextReader reader(2);
    const QStringList languages{QStringLiteral("en-US")};
    struct Case {
        const char* what;
        QImage image;
    };
    const Case cases[]{
        {"base64 from edge to edge", test::base64Screen(QSize(1920, 1080))},
        {"text 4 pixels high", test::tinyTextScreen(QSize(1920, 1080))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QImage& image = k.image;
        auto scan = std::make_shared<ScreenScan>(image.size());
        // An area chosen at once, as a user who commits without a pause.
        QFuture<Captured::SecretScan> near = scan->near(QRect(200, 200, 600, 300));
        const SecretScanner::Reading lines =
            QtConcurrent::run([&] { return SecretScanner::recognize(image, languages, reader, &scan->focus()); })
                .result();
        // Once the area's part was handed over the rest may be left: then
        // the reading ends as not wanted, never as a crash or a hang.
        if (lines)
            scan->wholeScanned(SecretScanner::findings(*lines, image.size()));
        else
            EXPECT_EQ(lines.error(), SecretScanner::ReadFailure::stopped);
        near.waitForFinished();
        ASSERT_EQ(near.resultCount(), 1);
        EXPECT_TRUE(near.result().has_value());

        // The whole screen, read as a shot of several areas needs it.
        const SecretScanner::Reading whole = SecretScanner::recognize(image, languages, reader);
        ASSERT_TRUE(whole.has_value());
        const QList<SecretFinding> findings = SecretScanner::findings(*whole, image.size());
        for (const SecretFinding& f : findings)
            EXPECT_TRUE(QRectF(image.rect()).intersects(f.rect));
    }
}

} // namespace
} // namespace tolvan
