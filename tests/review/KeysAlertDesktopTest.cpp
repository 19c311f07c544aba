// The keys behind a locked login keyring, against the desktop session's real
// gnome-keyring: locked as after a fresh login, with each unlock prompt it
// puts up dismissed. Make the link and accepting a link each end in a real
// alert that says to unlock the keyring, or to start Tolvan with
// TOLVAN_KEYRING=file and what that costs; pictured in both palettes and in
// Russian.
#include "InviteFixture.h"

#include "core/Translations.h"
#include "exchange/DeviceKeys.h"
#include "platform/FileKeyring.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/SystemKeyring.h"
#include "support/LogCapture.h"
#include "support/SessionKeyring.h"
#include "support/SettingsPalette.h"
#include "support/ShownText.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWindow>

namespace tolvan::test {
namespace {

class KeysAlertDesktopTest : public InviteFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        InviteFixture::SetUp();
        m_palette = QApplication::palette();
        m_prompts.setAlertRunner({});
        // The program's keyring, over the session's Secret Service and an
        // empty file store: the keys can come only from the login keyring.
        DeviceKeys::shared().restart(m_keyring);
        ASSERT_TRUE(SessionKeyring::lock());
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        if (QMessageBox* box = m_prompts.openAlert())
            box->reject();
        QApplication::setPalette(m_palette);
        installTranslations(*QCoreApplication::instance(), AppLanguage::english);
        // The next tests find the keyring as the session left it.
        EXPECT_TRUE(SessionKeyring::unlock());
        InviteFixture::TearDown();
    }

    QMessageBox* shownAlert()
    {
        QMessageBox* box = nullptr;
        const bool shown = waitUntil([&] {
            box = m_prompts.openAlert();
            return box && box->windowHandle() && box->windowHandle()->isExposed();
        });
        return shown ? box : nullptr;
    }

    // Presses the button of the alert on the screen that says `text`.
    bool press(const QString& text)
    {
        QMessageBox* box = shownAlert();
        if (!box)
            return false;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) {
                button->click();
                return true;
            }
        }
        return false;
    }

    static QString informative(QMessageBox& box)
    {
        auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel");
        return label ? label->text() : QString();
    }

    // The keys alert on the screen: its texts, and a picture named `name`.
    void expectKeysAlert(const QString& name, const QString& message, const QStringList& parts)
    {
        QMessageBox* box = shownAlert();
        ASSERT_TRUE(box) << "no alert for " << name.toStdString();
        EXPECT_EQ(box->text(), message);
        const QString more = informative(*box);
        for (const QString& part : parts)
            EXPECT_TRUE(more.contains(part)) << qPrintable(part) << "\nin: " << qPrintable(more);
        QApplication::processEvents();
        const WindowShot shot = WindowShot::take(*box, name);
        EXPECT_FALSE(shot.blank()) << name.toStdString();
        expectTextsFit(*box);
        box->reject();
        EXPECT_TRUE(waitUntil([&] { return m_prompts.openAlert() == nullptr; }));
    }

    QPalette m_palette;
    QTemporaryDir m_noFiles;
    SecretServiceKeyring m_secrets{std::chrono::seconds(20)};
    FileKeyring m_emptyFiles{m_noFiles.path()};
    SystemKeyring m_keyring{m_secrets, &SecretServiceKeyring::isRunning, m_emptyFiles};
};

TEST_F(KeysAlertDesktopTest, MakeTheLinkSaysToUnlockTheLoginKeyring)
{
    // The keys exist behind the lock: nothing refused to make them.
    const QString locked = QStringLiteral("Tolvan could not use its keys: the keyring is locked.");
    const QStringList advice{QStringLiteral("your login keyring, and it is locked. Unlock it, then try again"),
                             QStringLiteral("TOLVAN_KEYRING=file"), QStringLiteral("(mode 0600)")};
    const qsizetype invites = m_store->file().invites.size();
    const LogCapture log;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(settingsPalette(dark));
        PromptDismisser dismisser;
        m_actions->makeInvite();
        ASSERT_TRUE(press(QStringLiteral("Make the link")));
        expectKeysAlert(QStringLiteral("keys-locked-make-") + (dark ? "dark" : "light"), locked, advice);
        EXPECT_EQ(dismisser.dismissed(), 1) << "the keyring asks for its password once for the user's action";
    }
    EXPECT_TRUE(m_toasts.isEmpty()) << qPrintable(m_toasts.join('\n'));
    EXPECT_EQ(m_store->file().invites.size(), invites) << "no invite without keys";
    EXPECT_TRUE(SessionKeyring::isLocked());
    EXPECT_TRUE(log.contains("identity: none (keyring: locked)"));
    EXPECT_EQ(log.entries().count("INFO output: keys alert shown (keyring: locked)"), 2);
}

TEST_F(KeysAlertDesktopTest, AcceptingALinkSaysTheSameAndAddsNothing)
{
    PromptDismisser dismisser;
    m_actions->acceptInvite(InviteActions::longLink(m_invite));
    ASSERT_TRUE(press(QStringLiteral("Add")));
    expectKeysAlert(QStringLiteral("keys-locked-accept"),
                    QStringLiteral("Tolvan could not use its keys: the keyring is locked."),
                    {QStringLiteral("Unlock it, then try again"), QStringLiteral("TOLVAN_KEYRING=file")});
    EXPECT_EQ(dismisser.dismissed(), 1) << "one prompt for the user's \"Add\"";
    EXPECT_TRUE(m_recipients->recipients().isEmpty());
    EXPECT_EQ(m_switches, 0);
}

TEST_F(KeysAlertDesktopTest, TheAlertInRussian)
{
    installTranslations(*QCoreApplication::instance(), AppLanguage::russian);
    PromptDismisser dismisser;
    m_actions->makeInvite();
    ASSERT_TRUE(press(QStringLiteral("Создать ссылку")));
    expectKeysAlert(QStringLiteral("keys-locked-make-ru"),
                    QStringLiteral("Tolvan не смог воспользоваться своими ключами: связка ключей заблокирована."),
                    {QStringLiteral("а она заблокирована. Разблокируйте её"), QStringLiteral("TOLVAN_KEYRING=file"),
                     QStringLiteral("(режим 0600)")});
}

} // namespace
} // namespace tolvan::test
