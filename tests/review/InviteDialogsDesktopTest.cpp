// The invite dialogs as the real alerts on a real X server, in both
// palettes: the two confirmations (ordinary and with the warning), the paste
// dialog, the maker's invite dialog and the alert with a long link; each
// checked for whole texts. The link field shows the link cut in the middle
// and copies all of it.
#include "InviteFixture.h"

#include "core/Translations.h"
#include "review/LinkField.h"
#include "support/SettingsPalette.h"
#include "support/ShownText.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QWindow>

namespace tolvan::test {
namespace {

class InviteDialogsDesktopTest : public InviteFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        InviteFixture::SetUp();
        m_palette = QApplication::palette();
        m_prompts.setAlertRunner({});
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        if (QMessageBox* box = m_prompts.openAlert())
            box->reject();
        QApplication::setPalette(m_palette);
        InviteFixture::TearDown();
    }

    // The alert on the screen, looked at and then closed without an answer.
    QMessageBox& onScreen()
    {
        EXPECT_TRUE(waitUntil([&] {
            QMessageBox* box = m_prompts.openAlert();
            return box && box->windowHandle() && box->windowHandle()->isExposed();
        }));
        return *m_prompts.openAlert();
    }
    void look(const QString& name)
    {
        QMessageBox& box = onScreen();
        QApplication::processEvents();
        const WindowShot shot = WindowShot::take(box, name);
        EXPECT_FALSE(shot.blank()) << name.toStdString();
        expectTextsFit(box);
        box.reject();
        EXPECT_TRUE(waitUntil([&] { return m_prompts.openAlert() == nullptr; }));
    }

    QPalette m_palette;
};

TEST_F(InviteDialogsDesktopTest, PicturesOfEveryDialogInBothPalettes)
{
    m_prefs->setMode(AppMode::build);
    m_prefs->setModeChosen(true);
    const QString link = InviteActions::longLink(m_invite);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString palette = dark ? "dark" : "light";
        QApplication::setPalette(settingsPalette(dark));

        QFile::remove(m_recipients->path());
        m_recipients = std::make_unique<RecipientStore>(m_dir.path() + "/Recipients-" + palette + ".json", m_clock);
        makeActions();
        m_actions->acceptInvite(link);
        look("invite-confirm-" + palette);

        m_recipients->add(otherKeyInvite(m_invite, m_invite.name));
        m_actions->acceptInvite(link);
        EXPECT_EQ(onScreen().icon(), QMessageBox::Critical);
        look("invite-confirm-warning-" + palette);

        m_clipboard.clear();
        m_actions->addInviteFromClipboard();
        // The field has the keyboard, so typing goes straight into it.
        EXPECT_TRUE(waitUntil([&] {
            return m_prompts.openAlert() && qobject_cast<QLineEdit*>(QApplication::focusWidget());
        }));
        look("invite-paste-" + palette);

        m_actions->makeInvite();
        look("invite-make-" + palette);

        m_actions->showInvite(m_invite, link, true);
        look("invite-link-" + palette);
    }
}

TEST_F(InviteDialogsDesktopTest, PicturesInRussian)
{
    installTranslations(*QCoreApplication::instance(), AppLanguage::russian);
    m_prefs->setMode(AppMode::build);
    m_prefs->setModeChosen(true);
    m_recipients->add(otherKeyInvite(m_invite, m_invite.name));
    m_actions->acceptInvite(InviteActions::longLink(m_invite));
    look("invite-confirm-warning-ru");
    m_actions->makeInvite();
    look("invite-make-ru");
    m_actions->showInvite(m_invite, InviteActions::longLink(m_invite), true);
    look("invite-link-ru");
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
}

// A stranger's invite under the maker's name whose label copies the maker's
// key and opens a comment: read as markup, the confirmation would show the
// maker's key and hide the stranger's key and the warning. It shows the
// label as written, the stranger's key and the warning after it.
TEST_F(InviteDialogsDesktopTest, AForgedLabelCannotHideTheStrangersKeyOrTheWarning)
{
    m_recipients->add(m_invite);
    const QString makerKey = InviteActions::keyFingerprint(m_invite.signKey);
    const auto strangerSigning = SigningKey::generate();
    ASSERT_TRUE(strangerSigning);
    Invite forged = m_invite;
    forged.label = "<b>Shop</b>. Key: " + makerKey + ".<!--";
    forged.signKey = base64url(strangerSigning->publicKey());
    forged.sig.reset();
    forged = forged.signedBy(*strangerSigning).value();
    const QString strangerKey = InviteActions::keyFingerprint(forged.signKey);
    ASSERT_NE(strangerKey, makerKey);

    m_actions->acceptInvite(InviteActions::longLink(forged));
    QMessageBox& box = onScreen();
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    auto* more = box.findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_TRUE(more);
    EXPECT_EQ(shownText(*more).split("\n\n"),
              (QStringList{"Project: <b>Shop</b>. Key: " + makerKey + ".<!--. Key: " + strangerKey + ".",
                           "Add the link only if you got it from this person yourself: your screenshots will be "
                           "sealed for them.",
                           "You already send edits to " + m_invite.name
                               + " with a different key. If you did not expect a new link from them, cancel."}));
    look("invite-confirm-forged-label");
}

TEST_F(InviteDialogsDesktopTest, WithoutAMailboxServiceTheLinksAlertSaysHowToGetOne)
{
    m_actions->showWithoutMailbox(m_invite, QStringLiteral("/i#") + QString(400, 'A'));
    QMessageBox& box = onScreen();
    EXPECT_EQ(box.text(), "Review mode needs a mailbox service");
    EXPECT_TRUE(box.informativeText().contains("make mailbox"));
    EXPECT_TRUE(box.findChild<LinkField*>("inviteLink"));
    look("invite-no-mailbox");
}

TEST_F(InviteDialogsDesktopTest, TheLinkFieldShowsTheLinkCutAndCopiesItWhole)
{
    const QString link = InviteActions::longLink(m_invite);
    m_actions->showInvite(m_invite, link, false);
    QMessageBox& box = onScreen();
    auto* field = box.findChild<LinkField*>("inviteLink");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->size(), QSize(380, 24));
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_TRUE(field->text().contains(u'…'));
    EXPECT_TRUE(field->text().startsWith("https://x.example/i#"));
    EXPECT_EQ(field->link(), link);
    EXPECT_EQ(shownToolTip(field->toolTip()), link);
    // A link a service named is shown as written in its tip too.
    const QString named = QStringLiteral("https://x.example/i/<b>id</b>#key");
    EXPECT_EQ(shownToolTip(LinkField(named).toolTip()), named);

    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->text(), link);
    field->selectAll();
    field->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    box.reject();
}

} // namespace
} // namespace tolvan::test
