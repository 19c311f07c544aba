// The walkthrough's name and invite pages over a real settings file.
#include "settings/SettingsFixture.h"
#include "settings/SettingsRow.h"
#include "settings/WelcomeView.h"

#include <QLineEdit>
#include <QPushButton>

namespace tolvan {
namespace {

using S = OnboardingStep;

class WelcomeReviewPagesTest : public test::SettingsFixture {
protected:
    QStringList accepted;
    std::optional<std::pair<QString, QString>> recipient;
    bool canAccept = true;

    WelcomeView::Sources welcomeSources()
    {
        prefs.setModeRaw(QStringLiteral("review"));
        WelcomeView::Sources s;
        s.preferences = &prefs;
        s.permissions = watcher.get();
        s.currentRecipient = [this] { return recipient; };
        if (canAccept)
            s.actions.onAcceptInvite = [this](const QString& text) { accepted.append(text); };
        return s;
    }
    static QLineEdit* field(const WelcomeView& view, const char* name)
    {
        return view.page()->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    static QPushButton* add(const WelcomeView& view)
    {
        return view.page()->findChild<QPushButton*>(QStringLiteral("addInvite"));
    }
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        edit->insert(text);
    }
};

TEST_F(WelcomeReviewPagesTest, NameIsStoredAsTypedAndSurvivesTyping)
{
    WelcomeView view(welcomeSources(), S::name);
    QLineEdit* name = field(view, "nameField");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->width(), 220);
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Name"));
    const QString longName(10000, QLatin1Char('a'));
    for (const QString& text : {QStringLiteral("   "), QStringLiteral(" Ann "), longName}) {
        name->selectAll();
        name->insert(text);
        settle();
        // The field is the same one: the page is not rebuilt while typing.
        EXPECT_EQ(field(view, "nameField"), name);
        EXPECT_EQ(prefs.reviewerName(), name->text());
    }
    EXPECT_EQ(prefs.reviewerName().size(), qsizetype(10000));
}

TEST_F(WelcomeReviewPagesTest, AddNeedsTextAndPassesItUntrimmed)
{
    WelcomeView view(welcomeSources(), S::invite);
    QLineEdit* invite = field(view, "inviteField");
    ASSERT_TRUE(invite);
    EXPECT_TRUE(invite->placeholderText().endsWith(QStringLiteral("/i#…")));
    EXPECT_FALSE(add(view)->isEnabled());
    for (const QString& blank : {QStringLiteral("   "), QStringLiteral("\t \t"), QStringLiteral("\u00a0\u2003")}) {
        type(invite, blank);
        EXPECT_FALSE(add(view)->isEnabled()) << blank.toStdString();
    }
    type(invite, QStringLiteral(" link "));
    ASSERT_TRUE(add(view)->isEnabled());
    add(view)->click();
    EXPECT_EQ(accepted, QStringList{QStringLiteral(" link ")});
    EXPECT_TRUE(invite->text().isEmpty());
    EXPECT_FALSE(add(view)->isEnabled());
    EXPECT_TRUE(view.page()->findChild<QLabel*>(QStringLiteral("inviteHint")));

    // The text typed survives a rebuild of the page.
    type(invite, QStringLiteral("half"));
    view.rebuildLater();
    settle();
    EXPECT_EQ(field(view, "inviteField")->text(), QStringLiteral("half"));
}

TEST_F(WelcomeReviewPagesTest, ACurrentRecipientShowsAtOnce)
{
    WelcomeView view(welcomeSources(), S::invite);
    recipient = std::pair(QStringLiteral("Mia"), QStringLiteral("Shop app"));
    view.recipientsChanged();
    settle();
    const SettingsRow* row = view.page()->findChild<SettingsRow*>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Edits go to Mia"));
    EXPECT_EQ(row->detailLabel()->text(), QStringLiteral("Shop app"));
    EXPECT_TRUE(row->findChild<QWidget*>(QStringLiteral("added")));
    EXPECT_FALSE(view.page()->findChild<QLabel*>(QStringLiteral("inviteHint")));
    EXPECT_TRUE(field(view, "inviteField")); // a second link can still be pasted
}

TEST_F(WelcomeReviewPagesTest, WithoutAnAcceptorNothingPretends)
{
    canAccept = false;
    WelcomeView view(welcomeSources(), S::invite);
    EXPECT_FALSE(field(view, "inviteField")->isEnabled());
    type(field(view, "inviteField"), QStringLiteral("link"));
    EXPECT_FALSE(add(view)->isEnabled());
    EXPECT_TRUE(view.page()->findChild<QLabel*>(QStringLiteral("inviteHint")));
}

TEST_F(WelcomeReviewPagesTest, Pictures)
{
    const QPalette before = QApplication::palette();
    prefs.setReviewerName(QStringLiteral("Ann"));
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        for (const S step : {S::name, S::invite}) {
            recipient = step == S::invite && dark ? std::optional(std::pair(QStringLiteral("Mia"), QStringLiteral("Shop app")))
                                                  : std::nullopt;
            WelcomeView view(welcomeSources(), step);
            const QString name = QStringLiteral("welcome-") + toString(step) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            welcomePicture(view, name);
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
