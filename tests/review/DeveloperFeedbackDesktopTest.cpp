// The feedback form on a real X server: its pictures empty, filled, sending,
// with a problem and with a voice problem, in both palettes and both
// languages, and a message typed through XTest, topics clicked and Return
// pressed, read afterwards on the developer's side.
#include "FeedbackFixture.h"
#include "FeedbackFormRig.h"
#include "core/Translations.h"
#include "review/TopicChip.h"
#include "support/SettingsPalette.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <QApplication>
#include <QCursor>
#include <QWindow>

#include <X11/keysym.h>

namespace tolvan::test {
namespace {

using DeveloperFeedback::Topic;

// Runs only inside the desktop session. SetUp saves the application palette, and TearDown restores
// English and that palette, because the tests change both for the whole application.
class DeveloperFeedbackDesktopTest : public FeedbackFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        FeedbackFixture::SetUp();
        m_palette = QApplication::palette();
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp skipped the test, so it returns early when the fixture
        // was never set up.
        if (!inDesktopSession())
            return;
        installTranslations(*QCoreApplication::instance(), AppLanguage::english);
        QApplication::setPalette(m_palette);
        FeedbackFixture::TearDown();
    }

    // Waits until the native window is exposed, so shots and clicks land on a drawn window.
    static void show(DeveloperFeedbackView& view)
    {
        view.setWindowTitle(DeveloperFeedbackView::titleText());
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    }
    // Takes a window shot and expects it to be written and not blank, the width to be formWidth,
    // texts to fit, and the standard controls plus any extra ones to be present.
    static void look(DeveloperFeedbackView& view, const QString& name, QStringList controls = {})
    {
        QApplication::processEvents();
        // A condition that is never true just waits 200 ms with events running, so painting can
        // finish before the shot.
        waitUntil([] { return false; }, 200);
        const WindowShot shot = WindowShot::take(view, name);
        EXPECT_FALSE(shot.path.isEmpty()) << name.toStdString();
        EXPECT_FALSE(shot.blank()) << name.toStdString();
        EXPECT_EQ(view.width(), DeveloperFeedbackView::formWidth);
        expectTextsFit(view);
        controls << "message" << "dictate" << "counter" << "contact" << "alsoSent" << "cancel" << "send";
        expectControls(view, controls);
        // Every title whole, at most shrunk to 85 %.
        for (TopicChip* chip : view.findChildren<TopicChip*>())
            EXPECT_LE(QFontMetrics(chip->fittedFont(chip->width())).horizontalAdvance(chip->text()),
                      chip->width() - 16)
                << chip->text().toStdString();
    }
    // Returns the chip for a topic, or nullptr when no chip has it.
    static TopicChip* chip(DeveloperFeedbackView& view, Topic topic)
    {
        for (TopicChip* chip : view.findChildren<TopicChip*>())
            if (chip->topic() == topic)
                return chip;
        return nullptr;
    }

    QPalette m_palette;
};

// Shoots the form empty, filled, with a problem and while sending, for each of the four
// combinations of language and palette.
TEST_F(DeveloperFeedbackDesktopTest, PicturesInBothPalettesAndLanguages)
{
    for (const auto language : {AppLanguage::english, AppLanguage::russian}) {
        for (const bool dark : {false, true}) {
            const QString name = QStringLiteral("feedback-%1-%2")
                                     .arg(language == AppLanguage::russian ? "ru" : "en", dark ? "dark" : "light");
            SCOPED_TRACE(name.toStdString());
            installTranslations(*QCoreApplication::instance(), language);
            QApplication::setPalette(settingsPalette(dark));
            FormRig rig;
            rig.allowed = false;
            DeveloperFeedbackView& view = rig.make();
            show(view);
            EXPECT_EQ(view.topicColumns(), 3);
            look(view, name + "-empty");

            rig.message().setPlainText(
                "The loupe covers the spot I want to mark, and the marks are hard to see on dark pages.\n\n"
                "שלום — a right-to-left line 👨‍👩‍👧 too.");
            for (const Topic topic : {Topic::selection, Topic::marks, Topic::agent, Topic::other})
                chip(view, topic)->click();
            rig.contact().setText("bo@example.org");
            // Clicking dictate here brings up the voiceProblem control that the filled shot
            // expects.
            rig.button("dictate").click();
            look(view, name + "-filled", {"voiceProblem"});

            // The next POST gets a single 429 reply; the form returns to editing, waited for up to
            // 20 s, and shows its problem control.
            m_server.on("POST", "/feedback", Behaviour::error(429, "too_many"), MailboxServer::Times::once);
            view.send();
            ASSERT_TRUE(waitUntil([&] { return view.phase() == DeveloperFeedbackView::Phase::editing; }, 20'000));
            look(view, name + "-problem", {"problem"});

            // A stalled reply keeps the form sending for the shot; the view is destroyed and the
            // overrides are cleared before the next combination.
            m_server.on("POST", "/feedback", Behaviour::stall(), MailboxServer::Times::once);
            view.send();
            look(view, name + "-sending", {"sending"});
            rig.view.reset();
            m_server.clearOverrides();
        }
    }
}

// Drives the form with real input through ShotHands, then reads what the developer side received.
TEST_F(DeveloperFeedbackDesktopTest, TypedClickedAndSentWithReturn)
{
    FormRig rig;
    DeveloperFeedbackView& view = rig.make();
    show(view);
    view.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return view.isActiveWindow(); }));
    ShotHands hands;
    ASSERT_TRUE(hands.ok());
    // ShotHands clicks in global coordinates, so the centres are mapped to global.
    const auto centre = [](QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); };
    hands.click(centre(&rig.message()));
    ASSERT_TRUE(waitUntil([&] { return rig.message().hasFocus(); }));
    hands.type("the marks are hard to see");
    ASSERT_TRUE(waitUntil([&] { return view.message() == "the marks are hard to see"; }));
    // The typed message is 25 characters long.
    EXPECT_EQ(rig.label("counter").text(), "25 / 5000");
    // Voice is clicked before marks, yet topics() lists marks first, so the order does not follow
    // the clicks.
    for (const Topic topic : {Topic::voice, Topic::marks}) {
        hands.click(centre(chip(view, topic)));
        ASSERT_TRUE(waitUntil([&] { return chip(view, topic)->isChecked(); }))
            << toString(topic).toStdString() << "; pointer at " << QCursor::pos().x() << "," << QCursor::pos().y()
            << "; chip at " << centre(chip(view, topic)).x() << "," << centre(chip(view, topic)).y();
    }
    EXPECT_EQ(view.topics(), (QList<Topic>{Topic::marks, Topic::voice}));
    hands.click(centre(&rig.contact()));
    ASSERT_TRUE(waitUntil([&] { return rig.contact().hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    hands.type("bo");
    ASSERT_TRUE(waitUntil([&] { return view.contact() == "bo"; })) << view.contact().toStdString();
    // Return in the contact field sends the form. Success is awaited as a toast, for up to 20 s;
    // then done has counted once and the form is hidden.
    hands.tapKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !m_toasts.isEmpty(); }, 20'000));
    EXPECT_EQ(rig.done, 1);
    EXPECT_FALSE(view.isVisible());

    // Exactly one item arrives, and its message begins with the topics, then the text, then the
    // contact, each block separated by a blank line.
    const auto items = developerFetches();
    ASSERT_EQ(items.size(), 1);
    const auto message = FeedbackInbox::message(m_inbox->folder(items[0].id()));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith("About: Marks, Voice\n\nthe marks are hard to see\n\nContact: bo\n\nTolvan "))
        << message->toStdString();
}

} // namespace
} // namespace tolvan::test
