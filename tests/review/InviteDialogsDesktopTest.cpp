// The invite dialogs as the real alerts on a real X server, in both
// palettes: the two confirmations (ordinary and with the warning), the paste
// dialog, the maker's invite dialog and the alert with a long link; each
// checked for whole texts. The link field shows the link cut in the middle
// and copies all of it.
#include "InviteFixture.h"

#include "core/Translations.h"
#include "review/LinkField.h"
#include "support/SettingsPalette.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <QApplication>
#include <QClipboard>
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
