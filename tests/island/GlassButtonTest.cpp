// The app's button look: on one button, on the plain buttons of a view, and
// what it leaves alone.
#include "island/GlassButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace tolvan {
namespace {

// A push button that paints itself, as the panel's capsule buttons do.
class SelfPainted : public QPushButton {
public:
    using QPushButton::QPushButton;
};

// Fixed light and dark palettes, so the expected border and fill colours are known exactly.
QPalette themed(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(40, 40, 42) : QColor(246, 246, 246);
    const QColor text = dark ? QColor(235, 235, 235) : QColor(20, 20, 20);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, dark ? QColor(62, 62, 66) : QColor(255, 255, 255));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Mid, dark ? QColor(110, 110, 116) : QColor(180, 180, 186));
    palette.setColor(QPalette::Highlight, QColor(10, 110, 230));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QImage grabbed(QWidget& widget)
{
    // Polishing applies the style sheet and adjustSize lays the view out before it is grabbed;
    // RGB32 makes pixel colours opaque for comparison.
    widget.ensurePolished();
    widget.adjustSize();
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(GlassButton, AContainerBordersItsPlainButtonsInBothThemesAndLeavesTheirOwnStyles)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The desktop's theme arrives as the application's palette.
        const QPalette saved = QApplication::palette();
        QApplication::setPalette(themed(dark));
        QWidget view;
        auto* layout = new QHBoxLayout(&view);
        auto* plain = new QPushButton(QStringLiteral("Open folder"));
        auto* own = new QPushButton(QStringLiteral("Own"));
        // A button with its own style sheet checks that the container's rule does not override it.
        own->setStyleSheet(QStringLiteral("QPushButton { background: rgb(200, 0, 0); border: none; }"));
        auto* custom = new SelfPainted(QStringLiteral("Custom"));
        layout->addWidget(plain);
        layout->addWidget(own);
        layout->addWidget(custom);
        // Applied to the container rather than to each button.
        glassButton(&view);
        // A button added after the call is reached too.
        auto* later = new QPushButton(QStringLiteral("New session"));
        layout->addWidget(later);

        const QImage image = grabbed(view);
        // The grabs are written to a fixed folder for inspection; no check reads them.
        QDir().mkpath(QStringLiteral("/tmp/menu-png"));
        image.save(QStringLiteral("/tmp/menu-png/glass-button-%1.png").arg(dark ? "dark" : "light"));

        for (QPushButton* button : {plain, later}) {
            const QRect frame = button->geometry();
            const QPoint centre = frame.center();
            // The edge colour is the palette's mid; the fill is the button colour.
            EXPECT_EQ(image.pixelColor(frame.left(), centre.y()), themed(dark).color(QPalette::Mid))
                << button->text().toStdString();
            EXPECT_EQ(image.pixelColor(frame.left() + 3, frame.top() + 3), themed(dark).color(QPalette::Button))
                << button->text().toStdString();
        }
        EXPECT_EQ(image.pixelColor(own->geometry().left() + 3, own->geometry().top() + 3), QColor(200, 0, 0));
        // The subclass is left alone: a leading dot in a Qt selector matches only that exact
        // class, and its own sheet stays empty.
        EXPECT_TRUE(custom->styleSheet().isEmpty());
        QApplication::setPalette(saved);
    }
}

TEST(GlassButton, ApplyingAgainReplacesTheChoiceAndKeepsOtherRules)
{
    QWidget view;
    view.setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    glassButton(&view);
    // The second argument selects the highlight-coloured look; applying again replaces the earlier
    // rule instead of adding one, and other rules stay first.
    glassButton(&view, true);
    const QString sheet = view.styleSheet();
    EXPECT_TRUE(sheet.startsWith(QStringLiteral("QLabel { color: red; }")));
    EXPECT_EQ(sheet.count(QStringLiteral(".QPushButton {")), 1);
    EXPECT_TRUE(sheet.contains(QStringLiteral("palette(highlight)")));
    glassButton(&view, false);
    EXPECT_FALSE(view.styleSheet().contains(QStringLiteral("palette(highlight)")));

    // On a button itself the rules are its own.
    QPushButton button(QStringLiteral("Clear the draft"));
    glassButton(&button);
    // Styling a button directly uses a plain QPushButton selector with no leading dot.
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("QPushButton {")));
    EXPECT_FALSE(button.styleSheet().contains(QStringLiteral(".QPushButton")));
    glassButton(nullptr); // nothing happens
}

} // namespace
} // namespace tolvan
