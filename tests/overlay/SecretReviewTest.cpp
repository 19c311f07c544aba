#include "overlay/SecretReview.h"

#include "secrets/RenderedText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

namespace tolvan {
namespace {

using Decision = SecretReview::Decision;
using Kind = SecretFinding::Kind;

SecretFinding finding(Kind kind, QRectF rect, QString label, QString text)
{
    SecretFinding f;
    f.kind = kind;
    f.rect = rect;
    f.label = std::move(label);
    f.text = std::move(text);
    return f;
}

const QStringList screenLines{"export GITHUB_TOKEN=ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12",
                               "DB_PASSWORD=hunter2-Hunter2", "echo done"};

test::RenderedText rendered()
{
    return test::renderText(screenLines, 16, true, QSize(1280, 800), {300, 200});
}

QImage screen()
{
    return rendered().image;
}

// The two values as they lie on the screen.
QList<SecretFinding> twoFindings()
{
    const test::RenderedText r = rendered();
    const QString token = "ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12";
    return {finding(Kind::apiKey, r.span(0, screenLines[0], screenLines[0].indexOf(token), token.size()),
                    "GitHub token", token),
            finding(Kind::password, r.span(1, screenLines[1], 12, 15), "value of DB_PASSWORD", "hunter2-Hunter2")};
}

void keyClick(QWidget* w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QPushButton* button(QDialog* d, const QString& text)
{
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

Decision answer(QFuture<Decision> f)
{
    EXPECT_TRUE(f.isFinished());
    return f.isFinished() && f.resultCount() ? f.result() : Decision{};
}

TEST(SecretReviewTest, ReturnHidesEverythingAndUncheckingAllContinues)
{
    SecretReview review;
    const QList<SecretFinding> findings = twoFindings();
    QFuture<Decision> f = review.present(findings, screen());
    ASSERT_TRUE(review.showing());
    QDialog* d = review.dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Possible secrets found");
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d->width(), 900);
    ASSERT_TRUE(button(d, "Hide 2 and continue"));
    keyClick(d, Qt::Key_Return);
    EXPECT_EQ(answer(f), (Decision{Decision::Kind::hide, {findings[0].id, findings[1].id}}));
    EXPECT_FALSE(review.showing());

    f = review.present(findings, screen());
    d = review.dialog();
    const QList<QCheckBox*> boxes = d->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    boxes[0]->click();
    ASSERT_TRUE(button(d, "Hide 1 and continue"));
    boxes[1]->click();
    QPushButton* main = button(d, "Continue");
    ASSERT_TRUE(main);
    main->click();
    EXPECT_EQ(answer(f).kind, Decision::Kind::keepAll);
}

TEST(SecretReviewTest, EveryWayOutButTheButtonsCancels)
{
    SecretReview review;
    const QList<SecretFinding> findings = twoFindings();
    const std::function<void(SecretReview&)> ways[] = {
        [](SecretReview& r) { keyClick(r.dialog(), Qt::Key_Escape); },
        [](SecretReview& r) { button(r.dialog(), "Cancel")->click(); },
        [](SecretReview& r) { r.dialog()->close(); },
        [](SecretReview& r) { r.cancelShowing(); },
    };
    for (const auto& way : ways) {
        QFuture<Decision> f = review.present(findings, screen());
        way(review);
        EXPECT_EQ(answer(f).kind, Decision::Kind::cancel);
        EXPECT_FALSE(review.showing());
        EXPECT_FALSE(review.dialog());
    }
    // Only the first answer counts; keeping all is its own answer.
    QFuture<Decision> f = review.present(findings, screen());
    QDialog* d = review.dialog();
    button(d, "Continue without hiding")->click();
    review.cancelShowing();
    EXPECT_EQ(answer(f).kind, Decision::Kind::keepAll);

    // A second dialog answers the first one's caller before it opens.
    QFuture<Decision> first = review.present(findings, screen());
    QFuture<Decision> second = review.present(findings, screen());
    EXPECT_EQ(answer(first).kind, Decision::Kind::cancel);
    EXPECT_TRUE(review.showing());
    review.cancelShowing();
    EXPECT_EQ(answer(second).kind, Decision::Kind::cancel);
}

TEST(SecretReviewTest, PreviewBoxesToggleAndRowsHighlight)
{
    SecretReview review;
    const QList<SecretFinding> findings = twoFindings();
    QFuture<Decision> f = review.present(findings, screen());
    QDialog* d = review.dialog();
    QWidget* preview = nullptr;
    for (QWidget* w : d->findChildren<QWidget*>())
        if (w->size() == SecretReview::previewSize && w->cursor().shape() == Qt::PointingHandCursor)
            preview = w;
    ASSERT_TRUE(preview);
    const QRect focus = SecretReview::focus(findings, screen().size());
    const double s = std::min(340.0 / focus.height(), 520.0 / focus.width());
    const QPointF onFirst = (findings[0].rect.center() - QPointF(focus.topLeft())) * s;

    // A click on the box does what its check box does, and back.
    QList<QCheckBox*> boxes = d->findChildren<QCheckBox*>();
    for (const bool checkedAfter : {false, true}) {
        QMouseEvent press(QEvent::MouseButtonPress, onFirst, preview->mapToGlobal(onFirst), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &press);
        EXPECT_EQ(boxes[0]->isChecked(), checkedAfter);
        EXPECT_TRUE(button(d, checkedAfter ? "Hide 2 and continue" : "Hide 1 and continue"));
    }

    // The pointer over a row thickens its finding's border in the preview.
    const QImage plain = preview->grab().toImage();
    QWidget* row = boxes[1]->parentWidget();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(row, &enter);
    const QImage hovered = preview->grab().toImage();
    EXPECT_NE(plain, hovered);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_EQ(preview->grab().toImage(), plain);
    review.cancelShowing();
    EXPECT_EQ(answer(f).kind, Decision::Kind::cancel);
}

TEST(SecretReviewTest, FocusKeepsThePreviewShapeInsideThePicture)
{
    struct Case {
        QRectF rect;
        QSize picture;
        QRect focus;
    };
    const Case cases[] = {
        // 100×20 at the middle: margin 180, 460×380 → 581.2×380 about the
        // centre (759.4 … 1340.6), rounded out.
        {QRectF(1000, 500, 100, 20), QSize(2560, 1600), QRect(759, 320, 582, 380)},
        // At the top-left corner: margin 168, clipped to 208×178, widened to
        // 272.2 about x 104 and moved in.
        {QRectF(0, 0, 40, 10), QSize(2560, 1600), QRect(0, 0, 273, 178)},
        // Larger than the picture: the whole picture.
        {QRectF(0, 0, 1000, 600), QSize(1000, 600), QRect(0, 0, 1000, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x() << "," << c.rect.y());
        const QRect got = SecretReview::focus({finding(Kind::token, c.rect, {}, {})}, c.picture);
        EXPECT_EQ(got, c.focus);
        EXPECT_TRUE(QRect(QPoint(0, 0), c.picture).contains(got));
    }
    EXPECT_EQ(SecretReview::focus({}, QSize(640, 480)), QRect(0, 0, 640, 480));
}

TEST(SecretReviewTest, LooksInLightAndDarkThemes)
{
    const QString folder = QStringLiteral("/tmp/secret-review-png");
    QDir().mkpath(folder);
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QPalette palette = original;
        if (dark) {
            palette.setColor(QPalette::Window, QColor(40, 40, 40));
            palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
            palette.setColor(QPalette::Base, QColor(30, 30, 30));
            palette.setColor(QPalette::Text, QColor(230, 230, 230));
            palette.setColor(QPalette::Button, QColor(55, 55, 55));
            palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
            palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
        }
        QApplication::setPalette(palette);
        SecretReview review;
        QList<SecretFinding> findings = twoFindings();
        QFuture<Decision> f = review.present(findings, screen());
        QDialog* d = review.dialog();
        d->findChildren<QCheckBox*>()[1]->click(); // one unchecked: dashed green
        QApplication::processEvents();
        const QImage shot = d->grab().toImage();
        const QString path = folder + (dark ? "/offscreen-dark.png" : "/offscreen-light.png");
        ASSERT_TRUE(shot.save(path));
        EXPECT_EQ(shot.width(), 900 * shot.devicePixelRatio());
        // Every label fits: none is cut short by its own width.
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
        review.cancelShowing();
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace tolvan
