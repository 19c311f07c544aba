/*
 * Checks, in a desktop session, how the maker learns that a reviewer sent an edit back: an edit
 * package is received, then a verdict package whose verdict.json names that edit's id with
 * "returned". With no notification server, the news is a toast panel whose first label holds the
 * whole sentence and which fades in. When the session bus's notification server allows
 * notifications, the inbox is rebuilt around it, tells the verdict through it and records no
 * toast. Both tests skip outside a desktop session.
 */
#include "inbox/InboxFixture.h"

#include "island/ToastPresenter.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace tolvan::test {
namespace {

class SentBackToastDesktopTest : public InboxTest {};

// With no notification server on the bus, the maker learns of an edit sent
// back from a toast card at the bottom of the screen, its sentence whole.
TEST_F(SentBackToastDesktopTest, TheSentBackToastShowsItsWholeSentence)
{
    if (!inDesktopSession())
        GTEST_SKIP() << "needs the desktop session";
    ToastPresenter toasts([](const QString&, double) { return false; });
    // Toasts are routed to this presenter so the panel it raises can be found and photographed
    // below.
    Toast::setPresenter([&toasts](const QString& text, double seconds) { toasts.show(text, seconds); });

    const Invite to = invite();
    const auto edit = received(package(to, m_reviewer));
    const QByteArray verdictJson =
        QJsonDocument(QJsonObject{{"refersTo", edit.id()}, {"verdict", "returned"}}).toJson(QJsonDocument::Compact);
    const auto result = m_inbox->receive(
        package(to, m_reviewer, Draft{.images = 0, .comment = "Still blue", .kind = "verdict",
                                      .extras = {{"verdict.json", verdictJson}}}),
        false);
    ASSERT_TRUE(result);
    // The panel may appear only after receive returns, so it is polled for rather than checked at
    // once.
    ASSERT_TRUE(waitUntil([&] { return toasts.panel() && toasts.panel()->isVisible(); }));
    PanelWindow& panel = *toasts.panel();
    const QList<QLabel*> labels = panel.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(),
              "Rita sent an edit back with a comment — type /fixes in Claude Code to make it again");
    WindowShot shot;
    // Faded in: more than a flat card.
    ASSERT_TRUE(waitUntil([&] {
        // Shots are retaken until one is not blank, since a shot taken early in the fade-in may
        // show nothing.
        shot = WindowShot::take(panel, QStringLiteral("inbox-sent-back-toast"));
        return !shot.blank();
    }));
    expectTextsFit(panel);
    EXPECT_EQ(m_board->card(edit.id())->state, EditState::returned);
}

// With the desktop's notification server, the same news is a notification
// and no toast.
TEST_F(SentBackToastDesktopTest, WithANotificationServerItIsANotification)
{
    if (!inDesktopSession())
        GTEST_SKIP() << "needs the desktop session";
    const LogCapture log;
    Notify desktop(QDBusConnection::sessionBus());
    QFuture<void> asked = desktop.refresh();
    ASSERT_TRUE(waitUntil([&] { return asked.isFinished(); }));
    // Only a server that allows notifications gives the case under test.
    ASSERT_EQ(desktop.allowed(), true);
    // A new inbox over the same folder and stores, with this Notify as its notifier.
    m_inbox = std::make_unique<FeedbackInbox>(
        path("Inbox"), FeedbackInbox::Services{m_invites.get(), m_board.get(), m_preferences.get(), &desktop});
    bool told = false;
    // verdictTold marks when the maker has been told, so the test waits on it instead of on a
    // panel.
    QObject::connect(m_inbox.get(), &FeedbackInbox::verdictTold, [&] { told = true; });

    const Invite to = invite();
    const auto edit = received(package(to, m_reviewer));
    const QByteArray verdictJson =
        QJsonDocument(QJsonObject{{"refersTo", edit.id()}, {"verdict", "returned"}}).toJson(QJsonDocument::Compact);
    ASSERT_TRUE(m_inbox->receive(package(to, m_reviewer, Draft{.images = 0, .kind = "verdict",
                                                               .extras = {{"verdict.json", verdictJson}}}),
                                 false));
    ASSERT_TRUE(waitUntil([&] { return told; }));
    EXPECT_TRUE(m_toasts.isEmpty());
    EXPECT_TRUE(log.contains("maker told: sent back · notification"));
}

} // namespace
} // namespace tolvan::test
