// The reviewers page on a real X server, in both palettes: without invites,
// and with two labels of people, links and a refused link; each picture
// checked for whole texts.
#include "ReviewersFixture.h"

#include "core/Translations.h"
#include "support/SettingsPalette.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWindow>

namespace tolvan::test {
namespace {

class ReviewersPageDesktopTest : public ReviewersFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ReviewersFixture::SetUp();
        m_palette = QApplication::palette();
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        QApplication::setPalette(m_palette);
        ReviewersFixture::TearDown();
    }

    void look(const QString& name)
    {
        // The settings window's content column is about this wide.
        QWidget window;
        window.setWindowTitle(QStringLiteral("Reviewers"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 20, 24, 20);
        auto* page = new ReviewersPage(*m_store, *m_prefs, m_prompts);
        layout->addWidget(page);
        window.resize(620, window.sizeHint().height());
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        const WindowShot shot = WindowShot::painted(window, name);
        EXPECT_FALSE(shot.blank()) << name.toStdString();
        expectTextsFit(window);
    }

    QPalette m_palette;
};

TEST_F(ReviewersPageDesktopTest, PicturesEmptyAndFilledInBothPalettes)
{
    for (const bool dark : {false, true}) {
        const QString palette = dark ? "dark" : "light";
        QApplication::setPalette(settingsPalette(dark));
        look("reviewers-empty-" + palette);
    }
    fillTwoLabels();
    for (const bool dark : {false, true}) {
        const QString palette = dark ? "dark" : "light";
        QApplication::setPalette(settingsPalette(dark));
        look("reviewers-filled-" + palette);
    }
    // The Russian texts are longer.
    installTranslations(*QCoreApplication::instance(), AppLanguage::russian);
    look("reviewers-filled-dark-ru");
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
}

} // namespace
} // namespace tolvan::test
