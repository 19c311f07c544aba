// Sending a real review draft (WebP shots, an overview of two areas, notes
// without a screenshot) sealed to the maker's invite and posted to the
// mailbox test server, saving it as a file, verdicts on sent edits, and the
// draft's other actions. The maker is this computer: what was posted is
// opened with its keys. The dialogs are answered by the test.
#include "ReviewFixture.h"
#include "exchange/DeviceKeys.h"
#include "platform/FileKeyring.h"
#include "support/LogCapture.h"
#include "support/RefusingKeyring.h"

namespace tolvan {
namespace {

using Behaviour = test::MailboxServer::Behaviour;
using test::LogCapture;

class ReviewActionsTest : public test::ReviewFixture {};

TEST_F(ReviewActionsTest, PostedEditsAreRecordedAndArchivedAndOpenForTheMaker)
{
    const QString folder = draft();
    m_actions->showSendWindow();
    ASSERT_TRUE(m_actions->sendView());
    LogCapture log;
    view().send();
    EXPECT_TRUE(view().sending());
    // Saved while the package is on its way: not sent, so not archived.
    save(SessionEntry{.note = "after"}, 200);
    m_sessions->addNote("later", {});
    settle();

    EXPECT_EQ(log.lines().filter("package sealed: ").size(), 1);
    EXPECT_EQ(m_toasts, QStringList{"Sent to " + m_invite.name + ": 2 screenshots"});
    EXPECT_FALSE(m_actions->sendWindow()->isVisible());

    const QList<FeedbackPackage::Opened> packages = posted();
    ASSERT_EQ(packages.size(), 1);
    const FeedbackPackage::Opened& package = packages.first();
    EXPECT_EQ(package.manifest.invite, m_invite.token);
    EXPECT_EQ(package.manifest.counts.images, 3);
    EXPECT_TRUE(read(package.folder + "/notes.json").contains("the footer jumps"));
    EXPECT_FALSE(read(package.folder + "/notes.json").contains("later"));
    QDir(package.folder).removeRecursively();

    ASSERT_EQ(m_sent->items().size(), 1);
    const SentStore::Sent& sent = m_sent->items().first();
    EXPECT_EQ(sent.id, package.manifest.id);
    EXPECT_EQ(sent.recipient, m_invite.id());
    EXPECT_EQ(sent.maker, m_invite.name);
    EXPECT_EQ(sent.label, m_invite.label);
    EXPECT_EQ(sent.title, "too dark");
    EXPECT_EQ(sent.images, 2);
    EXPECT_EQ(sent.state, EditState::sent);
    ASSERT_TRUE(sent.folder);
    const Session archived = *Session::load(XdgPaths::supportDir() + "/Review/Sent/" + *sent.folder);
    EXPECT_EQ(archived.entries.size(), 3);

    // The draft keeps what came later.
    const Session kept = *Session::load(folder);
    ASSERT_EQ(kept.entries.size(), 1);
    EXPECT_EQ(kept.entries.first().note, "after");
    ASSERT_EQ(kept.notes->size(), 1);
    EXPECT_EQ(kept.notes->first().text, "later");
}

TEST_F(ReviewActionsTest, AFailedPostLeavesTheDraftAndTheWindowAndOffersAFile)
{
    const QString folder = draft();
    m_server.on("POST", "/inboxes/" + m_invite.inbox + "/packages", Behaviour::error(503, "busy"));
    m_actions->showSendWindow();

    m_answers = {"Cancel"};
    view().send();
    settle();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].message, "The edits were not sent");
    EXPECT_EQ(m_alerts[0].informative, (Mailbox::Failure{503, "busy"}.message()));
    EXPECT_EQ(m_alerts[0].buttons, (QStringList{"Save as a file…", "Cancel"}));
    EXPECT_FALSE(view().sending());
    EXPECT_TRUE(m_actions->sendWindow()->isVisible());
    EXPECT_TRUE(m_sent->items().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + "/session.json"));
    EXPECT_TRUE(m_toasts.isEmpty());

    // A file where nothing can be written: said in a toast.
    const QString notAFolder = m_dir.path() + "/plain";
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    m_saveTo = notAFolder + "/edits.tolvanfeedback";
    m_answers = {"Save as a file…"};
    view().send();
    settle();
    ASSERT_EQ(m_panels.size(), 1);
    EXPECT_TRUE(m_panels[0].suggestedName.startsWith("feedback-bo-"));
    ASSERT_EQ(m_toasts.size(), 1);
    EXPECT_TRUE(m_toasts[0].startsWith("The file could not be written: ")) << m_toasts[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "/session.json"));

    m_saveTo = m_dir.path() + "/edits.tolvanfeedback";
    m_answers = {"Save as a file…"};
    view().send();
    settle();
    EXPECT_EQ(m_toasts.last(), "Edits saved: 3 screenshots");
    EXPECT_EQ(m_revealed, QStringList{*m_saveTo});
    EXPECT_TRUE(FeedbackPackage::open(read(*m_saveTo)).has_value());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(m_sent->items().isEmpty());
}

TEST_F(ReviewActionsTest, EditsGoToTheInviteTheWindowShowed)
{
    draft();
    m_actions->showSendWindow();
    m_recipients->select(m_other);
    view().send();
    settle();
    const QList<FeedbackPackage::Opened> packages = posted();
    ASSERT_EQ(packages.size(), 1);
    EXPECT_EQ(packages.first().manifest.invite, m_invite.token);
    QDir(packages.first().folder).removeRecursively();
    ASSERT_EQ(m_sent->items().size(), 1);
    EXPECT_EQ(m_sent->items().first().recipient, m_invite.id());

    // That invite removed while the window is open: nobody to send to.
    m_recipients->select(m_invite);
    draft();
    m_actions->showSendWindow();
    ASSERT_TRUE(m_actions->sendView());
    m_recipients->remove(m_invite);
    m_server.clearLog();
    view().send();
    EXPECT_EQ(view().error(), "Add an invite first: there is no one to send to.");
    EXPECT_FALSE(view().sending());
    EXPECT_TRUE(m_server.log().isEmpty());
}

TEST_F(ReviewActionsTest, WithoutAMailboxSendingSaves)
{
    configure(QUrl());
    const QString folder = draft();
    m_actions->showSendWindow();
    m_saveTo = m_dir.path() + "/out.tolvanfeedback";
    view().send();
    EXPECT_FALSE(view().sending());
    EXPECT_EQ(m_toasts, QStringList{"Edits saved: 3 screenshots"});
    EXPECT_FALSE(m_actions->sendWindow()->isVisible());
    EXPECT_TRUE(QFileInfo::exists(*m_saveTo));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(m_sent->items().isEmpty());

    // No recipient: the text, and no panel.
    std::optional<QString> answer;
    m_actions->saveFeedback({}, folder, "Bo", {}, std::nullopt, [&](const auto& error) { answer = error; });
    EXPECT_EQ(answer, "Add an invite first: there is no one to send to.");
    EXPECT_EQ(m_panels.size(), 1);
}

TEST_F(ReviewActionsTest, BadDraftsAndKeys)
{
    // A record that does not read: sent, without notes.
    QString folder = draft();
    const QList<SessionEntry> entries = Session::load(folder)->entries;
    QFile garbage(folder + "/session.json");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("{not json");
    garbage.close();
    EXPECT_EQ(m_actions->sendFeedback(entries, folder, "Bo", {}, m_invite), std::nullopt);
    settle();
    QList<FeedbackPackage::Opened> packages = posted();
    ASSERT_EQ(packages.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(packages.first().folder + "/notes.json"));
    EXPECT_EQ(packages.first().manifest.counts.images, 3);

    // A missing image: its text, nothing posted.
    m_server.clearLog();
    QString second = draft();
    const QList<SessionEntry> more = Session::load(second)->entries;
    ASSERT_TRUE(QFile::remove(second + "/" + more[1].file));
    const std::optional<QString> missing = m_actions->sendFeedback(more, second, "Bo", {}, m_invite);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isEmpty());
    EXPECT_TRUE(m_server.log().isEmpty());

    // An invite whose seal key is no key.
    Invite broken = m_invite;
    broken.sealKey = "AAAA";
    m_recipients->add(broken);
    EXPECT_EQ(m_actions->sendFeedback(more, second, "Bo", {}, broken),
              FeedbackPackage::Failure::of(FeedbackPackage::Failure::Kind::damaged).message());
    EXPECT_TRUE(m_server.log().isEmpty());
    m_recipients->add(m_invite);

    // Ten thousand characters of notes travel whole.
    QDir(second).removeRecursively();
    m_sessions->startNew();
    const QString longNote(10'000, u'ж');
    folder = save(SessionEntry{.note = longNote}, 30);
    m_sessions->addNote(longNote, {});
    m_actions->showSendWindow();
    view().send();
    settle();
    for (const auto& one : posted())
        QDir(one.folder).removeRecursively();
    packages = posted();
    ASSERT_EQ(packages.size(), 2);
    EXPECT_TRUE(QString::fromUtf8(read(packages.last().folder + "/entries.json")).contains(longNote));
    EXPECT_TRUE(QString::fromUtf8(read(packages.last().folder + "/notes.json")).contains(longNote));
    for (const auto& one : packages)
        QDir(one.folder).removeRecursively();
}

TEST_F(ReviewActionsTest, VerdictsTravelAsTheirOwnPackage)
{
    EXPECT_EQ(ReviewActions::verdictJson("ABC", true), R"({"refersTo":"ABC","verdict":"confirmed"})");
    EXPECT_EQ(ReviewActions::verdictJson("ABC", false), R"({"refersTo":"ABC","verdict":"returned"})");

    const QDateTime now = m_clock.now();
    const SentStore::Sent sent{.id = "PKG-1", .recipient = m_invite.id(), .maker = "Ann", .label = "Shop",
                               .title = "t", .images = 1, .sentAt = now, .state = EditState::sent, .note = {}, .folder = {}, .replyAt = {}, .updatedAt = now};
    m_sent->append(sent);

    struct Case {
        bool accept;
        QString comment;
        EditState state;
        const char* line;
        bool commented;
    };
    for (const Case& c : {Case{true, "  \n ", EditState::confirmed, "review: verdict sent (accepted)", false},
                          Case{false, " the footer still jumps ", EditState::returned, "review: verdict sent (returned)",
                               true}}) {
        LogCapture log;
        EXPECT_EQ(await(m_actions->sendVerdict(sent, c.accept, c.comment)), std::nullopt);
        EXPECT_EQ(m_sent->items().first().state, c.state);
        EXPECT_TRUE(log.contains(c.line));
        const QList<FeedbackPackage::Opened> packages = posted();
        ASSERT_FALSE(packages.isEmpty());
        const FeedbackPackage::Opened& last = packages.last();
        EXPECT_EQ(last.manifest.kind, "verdict");
        EXPECT_EQ(last.manifest.counts.images, 0);
        EXPECT_EQ(read(last.folder + "/verdict.json"), ReviewActions::verdictJson("PKG-1", c.accept));
        EXPECT_EQ(read(last.folder + "/feedback.md").contains("the footer still jumps"), c.commented);
        for (const auto& one : packages)
            QDir(one.folder).removeRecursively();
    }

    // A failed post keeps the state; an invite that is gone builds nothing.
    m_server.on("POST", "/inboxes/" + m_invite.inbox + "/packages", Behaviour::error(503, "busy"));
    EXPECT_EQ(await(m_actions->sendVerdict(sent, true, {})), (Mailbox::Failure{503, "busy"}.message()));
    EXPECT_EQ(m_sent->items().first().state, EditState::returned);
    m_recipients->remove(m_invite);
    m_server.clearLog();
    LogCapture quiet;
    EXPECT_EQ(await(m_actions->sendVerdict(sent, true, {})), "The invite for these edits is gone: ask for a new link.");
    EXPECT_FALSE(quiet.contains("package sealed"));
    EXPECT_TRUE(m_server.log().isEmpty());
}

// Without keys, sending and a verdict each keep their line in the window and
// add the alert that says what to do about the keyring; nothing is posted.
TEST_F(ReviewActionsTest, WithoutKeysSendingAndVerdictsSayWhatToDo)
{
    const QString folder = draft();
    const QList<SessionEntry> entries = Session::load(folder)->entries;
    QTemporaryDir empty;
    FileKeyring noKeys(empty.path());
    test::RefusingKeyring refusing(noKeys);
    refusing.refuseAdds();
    refusing.setPlace(Keyring::Place::locked);
    DeviceKeys::shared().restart(refusing);
    // The window's line says what the alert says: the keys exist behind
    // the lock, nothing refused to make them.
    const QString lockedText = "Tolvan could not use its keys: the keyring is locked.";
    m_server.clearLog();

    EXPECT_EQ(m_actions->sendFeedback(entries, folder, "Bo", {}, m_invite), lockedText);
    const QDateTime now = m_clock.now();
    const SentStore::Sent sent{.id = "PKG-1", .recipient = m_invite.id(), .maker = "Ann", .label = "Shop",
                               .title = "t", .images = 1, .sentAt = now, .state = EditState::sent, .note = {},
                               .folder = {}, .replyAt = {}, .updatedAt = now};
    m_sent->append(sent);
    EXPECT_EQ(await(m_actions->sendVerdict(sent, true, {})), lockedText);
    // My edits' "Check now" says the same, and fetches nothing.
    await(m_actions->checkReplies());

    ASSERT_EQ(m_alerts.size(), 3);
    for (const Prompts::Alert& alert : m_alerts) {
        // The keys exist behind the lock: the alert does not say they
        // could not be made.
        EXPECT_EQ(alert.message, "Tolvan could not use its keys: the keyring is locked.");
        EXPECT_TRUE(alert.informative.startsWith("Tolvan keeps its keys in your login keyring, and it is locked."))
            << qPrintable(alert.informative);
        EXPECT_TRUE(alert.informative.contains("TOLVAN_KEYRING=file")) << qPrintable(alert.informative);
    }
    EXPECT_TRUE(m_server.log().isEmpty());
    EXPECT_EQ(m_sent->items().first().state, EditState::sent);

    // An open keyring that refused: the keys could not be made.
    refusing.setPlace(Keyring::Place::open);
    const QString refusedText = FeedbackPackage::Failure::of(FeedbackPackage::Failure::Kind::noKeys).message();
    EXPECT_EQ(m_actions->sendFeedback(entries, folder, "Bo", {}, m_invite), refusedText);
    ASSERT_EQ(m_alerts.size(), 4);
    EXPECT_EQ(m_alerts.last().message, refusedText);
}

TEST_F(ReviewActionsTest, ClearingAndTheEarlierShotsAskFirst)
{
    const QString folder = draft();
    m_answers = {"Cancel"};
    m_actions->clearDraft();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].message, "Clear the draft?");
    EXPECT_EQ(m_alerts[0].informative, "Its screenshots and notes go to the Trash.");
    EXPECT_TRUE(QFileInfo::exists(folder));
    m_answers = {"Clear"};
    m_actions->clearDraft();
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Nothing waiting: no question.
    m_alerts.clear();
    m_actions->offerEarlierShots(m_invite);
    EXPECT_TRUE(m_alerts.isEmpty());

    // Shots taken with no recipient, then the invite.
    m_recipients->remove(m_invite);
    m_recipients->remove(m_other);
    draft();
    m_recipients->add(m_invite);
    m_answers = {"Add"};
    m_actions->offerEarlierShots(m_invite);
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].message, "Add the earlier screenshots to the edits for " + m_invite.name + "?");
    EXPECT_EQ(m_alerts[0].informative, "Taken before the invite: 2 screenshots · 2 notes. If you add them, they go with "
                                       "the edits for " + m_invite.name + " · " + m_invite.label
                                           + ". If not now, the menu offers them again.");
    EXPECT_EQ(m_alerts[0].buttons, (QStringList{"Add", "Not now"}));
    EXPECT_FALSE(m_alerts[0].activate);
    EXPECT_EQ(m_toasts, QStringList{"Earlier screenshots added: 2"});
    // Nothing left: no toast.
    m_actions->addEarlierShots();
    EXPECT_EQ(m_toasts.size(), 1);
}

} // namespace
} // namespace tolvan

namespace tolvan {
namespace {

// The makers added before are behind a locked login keyring: "Review and
// send…" asks once; left locked, the keys alert says so and no window opens
// with "No recipient yet"; unlocked, the window opens with them.
TEST_F(ReviewActionsTest, TheSendWindowWaitsForTheMakersBehindALockedKeyring)
{
    draft();
    test::RefusingKeyring locked(m_files);
    locked.refuseReads();
    locked.refuseAdds();
    locked.setPlace(Keyring::Place::locked);
    DeviceKeys::shared().restart(locked); // a new process
    m_actions.reset();
    m_sent.reset();
    m_recipients = std::make_unique<RecipientStore>(m_dir.path() + "/Recipients.json", m_clock);
    m_sent = std::make_unique<SentStore>(m_dir.path() + "/Review/Sent.json", *m_recipients, m_clock, m_counts);
    m_actions = std::make_unique<ReviewActions>(
        ReviewActions::Services{*m_sessions, *m_recipients, *m_sent, *m_prefs, m_prompts});
    ASSERT_TRUE(m_recipients->recipients().isEmpty());

    m_actions->showSendWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].message, "Tolvan could not use its keys: the keyring is locked.");
    EXPECT_FALSE(m_actions->sendWindow() && m_actions->sendWindow()->isVisible());

    locked.allow();
    m_actions->showSendWindow();
    ASSERT_TRUE(test::waitUntil([&] { return m_actions->sendWindow() && m_actions->sendWindow()->isVisible(); }, 2000));
    EXPECT_EQ(m_recipients->recipients().size(), 2);
    EXPECT_EQ(m_recipients->current(), m_invite);
    EXPECT_EQ(m_alerts.size(), 1);
    DeviceKeys::shared().restart(m_files);
}

} // namespace
} // namespace tolvan
