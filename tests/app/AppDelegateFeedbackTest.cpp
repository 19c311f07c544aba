// The delegate's feedback window: offered only where the build can reach
// the developer, brought forward while visible, and made anew with an
// empty form once closed.
#include "app/AppDelegate.h"
#include "app/AppMenuActions.h"
#include "review/DeveloperFeedbackView.h"
#include "review/FeedbackFixture.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPointer>

using namespace tolvan;

namespace {

// The mailbox test server holds the developer's feedback inbox, and the
// developer's keys are this computer's (see FeedbackFixture).
class AppDelegateFeedbackTest : public test::FeedbackFixture {
protected:

    static DeveloperFeedbackView* form(const AppDelegate& delegate)
    {
        QWidget* window = delegate.developerFeedbackWindow();
        return window ? window->findChild<DeveloperFeedbackView*>() : nullptr;
    }

    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
};

TEST_F(AppDelegateFeedbackTest, OneWindowWhileVisibleAndANewEmptyFormOnceClosed)
{
    AppDelegate delegate;
    AppMenuActions menu(delegate);
    EXPECT_TRUE(AppDelegate::developerFeedbackAvailable());
    menu.showDeveloperFeedback();
    QPointer<QWidget> first = delegate.developerFeedbackWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Feedback on Tolvan"));
    DeveloperFeedbackView* view = form(delegate);
    ASSERT_TRUE(view);
    EXPECT_EQ(first->size(), view->size());
    EXPECT_EQ(view->width(), DeveloperFeedbackView::formWidth);
    view->findChild<QPlainTextEdit*>("message")->setPlainText("half written");

    delegate.showDeveloperFeedback();
    EXPECT_EQ(delegate.developerFeedbackWindow(), first.data());
    EXPECT_EQ(form(delegate)->message(), QStringLiteral("half written"));

    // Cancel closes the form's own window, which is kept hidden.
    view->cancel();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible());
    delegate.showDeveloperFeedback();
    EXPECT_FALSE(first) << "the closed window was replaced";
    ASSERT_TRUE(form(delegate));
    EXPECT_EQ(form(delegate)->message(), QString());
    EXPECT_TRUE(delegate.developerFeedbackWindow()->isVisible());
}

TEST_F(AppDelegateFeedbackTest, ASendThatEndsLateLeavesANewerFormAlone)
{
    // The answer comes a byte at a time: the send is under way for a while.
    m_server.on("POST", "/feedback", test::Behaviour::drip(201, QByteArray(20, ' '), 1, std::chrono::milliseconds(20)));
    AppDelegate delegate;
    delegate.showDeveloperFeedback();
    DeveloperFeedbackView* first = form(delegate);
    ASSERT_TRUE(first);
    first->findChild<QPlainTextEdit*>("message")->setPlainText("first");
    first->send();
    ASSERT_EQ(first->phase(), DeveloperFeedbackView::Phase::sending);
    first->cancel();
    delegate.showDeveloperFeedback();
    DeveloperFeedbackView* second = form(delegate);
    ASSERT_TRUE(second);
    second->findChild<QPlainTextEdit*>("message")->setPlainText("second, not sent yet");
    ASSERT_TRUE(test::waitUntil([&] { return !m_toasts.isEmpty(); }, 20'000));
    EXPECT_EQ(m_toasts, QStringList{"Thank you! The developer got your feedback. (2 s)"});
    EXPECT_TRUE(delegate.developerFeedbackWindow()->isVisible());
    EXPECT_EQ(form(delegate)->message(), QStringLiteral("second, not sent yet"));
}

TEST_F(AppDelegateFeedbackTest, ABuildWithoutTheDevelopersKeysOffersNothing)
{
    for (const auto clear : {&Mailbox::Config::feedbackInbox, &Mailbox::Config::developerKey,
                             &Mailbox::Config::developerSealKey}) {
        Mailbox::Config config = Mailbox::config();
        const QString kept = config.*clear;
        config.*clear = QString();
        Mailbox::configure(config);
        EXPECT_FALSE(AppDelegate::developerFeedbackAvailable());
        AppDelegate delegate;
        AppMenuActions menu(delegate);
        test::LogCapture log;
        menu.showDeveloperFeedback();
        EXPECT_EQ(delegate.developerFeedbackWindow(), nullptr);
        EXPECT_TRUE(log.contains(QStringLiteral("menu: developer feedback not available yet")));
        config.*clear = kept;
        Mailbox::configure(config);
    }
}

} // namespace
