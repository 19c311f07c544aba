// A key pressed over a modal dialog ends it without an answer.
#include "app/ModalClose.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace tolvan;

namespace {

// Runs `during` once `dialog` is the modal window, from inside its exec().
void whileShown(QDialog& dialog, std::function<void()> during)
{
    auto* timer = new QTimer(&dialog);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, &dialog, [&dialog, timer, during] {
        if (QApplication::activeModalWidget() == &dialog) {
            timer->stop();
            during();
        }
    });
    timer->start();
}

} // namespace

TEST(ModalCloseTest, NothingModalNothingLogged)
{
    test::LogCapture log;
    EXPECT_FALSE(ModalClose::closeAll());
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(ModalCloseTest, MessageBoxEndsWithoutAnyButtonsAnswer)
{
    // With an escape button, close() would count as "Cancel"; without one
    // it would be ignored and the box would stay.
    for (const bool withEscape : {true, false}) {
        QMessageBox box(QMessageBox::Question, "Move?", "Move the session?");
        QPushButton* keep = box.addButton("Keep", QMessageBox::AcceptRole);
        if (withEscape)
            box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(keep);
        test::LogCapture log;
        bool closed = false;
        whileShown(box, [&] { closed = ModalClose::closeAll(); });
        const int result = box.exec();
        EXPECT_TRUE(closed);
        EXPECT_EQ(result, ModalClose::abortedCode) << withEscape;
        EXPECT_EQ(box.clickedButton(), nullptr) << withEscape;
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(log.entries(), QStringList{"INFO capture: trigger over a modal alert → closing it"});
    }
}

TEST(ModalCloseTest, StackedDialogsAllEndWithOneLogLine)
{
    QDialog outer;
    QDialog inner(&outer);
    int innerResult = 0;
    bool closed = false;
    test::LogCapture log;
    whileShown(outer, [&] {
        whileShown(inner, [&] { closed = ModalClose::closeAll(); });
        innerResult = inner.exec();
    });
    const int outerResult = outer.exec();
    EXPECT_TRUE(closed);
    EXPECT_EQ(innerResult, ModalClose::abortedCode);
    EXPECT_EQ(outerResult, ModalClose::abortedCode);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(log.entries().size(), 1);
}
