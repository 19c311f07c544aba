// The send window on a real X server: its pictures in both palettes with
// and without a recipient, while sending, with an error line and with 40
// shots, each checked for whole texts and its controls; and Return, pressed
// on the keyboard, sends.
#include "ReviewFixture.h"

#include "support/SettingsPalette.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"
#include "support/ShotHands.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QWindow>

#include <X11/keysym.h>

namespace tolvan::test {
namespace {

class SendWindowDesktopTest : public ReviewFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ReviewFixture::SetUp();
        m_palette = QApplication::palette();
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        QApplication::setPalette(m_palette);
        ReviewFixture::TearDown();
    }

    // A send window made afresh over the draft as it is now: the one
    // before is closed first (one still open would come back as it was).
    QWidget& shown()
    {
        m_actions->closeSendWindow();
        m_actions->showSendWindow();
        QWidget* window = m_actions->sendWindow();
        EXPECT_TRUE(window);
        EXPECT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        // The thumbnails are read at the first painting.
        waitUntil([] { return false; }, 300);
        return *window;
    }
    void look(QWidget& window, const QString& name, QStringList controls)
    {
        QApplication::processEvents();
        waitUntil([] { return false; }, 200);
        const WindowShot shot = WindowShot::take(window, name);
        EXPECT_FALSE(shot.blank()) << name.toStdString();
        expectTextsFit(window);
        controls << "sendList" << "comment" << "name" << "privacyLine" << "cancel" << "send";
        expectControls(window, controls);
    }

    QPalette m_palette;
};

TEST_F(SendWindowDesktopTest, PicturesInBothPalettes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString palette = dark ? "dark" : "light";
        QApplication::setPalette(settingsPalette(dark));
        QDir(XdgPaths::supportDir() + "/Review").removeRecursively();
        m_recipients->add(m_other);
        m_recipients->add(m_invite);
        SessionEntry secret{.note = "the price is cut off on the right and the currency sign is missing"};
        secret.app = "Firefox";
        secret.windowTitle = "Checkout — Shop";
        secret.hidden = QList<QString>{"api key", "password"};
        save(secret, 60);
        draft();

        look(shown(), "send-" + palette + "-recipient", {"recipient", "recipientKey", "shot-1", "shot-2"});

        // Sending: the post is held by the server.
        m_server.on("POST", "/inboxes/" + m_invite.inbox + "/packages", Behaviour::stall(), MailboxServer::Times::once);
        QWidget& sending = shown();
        m_actions->sendView()->send();
        ASSERT_TRUE(m_actions->sendView()->sending());
        look(sending, "send-" + palette + "-sending", {"sending"});
        m_server.clearOverrides();

        // The window's invite went away: the error line.
        QWidget& failing = shown();
        m_recipients->remove(m_invite);
        m_actions->sendView()->send();
        look(failing, "send-" + palette + "-error", {"sendError"});

        // No recipient at all: the shots wait in the draft without one.
        m_recipients->remove(m_other);
        draft();
        look(shown(), "send-" + palette + "-no-recipient", {"noRecipient"});
        m_actions->closeSendWindow();
    }
}

TEST_F(SendWindowDesktopTest, FortyShotsScrollInABoundedList)
{
    for (const bool dark : {false, true}) {
        QApplication::setPalette(settingsPalette(dark));
        QDir(XdgPaths::supportDir() + "/Review").removeRecursively();
        m_sessions->startNew();
        for (int i = 0; i < 40; ++i) {
            SessionEntry entry;
            if (i % 3 == 0)
                entry.note = QStringLiteral("shot %1: the spacing under the heading is uneven").arg(i + 1);
            entry.app = "Chromium";
            save(entry, (i * 37) % 255);
        }
        const qint64 before = SendView::thumbnailsDecoded();
        QWidget& window = shown();
        const qint64 decoded = SendView::thumbnailsDecoded() - before;
        EXPECT_GE(decoded, 1);
        EXPECT_LT(decoded, 40);
        EXPECT_EQ(window.width(), SendView::fixedWidth);
        look(window, QStringLiteral("send-%1-forty").arg(dark ? "dark" : "light"), {"shot-1"});
        m_actions->closeSendWindow();
    }
}

TEST_F(SendWindowDesktopTest, RemovingAShotKeepsTheWindowsSize)
{
    m_recipients->add(m_invite);
    // The list is taller than its least height, so a row that goes would
    // pull the window's bottom up from under the hand.
    draft();
    QWidget& window = shown();
    look(window, "send-remove-before", {"shot-2"});
    const QSize before = window.size();
    const QRect frame = window.frameGeometry();
    auto* remove = window.findChild<QWidget*>("shot-2")->findChild<QToolButton*>("removeShot");
    ASSERT_TRUE(remove);
    ShotHands hands;
    ASSERT_TRUE(hands.ok());
    hands.click(remove->mapToGlobal(remove->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return m_actions->sendView()->items().size() == 2; }));
    waitUntil([] { return false; }, 300);
    look(window, "send-remove-after", {"shot-3"});
    EXPECT_EQ(window.size(), before);
    EXPECT_EQ(window.frameGeometry(), frame);
    // A second one too.
    auto* next = window.findChild<QWidget*>("shot-3")->findChild<QToolButton*>("removeShot");
    ASSERT_TRUE(next);
    hands.click(next->mapToGlobal(next->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return m_actions->sendView()->items().size() == 1; }));
    waitUntil([] { return false; }, 300);
    look(window, "send-remove-again", {"shot-1"});
    EXPECT_EQ(window.size(), before);
}

TEST_F(SendWindowDesktopTest, ReturnSends)
{
    draft();
    QWidget& window = shown();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    XTestClient keys;
    ASSERT_TRUE(keys.ok());
    keys.tapKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return m_sent->items().size() == 1; }, 20'000))
        << "focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SendWindowDesktopTest, AMinimizedWindowComesBackAsItWasWithTheComment)
{
    m_recipients->add(m_invite);
    draft();
    QWidget& window = shown();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    auto* comment = window.findChild<QPlainTextEdit*>("comment");
    ASSERT_TRUE(comment);
    ShotHands hands;
    ASSERT_TRUE(hands.ok());
    hands.click(comment->mapToGlobal(comment->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return comment->hasFocus(); }));
    hands.type(QStringLiteral("the footer overlaps"));
    ASSERT_TRUE(waitUntil([&] { return comment->toPlainText() == "the footer overlaps"; }))
        << comment->toPlainText().toStdString() << " focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));

    // Minimized, as the taskbar or the title bar's button does it.
    window.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return !window.windowHandle()->isExposed() && window.isMinimized(); }));
    // "Review and send…" again: the same window, restored, with the words.
    const QPointer<QWidget> before = &window;
    m_actions->showSendWindow();
    ASSERT_TRUE(before && m_actions->sendWindow() == before) << "a new window replaced it";
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle()->isExposed(); })) << "not restored";
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(comment->toPlainText(), "the footer overlaps");
    look(window, "send-restored", {"recipient"});
}

} // namespace
} // namespace tolvan::test
