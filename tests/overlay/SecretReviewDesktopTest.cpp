// The review dialog on a real X server with openbox: it must take the
// keyboard from the application the user was in, answer keys typed through
// XTest, and give the focus back to that application's window afterwards.
#include "overlay/SecretReview.h"

#include "platform/Platform.h"
#include "platform/WindowFocus.h"
#include "secrets/RenderedText.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"
#include "support/XTestClient.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <X11/keysym.h>

namespace tolvan {
namespace {

using Decision = SecretReview::Decision;
using test::WindowMaker;

const QStringList lines{"GITHUB_TOKEN=ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12", "DB_PASSWORD=hunter2-Hunter2",
                        "DATABASE_URL=postgres://app:s3cr3t-Pa55@db.internal:5432/prod"};

// A frozen screen in an editor's light colours, and the three values on it.
test::RenderedText rendered()
{
    return test::renderText(lines, 16, false, QSize(1280, 800), {300, 200});
}

QImage screen()
{
    return rendered().image;
}

QList<SecretFinding> findings()
{
    const test::RenderedText r = rendered();
    QList<SecretFinding> out;
    for (const auto& [kind, line, label] :
         {std::tuple{SecretFinding::Kind::token, 0, QString("GitHub token")},
          std::tuple{SecretFinding::Kind::password, 1, QString("value of DB_PASSWORD")},
          std::tuple{SecretFinding::Kind::connectionString, 2, QString("Postgres URL")}}) {
        const qsizetype start = lines[line].indexOf(u'=') + 1;
        SecretFinding f;
        f.kind = kind;
        f.text = lines[line].mid(start);
        f.rect = r.span(line, lines[line], start, f.text.size());
        f.label = label;
        out.append(f);
    }
    return out;
}

QPushButton* button(QDialog* d, const QString& text)
{
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class SecretReviewDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(keys.ok());
        ASSERT_TRUE(maker.running()) << WindowMaker::program().toStdString();
        focus = Platform::shared().windowFocus();
    }

    // The id of the window the desktop reports active, 0 for none.
    quint64 activeId() const
    {
        const std::optional<WindowFocus::Window> active = focus->active();
        return active ? active->id : 0;
    }

    // Another application's window, active, as the user's editor would be.
    quint32 editor()
    {
        const std::optional<WindowMaker::Made> made = maker.map({100, 100, 500, 300});
        EXPECT_TRUE(made) << maker.lastError().toStdString();
        if (!made)
            return 0;
        EXPECT_TRUE(maker.activate(made->id)) << maker.lastError().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return activeId() == made->id; }));
        return made->id;
    }

    test::XTestClient keys;
    WindowMaker maker;
    std::unique_ptr<WindowFocus> focus;
};

TEST_F(SecretReviewDesktopTest, TakesTheKeyboardAndGivesItBack)
{
    const quint32 before = editor();
    ASSERT_NE(before, 0u);
    {
        // The helper reports the other process's window with its pid.
        const std::optional<WindowFocus::Window> active = focus->active();
        ASSERT_TRUE(active);
        EXPECT_EQ(active->pid, maker.pid());
    }

    struct Case {
        quint32 keysym;
        Decision::Kind kind;
    };
    for (const Case c : {Case{XK_Return, Decision::Kind::hide}, Case{XK_Escape, Decision::Kind::cancel}}) {
        SCOPED_TRACE(c.keysym);
        SecretReview review;
        review.setWindowFocus(Platform::shared().windowFocus());
        const QList<SecretFinding> shown = findings();
        QFuture<Decision> answer = review.present(shown, screen());
        QDialog* dialog = review.dialog();
        ASSERT_TRUE(dialog);
        const quint64 own = dialog->winId();
        ASSERT_TRUE(test::waitUntil([&] { return activeId() == own && dialog->isActiveWindow(); }))
            << "active: " << activeId() << " dialog: " << own;

        keys.tapKey(c.keysym);
        ASSERT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
        EXPECT_EQ(answer.result().kind, c.kind);
        if (c.kind == Decision::Kind::hide) {
            QSet<QUuid> all;
            for (const SecretFinding& f : shown)
                all.insert(f.id);
            EXPECT_EQ(answer.result().ids, all);
        }
        EXPECT_TRUE(test::waitUntil([&] { return activeId() == before; })) << "active: " << activeId();
    }
}

TEST_F(SecretReviewDesktopTest, OurOwnWindowIsNotGivenTheFocusBack)
{
    // A window of this program was active (the overlay that just closed,
    // say): after the answer nothing of ours is activated again.
    QWidget own;
    own.setWindowTitle("own window");
    own.resize(300, 200);
    own.show();
    ASSERT_TRUE(focus->activate(own.winId()));
    ASSERT_TRUE(test::waitUntil([&] { return activeId() == own.winId(); }));

    SecretReview review;
    review.setWindowFocus(Platform::shared().windowFocus());
    QFuture<Decision> answer = review.present(findings(), screen());
    ASSERT_TRUE(test::waitUntil([&] { return activeId() == review.dialog()->winId(); }));
    // Hidden meanwhile: a request to activate it would map it again.
    own.hide();
    review.cancelShowing();
    ASSERT_TRUE(answer.isFinished());
    QApplication::processEvents();
    EXPECT_FALSE(own.isVisible());
}

TEST_F(SecretReviewDesktopTest, LooksRightInLightAndDarkPalettes)
{
    // The dialog as the desktop shows it, grabbed to PNG for a person to
    // look at; the checks are what a glance would catch.
    const QString folder = QStringLiteral("/tmp/secret-review-png");
    QDir().mkpath(folder);
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QPalette palette = original;
        if (dark) {
            palette.setColor(QPalette::Window, QColor(45, 45, 48));
            palette.setColor(QPalette::WindowText, QColor(232, 232, 232));
            palette.setColor(QPalette::Base, QColor(30, 30, 32));
            palette.setColor(QPalette::AlternateBase, QColor(40, 40, 42));
            palette.setColor(QPalette::Text, QColor(232, 232, 232));
            palette.setColor(QPalette::Button, QColor(60, 60, 64));
            palette.setColor(QPalette::ButtonText, QColor(232, 232, 232));
            palette.setColor(QPalette::PlaceholderText, QColor(165, 165, 170));
            palette.setColor(QPalette::Mid, QColor(80, 80, 84));
            palette.setColor(QPalette::Highlight, QColor(38, 110, 200));
        }
        QApplication::setPalette(palette);
        SecretReview review;
        QFuture<Decision> answer = review.present(findings(), screen());
        QDialog* dialog = review.dialog();
        ASSERT_TRUE(test::waitUntil([&] { return dialog->isVisible(); }));
        QApplication::processEvents();
        const QImage shot = dialog->grab().toImage();
        ASSERT_TRUE(shot.save(folder + (dark ? "/desktop-dark.png" : "/desktop-light.png")));
        EXPECT_EQ(dialog->width(), 900);
        EXPECT_GE(dialog->height(), 340 + 40);
        review.cancelShowing();
    }
    QApplication::setPalette(original);

    // Many findings, one with a long label and value: the list scrolls, the
    // label is cut at the row's edge and the value in its middle.
    QList<SecretFinding> many = findings();
    for (int i = 0; i < 7; ++i) {
        SecretFinding f = many[i % 3];
        f.id = QUuid::createUuid();
        f.rect.translate(0, 120 + 30 * i);
        if (i == 0) {
            f.label = "value of a name that says it holds a secret, with a long explanation after it";
            f.text = "sk_live_" + QString(120, u'x') + "END";
        }
        many.append(f);
    }
    SecretReview review;
    QFuture<Decision> answer = review.present(many, screen());
    QDialog* dialog = review.dialog();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->isVisible(); }));
    QApplication::processEvents();
    ASSERT_TRUE(dialog->grab().toImage().save(folder + "/desktop-many.png"));
    EXPECT_EQ(dialog->width(), 900);
    const QList<QScrollArea*> lists = dialog->findChildren<QScrollArea*>();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_GT(lists.first()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(button(dialog, "Hide 10 and continue"));
    review.cancelShowing();
}

} // namespace
} // namespace tolvan
