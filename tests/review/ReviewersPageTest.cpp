// The reviewers page over a real invite store and the mailbox test server:
// what it lists and in which order, its dialogs and what they change, the
// revocations that reach the server, and the switch that rewrites an
// installed fixes skill.
#include "ReviewersFixture.h"

#include "exchange/Identity.h"
#include "exchange/ReviewerRole.h"
#include "session/SkillWriter.h"

#include "session/Agent.h"
#include "support/ShownText.h"

namespace tolvan::test {
namespace {

using namespace std::chrono_literals;

// Every test here uses the fixture unchanged.
class ReviewersPageTest : public ReviewersFixture {};

// Over an empty store the page shows its two fixed groups and a "Projects" group with one hint
// row, and no button to revoke unopened links.
TEST_F(ReviewersPageTest, WithoutInvitesThePageSaysHowToMakeOne)
{
    ReviewersPage& page = made();
    EXPECT_EQ(groupTitles(page), (QStringList{"Reviewers", "Edits in the agent", "Projects"}));
    EXPECT_EQ(rowTexts(group(page, "Reviewers")),
              (QStringList{"People and links | People who send edits: 0 · links not opened yet: 0"}));
    EXPECT_EQ(page.findChild<QPushButton*>("revokeUnopened"), nullptr);
    EXPECT_EQ(rowTexts(group(page, "Projects")),
              (QStringList{"No invites yet | Menu → Edits → Invite a reviewer… makes a link for the current project."}));
    EXPECT_EQ(page.findChild<QLabel*>("footnote")->text(), "Edits arrive on this computer while Tolvan runs on it.");
}

TEST_F(ReviewersPageTest, PeopleAndLinksByLabelInTheFileManagersOrder)
{
    fillTwoLabels();
    ReviewersPage& page = made();
    // The two fixed groups come first, then one group per label. "Shop 2" comes before "shop 10",
    // so case is set aside and the numbers compare by value (2 < 10).
    EXPECT_EQ(groupTitles(page), (QStringList{"Reviewers", "Edits in the agent", "Shop 2", "shop 10"}));
    EXPECT_EQ(rowTexts(group(page, "Reviewers")),
              (QStringList{"People and links | People who send edits: 2 · links not opened yet: 2"}));
    EXPECT_NE(page.findChild<QPushButton*>("revokeUnopened"), nullptr);
    // Both link rows are checked against m_link2's expiry date, in the local short date format.
    const QString until =
        QLocale().toString(m_store->invite(m_link2)->expiresAt.toLocalTime().date(), QLocale::ShortFormat);
    const QString deeKey = Identity::fingerprint(QByteArray(32, 'd'));
    EXPECT_EQ(rowTexts(group(page, "Shop 2")),
              (QStringList{
                  // Newest person first; Bo's role is his under every label.
                  "Dee · Designer | Their link for this project · key " + deeKey,
                  "Bo · Client | Sends edits · key BBBB 2222",
                  "A link nobody has opened yet | Works until " + until + "\n"
                      + Mailbox::Failure{0, "too_many"}.message(),
              }));
    EXPECT_EQ(rowTexts(group(page, "shop 10")),
              (QStringList{"Bo · Client | Sends edits · key BBBB 2222",
                           "A link nobody has opened yet | Works until " + until + " · Tester"}));
    // Two buttons per person, one per link.
    EXPECT_EQ(page.findChildren<QPushButton*>("editPerson").size(), 3);
    // Five revoke buttons, one for each of the five rows; the expired link has no row. Three
    // editPerson buttons, one for each person row: Dee, and Bo under each label.
    EXPECT_EQ(page.findChildren<QPushButton*>("revoke").size(), 5);
}

TEST_F(ReviewersPageTest, TitlesAndDetailsOfOneInvite)
{
    // Only the expiry is set; `with` copies this base and changes one field, so each case below
    // differs from it in just that field.
    InviteStore::Made base;
    base.expiresAt = QDateTime(QDate(2025, 4, 13), QTime(12, 0), Qt::UTC);
    const QString until = QLocale().toString(base.expiresAt.toLocalTime().date(), QLocale::ShortFormat);
    const auto with = [&](auto change) {
        InviteStore::Made invite = base;
        change(invite);
        return invite;
    };
    const struct {
        const char* what;
        InviteStore::Made invite;
        QString title;
        QString detail;
    } cases[] = {
        {"nothing known", base, "Reviewer", "Works until " + until},
        {"signed name", with([](auto& i) { i.reviewerName = "Bo"; }), "Bo", "Works until " + until},
        {"alias over the signed name, role",
         with([](auto& i) { i.reviewerName = "Bo", i.alias = "Boris", i.role = "productManager"; }),
         "Boris · Product manager", "Works until " + until + " · Product manager"},
        {"a role that is none", with([](auto& i) { i.role = "boss"; }), "Reviewer", "Works until " + until},
        {"bound without fingerprint", with([](auto& i) { i.senderKey = "k"; }), "Reviewer", "Sends edits"},
        {"bound for a known reviewer",
         with([](auto& i) { i.senderKey = "k", i.senderFingerprint = "AB12 CD34", i.forKnown = true; }), "Reviewer",
         "Their link for this project · key AB12 CD34"},
        {"refused", with([](auto& i) { i.refused = "bad_token"; }), "Reviewer",
         "Works until " + until + "\n" + Mailbox::Failure{0, "bad_token"}.message()},
        {"very long name", with([](auto& i) { i.alias = QString(10'000, u'م'); }), QString(80, u'م') + "…",
         "Works until " + until},
    };
    // personTitle and detail are static, so no page is built for them.
    for (const auto& c : cases) {
        EXPECT_EQ(ReviewersPage::personTitle(c.invite), c.title) << c.what;
        EXPECT_EQ(ReviewersPage::detail(c.invite), c.detail) << c.what;
    }
}

TEST_F(ReviewersPageTest, LabelsSortCaseAsideAndNumbersByValue)
{
    QList<InviteStore::Made> live;
    // Each label goes in twice, to check that equal labels make one group of two invites.
    for (const char* label : {"shop 10", "Shop 2", "alpha", "Beta", "shop 1", "Alpha"}) {
        InviteStore::Made invite;
        invite.label = label;
        live.append(invite);
        live.append(invite); // the same label twice: one group
    }
    QStringList order;
    for (const auto& [label, invites] : ReviewersPage::groups(live)) {
        order.append(label);
        EXPECT_EQ(invites.size(), 2);
    }
    // "alpha" and "Alpha" are equal once case is set aside, so their order is not checked, only
    // that they take the first two places.
    EXPECT_EQ(order.mid(2), (QStringList{"Beta", "shop 1", "Shop 2", "shop 10"}));
    EXPECT_EQ(QSet<QString>(order.begin(), order.begin() + 2), (QSet<QString>{"alpha", "Alpha"}));
}

TEST_F(ReviewersPageTest, NamingAPersonNamesThemUnderEveryLabel)
{
    fillTwoLabels();
    ReviewersPage& page = made();
    // Bo's newer invite is under "shop 10", with the role "client".
    m_answers = {{"Save", QStringLiteral("  Boris  "), 5}};
    click(rowOf(page, m_bo10), "editPerson");
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].alert.message, "Who is this reviewer to you?");
    EXPECT_EQ(m_alerts[0].alert.informative,
              "They sign as “Bo”. Your name for them and their role go to your agent with their edits.");
    EXPECT_EQ(m_alerts[0].alert.buttons, (QStringList{"Save", "Cancel"}));
    EXPECT_EQ(m_alerts[0].fieldText, "");
    EXPECT_EQ(m_alerts[0].placeholder, "Bo");
    EXPECT_EQ(m_alerts[0].items, (QStringList{"No role", "Client", "Tester", "Designer", "Product manager", "User",
                                              "Developer", "Other"}));
    // Index 1 is "Client", taken from Bo's newer invite under "shop 10".
    EXPECT_EQ(m_alerts[0].chosen, 1);
    // The alias and role reach both of Bo's invites, though the dialog was opened from only one of
    // them.
    for (const QString& token : {m_bo2, m_bo10}) {
        EXPECT_EQ(m_store->invite(token)->alias, "Boris");
        EXPECT_EQ(m_store->invite(token)->role, "user");
    }
    // The rows are rebuilt after the change, so the test waits; in "Shop 2", Bo is row 1 because
    // Dee, who is newer, comes first.
    ASSERT_TRUE(waitUntil([&] { return rowTexts(group(page, "Shop 2")).value(1).startsWith("Boris · User |"); }));
    EXPECT_TRUE(rowTexts(group(page, "shop 10")).value(0).startsWith("Boris · User |"));

    // Blank and "No role" take both away.
    const InviteStore::Made dee = *m_store->invite(m_dee);
    // Spaces trim to an empty alias and index 0 is "No role", so both are cleared. The check is
    // made on m_bo10 although the dialog opens from m_bo2.
    m_answers = {{"Save", QStringLiteral("   "), 0}};
    m_alerts.clear();
    click(rowOf(page, m_bo2), "editPerson");
    // The field opens with the alias already set.
    EXPECT_EQ(m_alerts[0].fieldText, "Boris");
    EXPECT_EQ(m_store->invite(m_bo10)->alias, std::nullopt);
    EXPECT_EQ(m_store->invite(m_bo10)->role, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return rowTexts(group(page, "shop 10")).value(0).startsWith("Bo |"); }));

    // Cancel changes nothing.
    const InviteStore::Made bo = *m_store->invite(m_bo2);
    // The runner still types and chooses before it presses Cancel, yet neither Bo's record nor
    // Dee's changes.
    m_answers = {{"Cancel", QStringLiteral("Someone"), 3}};
    click(rowOf(page, m_bo2), "editPerson");
    EXPECT_EQ(*m_store->invite(m_bo2), bo);
    EXPECT_EQ(*m_store->invite(m_dee), dee);
}

TEST_F(ReviewersPageTest, ABadRoleInTheFileOpensTheDialogOnNoRole)
{
    // The role "tester" is written through the store, then turned into "boss" in the JSON file
    // itself.
    const QString token = m_store->make(std::nullopt, QStringLiteral("x")).value().token;
    m_store->bind(token, QStringLiteral("Ed"), QStringLiteral("EEEE"), base64url(QByteArray(32, 'e')));
    m_store->setPerson(token, QStringLiteral("Ed"), ReviewerRole::tester);
    QFile file(m_invitesPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll().replace("\"tester\"", "\"boss\"");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    file.close();
    // A new store reads the edited file; no page exists yet that still refers to the old one.
    m_store = std::make_unique<InviteStore>(m_invitesPath, m_clock);
    ASSERT_EQ(m_store->invite(token)->role, "boss");

    ReviewersPage& page = made();
    // The unknown role shows as no role.
    EXPECT_EQ(rowTexts(group(page, "x")), (QStringList{"Ed | Sends edits · key EEEE"}));
    m_answers = {{"Cancel"}};
    click(rowOf(page, token), "editPerson");
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].chosen, 0);
}

TEST_F(ReviewersPageTest, RevokingTakesTheRowAtOnceAndTellsTheMailbox)
{
    fillTwoLabels();
    // The invites are synced to the server first, and the log is cleared so that only the DELETE
    // requests that follow are counted.
    ASSERT_EQ(await(Mailbox::syncInvites()).failure, std::nullopt);
    m_server.clearLog();
    ReviewersPage& page = made();

    // A person: the sentence names them; Cancel keeps everything.
    m_answers = {{"Cancel"}};
    // Cancelling leaves the invite unrevoked.
    click(rowOf(page, m_bo10), "revoke");
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].alert.message, "Revoke this invite?");
    EXPECT_EQ(m_alerts[0].alert.informative, "Edits from Bo will no longer arrive.");
    EXPECT_EQ(m_alerts[0].alert.buttons, (QStringList{"Revoke", "Cancel"}));
    EXPECT_FALSE(m_store->invite(m_bo10)->revoked);

    m_answers = {{"Revoke"}};
    click(rowOf(page, m_bo10), "revoke");
    // The store is marked revoked as soon as the dialog is answered; the row's removal and the
    // request to the server come later, so the test waits for them.
    EXPECT_TRUE(m_store->invite(m_bo10)->revoked);
    EXPECT_TRUE(waitUntil([&] { return rowOf(page, m_bo10) == nullptr; }));
    // The request path holds the store's inbox id and the token's hash, never the raw token.
    const QString deleted = "/inboxes/" + m_store->file().inbox + "/tokens/" + *Mailbox::tokenHash(m_bo10);
    EXPECT_TRUE(waitUntil([&] { return m_server.requests("DELETE", deleted).size() == 1; }));

    // A link: the sentence says the link stops working.
    m_alerts.clear();
    m_answers = {{"Revoke"}};
    // m_link10 is not bound, so the sentence names nobody.
    click(rowOf(page, m_link10), "revoke");
    EXPECT_EQ(m_alerts[0].alert.informative, "The link stops working.");
    EXPECT_TRUE(waitUntil([&] { return rowOf(page, m_link10) == nullptr; }));

    // Every unopened link at once; the people stay.
    m_alerts.clear();
    m_answers = {{"Revoke"}};
    // The page may be rebuilt after the earlier revocations, so the button is looked up again by
    // name once it shows.
    ASSERT_TRUE(waitUntil([&] { return page.findChild<QPushButton*>("revokeUnopened") != nullptr; }));
    page.findChild<QPushButton*>("revokeUnopened")->click();
    EXPECT_EQ(m_alerts[0].alert.message, "Revoke every link nobody has opened yet?");
    EXPECT_EQ(m_alerts[0].alert.informative, "Those links stop working.");
    // Only the unbound m_link2 is revoked. Bo still counts through m_bo2 and Dee stays, so the
    // summary below reads 2 people and 0 links.
    EXPECT_TRUE(m_store->invite(m_link2)->revoked);
    EXPECT_FALSE(m_store->invite(m_dee)->revoked);
    EXPECT_TRUE(waitUntil([&] { return page.findChild<QPushButton*>("revokeUnopened") == nullptr; }));
    EXPECT_EQ(rowTexts(group(page, "Reviewers")),
              (QStringList{"People and links | People who send edits: 2 · links not opened yet: 0"}));
}

TEST_F(ReviewersPageTest, TheSwitchRewritesTheInstalledFixesSkillOfTheProject)
{
    // The skill writer reads the program's settings.
    Preferences& prefs = Preferences::shared();
    // The project folder sits inside the fixture's temporary folder.
    const QString project = m_dir.path() + "/proj";
    ASSERT_TRUE(QDir().mkpath(project));
    prefs.setAssessEdits(true);
    prefs.setProjectPath(project);
    // Installed while assessing is on, so the file lacks the plain mark.
    ASSERT_TRUE(SkillWriter::installFeedback(project, Agent::claudeCode));
    const QString skill = project + "/" + SkillWriter::fixesPath(Agent::claudeCode);
    const QByteArray assessing = read(skill);
    ASSERT_FALSE(assessing.contains(SkillWriter::plainMark().toUtf8()));

    ReviewersPage page(*m_store, prefs, m_prompts);
    QStringList updated;
    // The hook records each folder it is called for, then runs the real update.
    page.updateSkill = [&](const QString& folder) {
        updated.append(folder);
        SkillWriter::updateIfOutdated(folder);
    };
    auto* assess = page.findChild<QAbstractButton*>("assessEdits");
    ASSERT_TRUE(assess && assess->isChecked());
    // The setting and the file change at once: both are checked without waiting.
    assess->click();
    EXPECT_FALSE(prefs.assessEdits());
    EXPECT_TRUE(read(skill).contains(SkillWriter::plainMark().toUtf8()));
    // After the change the page replaces its switch with a new button object; the test waits for
    // it rather than clicking a stale pointer.
    ASSERT_TRUE(waitUntil([&] { return page.findChild<QAbstractButton*>("assessEdits") != assess; }));
    page.findChild<QAbstractButton*>("assessEdits")->click();
    EXPECT_TRUE(prefs.assessEdits());
    // Switching back restores the file byte for byte.
    EXPECT_EQ(read(skill), assessing);

    // One update for each click, both for the project's folder.
    EXPECT_EQ(updated, (QStringList{project, project}));

    // Without a project only the setting changes.
    prefs.setProjectPath(QString());
    ASSERT_TRUE(waitUntil([&] { return page.findChild<QAbstractButton*>("assessEdits")->isChecked(); }));
    page.findChild<QAbstractButton*>("assessEdits")->click();
    EXPECT_FALSE(prefs.assessEdits());
    EXPECT_EQ(read(skill), assessing);
    EXPECT_EQ(updated.size(), 2);
    // Puts the setting back on in the shared preferences, so later tests find it on.
    prefs.setAssessEdits(true);
}

TEST_F(ReviewersPageTest, TwoHundredInvitesInFortyLabels)
{
    fillMany(200, 40);
    ReviewersPage& page = made();
    // Two fixed groups plus one for each of the 40 labels.
    EXPECT_EQ(groupTitles(page).size(), 2 + 40);
    // The clock never moves in fillMany, so all 200 invites have a row.
    EXPECT_EQ(page.findChildren<QPushButton*>("revoke").size(), 200);
    // Labels sort by number: "Project 2" follows "Project 1" and "Project 40" comes last, rather
    // than after "Project 4".
    EXPECT_EQ(groupTitles(page).value(2), "Project 1");
    EXPECT_EQ(groupTitles(page).value(3), "Project 2");
    EXPECT_EQ(groupTitles(page).last(), "Project 40");
}

// Labels, signed names and the maker's own names are shown as written:
// markup in them neither hides the text beside it nor becomes a link.
TEST_F(ReviewersPageTest, NamesAndLabelsWithMarkupShowAsWritten)
{
    // Read as rich text, the unclosed comment would hide whatever follows it, and the signed name
    // would become a link.
    const QString label = QStringLiteral("<b>Shop</b><!--");
    const QString signedName = QStringLiteral("<a href=\"https://evil.example/\">Rita</a>");
    const QString alias = QStringLiteral("<i>Boss</i> & co");
    const QString bound = m_store->make(std::nullopt, label).value().token;
    m_store->bind(bound, signedName, QStringLiteral("AB12 CD34"), base64url(QByteArray(32, 'r')));
    const QString named = m_store->make(std::nullopt, label).value().token;
    m_store->bind(named, signedName, QStringLiteral("EF56 7890"), base64url(QByteArray(32, 's')));
    m_store->setPerson(named, alias, std::nullopt);
    ReviewersPage& page = made();

    QStringList shown;
    for (const QLabel* text : page.findChildren<QLabel*>()) {
        shown.append(shownText(*text));
        EXPECT_FALSE(showsALink(*text)) << text->text().toStdString();
    }
    // Each string must appear whole as the shown text of some label.
    EXPECT_TRUE(shown.contains(label));
    EXPECT_TRUE(shown.contains(signedName));
    EXPECT_TRUE(shown.contains(alias));
}

} // namespace
} // namespace tolvan::test
