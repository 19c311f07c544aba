// The shot list in a window on a real X server, in both palettes: an
// overview left out, a wide, a tall and a missing image, a blank and a
// long note. Its pictures are looked at; every text must show whole.
#include "review/ShotList.h"

#include "support/SettingsPalette.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

namespace tolvan::test {
namespace {

TEST(ShotListDesktopTest, PicturesInBothPalettes)
{
    if (!inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<std::pair<QString, QSize>> files{
        {"01.png", {1600, 900}}, {"02.webp", {1280, 800}}, {"03.jpg", {400, 1800}}};
    for (qsizetype i = 0; i < files.size(); ++i) {
        QImage image(files[i].second, QImage::Format_RGB32);
        image.fill(QColor(60 + 50 * int(i), 120, 190));
        ASSERT_TRUE(image.save(dir.filePath(files[i].first)));
    }
    const QList<SessionEntry> entries{
        SessionEntry{.index = 1, .file = "01.png", .kind = "overview"},
        SessionEntry{.index = 2, .file = "02.webp", .note = "The price is cut off on the right."},
        SessionEntry{.index = 3, .file = "03.jpg",
                     .note = "A very long note that has to wrap over several lines: the footer jumps when the page "
                             "scrolls, the links lose their colour after a visit and the search field is too "
                             "narrow for the placeholder text in Russian."},
        SessionEntry{.index = 4, .file = "04.png", .note = "  \n "},
    };
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(settingsPalette(dark));
        QScrollArea window;
        window.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(22, 22, 22, 22);
        layout->addWidget(new ShotList(entries, dir.path()));
        layout->addStretch(1);
        window.setWidget(content);
        window.resize(1076, 1000);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        QApplication::processEvents();
        const WindowShot shot = WindowShot::take(window, dark ? "shot-list-dark" : "shot-list-light");
        EXPECT_FALSE(shot.blank());
        expectTextsFit(window);
        expectControls(window, {"shotList", "shotPreview", "shotNumber", "shotNote"});
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan::test
