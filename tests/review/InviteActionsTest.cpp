// Invites as actions against the mailbox test server: what the reviewer
// sees when a link is opened or pasted and what becomes of the recipients
// and the mode; what the maker's dialog offers, what is stored, registered
// and copied, and what each mailbox answer leaves behind.
#include "InviteFixture.h"

#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "foundation/CanonicalJson.h"
#include "mailbox/ShortLink.h"
#include "platform/FileKeyring.h"
#include "support/RefusingKeyring.h"

namespace tolvan::test {
namespace {

using namespace std::chrono_literals;

// The three texts below are compared whole against what the alerts show, so any change in wording
// has to be made here as well.
const QString notInvite = QStringLiteral("This is not a Tolvan invite");
const QString notOpened = QStringLiteral("This invite could not be opened");
const QString switching = QStringLiteral("Tolvan switches to Review; your Build settings stay as they are.");

// Adds helpers that build the texts and links the tests expect from the fixture's invite. The
// alerts and answers the fixture records are what every test in this file checks.
class InviteActionsTest : public InviteFixture {
protected:
    // "Send your edits to <the maker's name>?"
    QString question() const { return "Send your edits to " + m_invite.name + "?"; }
    // The link the maker's side would copy for the fixture's invite. Most tests feed it back into
    // acceptInvite as the reviewer's input.
    QString link() const { return InviteActions::longLink(m_invite); }
    // Fingerprint of an invite's signing key, as the confirmation prints it after "Key:".
    QString key(const Invite& invite) const { return InviteActions::keyFingerprint(invite.signKey); }
    // Splits the informative text of the recorded alert at blank lines, so each paragraph can be
    // compared separately. value() gives a default alert for an index past the end, so a missing
    // alert fails the comparison rather than crashing.
    QStringList paragraphs(qsizetype alert) const
    {
        return m_alerts.value(alert).alert.informative.split(QStringLiteral("\n\n"));
    }
};

// The long link is the configured web base, then "#", then the invite's canonical JSON in
// base64url. The payload must decode back to exactly that JSON and parse back to the same invite.
TEST_F(InviteActionsTest, TheLongLinkIsTheWebBaseAndTheUnpaddedCanonicalInvite)
{
    const QString made = link();
    // ASSERT rather than EXPECT, because the mid() below assumes this prefix is there.
    ASSERT_TRUE(made.startsWith("https://x.example/i#"));
    const QString payload = made.mid(QStringLiteral("https://x.example/i#").size());
    // No '=', '+' or '/' in the payload means base64url without padding.
    EXPECT_FALSE(payload.contains('=') || payload.contains('+') || payload.contains('/'));
    EXPECT_EQ(fromBase64url(payload), canonicalJSON(m_invite.toJson()).value());
    EXPECT_EQ(Invite::parse(made), m_invite);
    // A key that decodes is fingerprinted the same way Identity does it. A string that is not
    // base64url gives an empty fingerprint.
    EXPECT_EQ(InviteActions::keyFingerprint(m_invite.signKey), Identity::fingerprint(*fromBase64url(rfcPublic)));
    EXPECT_EQ(InviteActions::keyFingerprint(QStringLiteral("not*base64")), QString());
}

// With an empty web address, webBase falls back to the mailbox server's base URL. The link then
// starts with the test server's http host and port, and it still parses to the same invite.
TEST_F(InviteActionsTest, WithoutAWebAddressTheLongLinkBeginsWithTheMailboxsHost)
{
    Mailbox::Config config = Mailbox::config();
    config.webAddress = Mailbox::Config::webBase(QString(), m_server.baseUrl());
    Mailbox::configure(config);
    const QString made = link();
    EXPECT_TRUE(made.startsWith(QStringLiteral("http://127.0.0.1:%1/i#").arg(m_server.port()))) << made.toStdString();
    EXPECT_EQ(Invite::parse(made), m_invite);
}

// Each case offers a link against a set of already accepted recipients and a mode state, then
// cancels. It checks the confirmation's critical flag and its paragraphs, and that Cancel leaves
// everything as it was.
TEST_F(InviteActionsTest, TheConfirmationSaysWhoseKeyAndWarnsOfAnotherKeyUnderTheSameName)
{
    // Same id as the fixture's invite but a different key; only a same-name one should raise the
    // warning.
    const Invite sameNameOtherKey = otherKeyInvite(m_invite, m_invite.name);
    const Invite otherNameOtherKey = otherKeyInvite(m_invite, QStringLiteral("Cy"));
    const struct {
        const char* what;
        QList<Invite> accepted;
        Invite offered;
        // nullopt models a user who never chose a mode; it is stored as build with modeChosen
        // false.
        std::optional<AppMode> chosenMode; // none: no mode chosen yet
        bool warning;
    } cases[] = {
        {"first invite, no mode chosen", {}, m_invite, std::nullopt, false},
        {"build mode chosen", {}, m_invite, AppMode::build, false},
        {"review mode already", {}, m_invite, AppMode::review, false},
        {"same id, another key, same name", {m_invite}, sameNameOtherKey, AppMode::review, true},
        {"same id, another key, another name", {m_invite}, otherNameOtherKey, AppMode::review, false},
        {"new name and key beside a known one", {m_invite}, otherKeyInvite(m_store->make({}, "x").value(), "Cy"),
         AppMode::build, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own recipients file named after the case, so recipients added by an
        // earlier case cannot turn a later case's first invite into a known one.
        QFile::remove(m_recipients->path());
        m_recipients = std::make_unique<RecipientStore>(m_dir.path() + "/Recipients-" + c.what + ".json", m_clock);
        // Rebuilt so the actions use the new recipient store rather than the one from the previous
        // case.
        makeActions();
        for (const Invite& accepted : c.accepted)
            m_recipients->add(accepted);
        m_prefs->setMode(c.chosenMode.value_or(AppMode::build));
        m_prefs->setModeChosen(c.chosenMode.has_value());
        m_alerts.clear();
        // The single queued answer cancels the confirmation.
        m_answers = {{"Cancel"}};
        const QList<Invite> before = m_recipients->recipients();

        m_actions->acceptInvite(InviteActions::longLink(c.offered));

        ASSERT_EQ(m_alerts.size(), 1);
        const Prompts::Alert& alert = m_alerts[0].alert;
        EXPECT_EQ(alert.message, "Send your edits to " + c.offered.name + "?");
        EXPECT_EQ(alert.buttons, (QStringList{"Add", "Cancel"}));
        // Only the "same id, another key, same name" case is critical. A different key under a
        // different name is not treated as a warning.
        EXPECT_EQ(alert.critical, c.warning);
        QStringList expected{"Project: " + c.offered.label + ". Key: " + key(c.offered) + ".",
                             "Add the link only if you got it from this person yourself: your screenshots will be "
                             "sealed for them."};
        // The warning paragraph goes between the safety note and the mode note.
        if (c.warning)
            expected.append("You already send edits to " + c.offered.name
                            + " with a different key. If you did not expect a new link from them, cancel.");
        // The switch notice appears only when build was actually chosen. It does not appear when
        // no mode was chosen yet or when review is already on, because then nothing the user set
        // is being changed.
        if (c.chosenMode == AppMode::build)
            expected.append(switching);
        EXPECT_EQ(paragraphs(0), expected);
        // Cancel changes nothing.
        EXPECT_EQ(m_recipients->recipients(), before);
        // The mode read back must equal what was set before the offer, including the build default
        // for the unchosen case.
        EXPECT_EQ(m_prefs->mode(), c.chosenMode.value_or(AppMode::build));
        EXPECT_TRUE(m_toasts.isEmpty());
        EXPECT_TRUE(m_offered.isEmpty());
    }
}

// Add, while in build mode with one other recipient, makes the invite current and switches to
// review. It shows one toast naming the maker and the mode, and offers earlier shots for the
// invite's id.
TEST_F(InviteActionsTest, AddMakesTheRecipientCurrentSwitchesToReviewAndOffersEarlierShots)
{
    m_prefs->setMode(AppMode::build);
    m_prefs->setModeChosen(true);
    // A second recipient, so the test can check that Add appends beside it and becomes current
    // over it.
    const Invite other = m_store->make(std::nullopt, QStringLiteral("Other")).value();
    m_recipients->add(other);
    m_answers = {{"Add"}};
    m_actions->acceptInvite(link());
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_recipients->current(), m_invite);
    EXPECT_EQ(m_recipients->recipients().size(), 2);
    EXPECT_EQ(m_prefs->mode(), AppMode::review);
    EXPECT_EQ(m_switches, 1);
    EXPECT_EQ(m_toasts, (QStringList{"Edits now go to " + m_invite.name + " · Review"}));
    EXPECT_EQ(m_offered, (QStringList{m_invite.id()}));

    // The same link again, after another recipient became current: no
    // question, and the rest happens again.
    m_recipients->select(other);
    // Surrounding blanks and a trailing newline are trimmed. A link whose invite is already
    // accepted skips the question, so the alert count stays at 1, while selection, switch, toast
    // and offer all happen a second time.
    m_actions->acceptInvite("  " + link() + "\n");
    EXPECT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_recipients->current(), m_invite);
    EXPECT_EQ(m_recipients->recipients().size(), 2);
    EXPECT_EQ(m_switches, 2);
    EXPECT_EQ(m_toasts.size(), 2);
    EXPECT_EQ(m_offered.size(), 2);
}

// Empty, blank, truncated, badly signed, overlong and malformed text all give the same "not an
// invite" alert with one button. Nothing is stored, no mode is chosen and no mailbox lookup is
// started.
TEST_F(InviteActionsTest, TextThatIsNoInviteSaysSoAndChangesNothing)
{
    // The payload is everything after the first "#"; the later loop reuses it behind other
    // prefixes.
    const QString good = link();
    const QString payload = good.mid(good.indexOf('#') + 1);
    const Invite forged = [&] {
        Invite invite = m_invite;
        invite.label = QStringLiteral("Forged");
        return invite; // the signature no longer covers it
    }();
    // The changed label is re-encoded without signing again, so only the signature check can
    // reject it.
    const QString forgedLink = "https://x.example/i#" + base64url(canonicalJSON(forged.toJson()).value());
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"empty", ""},
        {"spaces", "   \t"},
        {"prose", "see you tomorrow"},
        {"cut by one character", good.chopped(1)},
        {"bad signature", forgedLink},
        {"4096 characters", "https://x.example/i#" + QString(4076, 'A')},
        {"a short link's id too short", "https://x.example/i/abc#" + QString(22, 'A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_alerts.clear();
        m_actions->acceptInvite(c.text);
        ASSERT_EQ(m_alerts.size(), 1);
        EXPECT_EQ(m_alerts[0].alert.message, notInvite);
        EXPECT_EQ(m_alerts[0].alert.informative, "Ask for the link again: it may have been cut when it was copied.");
        EXPECT_EQ(m_alerts[0].alert.buttons.size(), 1);
    }
    EXPECT_TRUE(m_recipients->recipients().isEmpty());
    EXPECT_FALSE(m_prefs->modeChosen());
    // Zero pending means none of these texts was mistaken for a short link and sent to the
    // mailbox.
    EXPECT_EQ(m_actions->pending(), 0);

    // Whatever stands before the first "#" is not read; the bare payload is an invite too.
    for (const QString& text : {"tolvan:open#" + payload, "https://elsewhere.example/whatever/#" + payload, payload}) {
        // Each of these is a valid invite, so the confirmation question appears; Cancel keeps the
        // recipients empty.
        m_alerts.clear();
        m_answers = {{"Cancel"}};
        m_actions->acceptInvite(text);
        ASSERT_EQ(m_alerts.size(), 1) << text.left(40).toStdString();
        EXPECT_EQ(m_alerts[0].alert.message, question());
    }
}

// A short link, here behind a "tolvan:" prefix, is looked up on the mailbox before any alert. The
// question appears only after settle() lets the lookup finish, and Add then stores the resolved
// invite.
TEST_F(InviteActionsTest, AShortLinkIsResolvedThroughTheMailboxFirst)
{
    const auto shortLink = await(ShortLink::make(m_invite));
    ASSERT_TRUE(shortLink);
    m_answers = {{"Add"}};
    m_actions->acceptInvite("tolvan:" + *shortLink);
    // One lookup is outstanding, and no alert has been shown yet.
    EXPECT_EQ(m_actions->pending(), 1);
    settle();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].alert.message, question());
    EXPECT_EQ(m_recipients->current(), m_invite);

    // Unknown to the mailbox, damaged on the way, or no mailbox at all.
    const QString unknown = "https://x.example/i/unknown1#" + shortLink->section('#', 1);
    // The last but one character is flipped between 'A' and 'B', so the key part is certain to
    // differ whatever that character was.
    QString wrongKey = *shortLink;
    wrongKey[wrongKey.size() - 2] = wrongKey.at(wrongKey.size() - 2) == 'A' ? 'B' : 'A';
    for (const QString& text : {unknown, wrongKey}) {
        m_alerts.clear();
        m_actions->acceptInvite(text);
        settle();
        ASSERT_EQ(m_alerts.size(), 1) << text.toStdString();
        EXPECT_EQ(m_alerts[0].alert.message, notOpened);
        // An unknown id and a damaged key both give the same "could not be opened" alert as an
        // unreachable mailbox.
        EXPECT_EQ(m_alerts[0].alert.informative, "Check the internet connection. If it still fails, the link was "
                                                 "revoked or has expired: ask for a new one.");
    }
    // The mailbox is pointed at port 1 on the local host, where the test expects no answer, so the
    // lookup fails.
    configure(QUrl("http://127.0.0.1:1/v1"), 2s);
    m_alerts.clear();
    m_actions->acceptInvite(*shortLink);
    settle();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].alert.message, notOpened);
    // The one recipient added at the start of this test is still the only one.
    EXPECT_EQ(m_recipients->recipients().size(), 1);
}

// A valid link on the clipboard goes straight to the confirmation. Any other clipboard content
// opens the paste dialog with an empty field, and its "Add" hands the field text to the same
// acceptance path.
TEST_F(InviteActionsTest, TheClipboardsInviteGoesStraightOnElseTheLinkIsAskedFor)
{
    // A link on the clipboard: straight to the confirmation.
    m_clipboard = link();
    m_answers = {{"Cancel"}};
    m_actions->addInviteFromClipboard();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].alert.message, question());

    // Anything else: the paste dialog, whose "Add" passes the field as typed.
    const struct {
        const char* what;
        QString clipboard;
        Answer answer;
        QStringList then; // the alerts after the paste dialog
    } cases[] = {
        {"typed link", "", {"Add", "  " + link()}, {question()}},
        {"empty field", "hello", {"Add", ""}, {notInvite}},
        {"cancelled", "", {"Cancel", link()}, {}},
        {"wrong text", QString(5000, 'x'), {"Add", "not a link"}, {notInvite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_clipboard = c.clipboard;
        m_alerts.clear();
        // The first answer is for the paste dialog; the queued Cancel closes the confirmation if
        // one follows.
        m_answers = {c.answer, {"Cancel"}};
        m_actions->addInviteFromClipboard();
        // One paste dialog plus the alerts listed in "then". The "cancelled" case lists none,
        // because Cancel drops even a valid typed link.
        ASSERT_EQ(m_alerts.size(), 1 + c.then.size());
        const Shown& paste = m_alerts[0];
        EXPECT_EQ(paste.alert.message, "Paste the invite link");
        EXPECT_EQ(paste.alert.informative,
                  "The person whose work you check makes it in their Tolvan and sends it to you.");
        EXPECT_EQ(paste.alert.buttons, (QStringList{"Add", "Cancel"}));
        // The field starts empty even when the clipboard holds text. The 5000-character clipboard
        // case shows that clipboard text is not copied into it.
        EXPECT_EQ(paste.fieldText, "");
        EXPECT_EQ(paste.placeholder, "https://x.example/i#…");
        for (qsizetype i = 0; i < c.then.size(); ++i)
            EXPECT_EQ(m_alerts[i + 1].alert.message, c.then[i]);
    }
    // No case added a recipient: one was cancelled at the paste dialog, one at the confirmation,
    // and two were rejected.
    EXPECT_TRUE(m_recipients->recipients().isEmpty());

    // A short link on the clipboard is resolved as well.
    m_clipboard = await(ShortLink::make(m_invite)).value();
    m_alerts.clear();
    m_answers = {{"Add"}};
    // A short link on the clipboard also skips the paste dialog and resolves through the mailbox
    // before the question.
    m_actions->addInviteFromClipboard();
    settle();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_recipients->current(), m_invite);
}

// --- The maker's side

class MakeInviteTest : public InviteActionsTest {
protected:
    // The invites of the store besides the one the fixture made.
    QList<InviteStore::Made> made() const { return m_store->file().invites.mid(1); }
    // Queues the answer for the invite dialog, then "OK" for the alert that follows, and lets
    // pending mailbox work finish before checking.
    void makeAndSettle(Answer answer)
    {
        m_alerts.clear();
        m_answers = {std::move(answer), {"OK"}};
        m_actions->makeInvite();
        settle();
    }
};

// With no project, the dialog pre-fills "No project" and offers only "Someone new". After two
// invites are bound to reviewers, their names are listed as known, and picking one ties the new
// invite to that reviewer's sender key.
TEST_F(MakeInviteTest, TheDialogStartsWithTheProjectsLabelAndOffersKnownReviewers)
{
    m_answers = {{"Cancel"}};
    m_actions->makeInvite();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].alert.message, "Invite a reviewer");
    EXPECT_EQ(m_alerts[0].alert.informative, "The reviewer sees this name when they open the link.");
    EXPECT_EQ(m_alerts[0].alert.buttons, (QStringList{"Make the link", "Cancel"}));
    EXPECT_EQ(m_alerts[0].fieldText, "No project");
    EXPECT_EQ(m_alerts[0].placeholder, "Project name");
    EXPECT_EQ(m_alerts[0].items, (QStringList{"Someone new"}));
    EXPECT_TRUE(made().isEmpty());

    // A project: its folder's name; two people review already.
    const QString project = m_dir.path() + "/shop-front";
    QDir().mkpath(project);
    m_prefs->setProjectPath(project);
    // Two more invites; binding each to a name and sender key makes them known reviewers.
    const QString first = m_store->make(std::nullopt, QStringLiteral("a")).value().token;
    const QString second = m_store->make(std::nullopt, QStringLiteral("b")).value().token;
    m_store->bind(first, QStringLiteral("Bo"), QStringLiteral("AAAA"), base64url(QByteArray(32, 'b')));
    m_store->bind(second, QStringLiteral("Cy"), QStringLiteral("BBBB"), base64url(QByteArray(32, 'c')));
    m_alerts.clear();
    m_answers = {{"Cancel"}};
    m_actions->makeInvite();
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts[0].fieldText, "shop-front");
    EXPECT_EQ(m_alerts[0].items, (QStringList{"Someone new", "Bo — already reviews", "Cy — already reviews"}));
    // Opening the dialog and cancelling it made no invite: there are still the fixture's one plus
    // the two above.
    EXPECT_EQ(m_store->file().invites.size(), 3);
    EXPECT_TRUE(m_copied.isEmpty());

    // The third item makes the invite for the second reviewer.
    makeAndSettle({"Make the link", "For Cy", 2});
    // The answer's third value, 2, picked the third item "Cy — already reviews", so the new invite
    // carries Cy's sender key and is marked forKnown.
    ASSERT_EQ(m_store->file().invites.size(), 4);
    const InviteStore::Made forCy = m_store->file().invites.last();
    EXPECT_EQ(forCy.senderKey, base64url(QByteArray(32, 'c')));
    EXPECT_TRUE(forCy.forKnown);
    EXPECT_EQ(forCy.label, "For Cy");
}

// The typed label is trimmed, an empty result falls back to the project folder's name, and a
// longer label is cut to 60 characters. The 80-'L' and 10,000-letter cases both come out at 60.
TEST_F(MakeInviteTest, TheLabelAsTypedIsTrimmedCutOrDefaulted)
{
    const QString project = m_dir.path() + "/atlas";
    QDir().mkpath(project);
    m_prefs->setProjectPath(project);
    const struct {
        QString typed;
        QString label;
    } cases[] = {
        {"   ", "atlas"},
        {"", "atlas"},
        {"  Atlas site  ", "Atlas site"},
        {QString(80, 'L'), QString(60, 'L')},
        {QString(10'000, u'ש'), QString(60, u'ש')},
    };
    // m_copied is cleared each round, so the non-empty check proves that this round copied a link.
    for (const auto& c : cases) {
        m_copied.clear();
        makeAndSettle({"Make the link", c.typed});
        ASSERT_FALSE(m_copied.isEmpty());
        EXPECT_EQ(m_store->file().invites.last().label, c.label);
    }
}

// When registration with the mailbox succeeds, the copied link is a short link under the web base.
// The alert explains how to send and use it, and the short link resolves back to the token of the
// invite just made.
TEST_F(MakeInviteTest, ARegisteredInviteGoesAsAShortLinkWithTheAlertThatExplainsIt)
{
    makeAndSettle({"Make the link", "Shop"});
    ASSERT_EQ(made().size(), 1);
    const InviteStore::Made invite = made()[0];
    EXPECT_TRUE(invite.registered);
    ASSERT_EQ(m_copied.size(), 1);
    // The copied text must split into a short link's parts.
    const auto parts = ShortLink::parts(m_copied[0]);
    ASSERT_TRUE(parts) << m_copied[0].toStdString();
    EXPECT_TRUE(m_copied[0].startsWith("https://x.example/i/"));
    ASSERT_EQ(m_alerts.size(), 2);
    const Prompts::Alert& alert = m_alerts[1].alert;
    EXPECT_EQ(alert.message, "Invite link copied");
    EXPECT_EQ(alert.buttons, (QStringList{"OK"}));
    EXPECT_EQ(paragraphs(1),
              (QStringList{"Send this link to the person who will check «Shop», in a messenger such as Telegram or by "
                           "mail. They copy it and add it in Tolvan on their computer: Review in the Tolvan menu, "
                           "then “Add an invite…”. From then on the edits they send come to you. One link is for one "
                           "person and works for 30 days until it is first used.",
                           "Edits from this link arrive on this computer — atelier — while Tolvan runs on it."}));
    // The link alert also carries a non-empty field text.
    EXPECT_EQ(m_alerts[1].fieldText.isEmpty(), false);
    // Asked once the alert was answered.
    EXPECT_EQ(m_asked, 1);
    // The link opens to the invite made.
    const auto resolved = await(ShortLink::resolve(m_copied[0]));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->token, invite.token);

    // No host name: the sentence says this computer.
    m_host.clear();
    makeAndSettle({"Make the link", "Shop"});
    // Without a host name, the second paragraph says "this computer" in its place.
    EXPECT_EQ(paragraphs(1).value(1),
              "Edits from this link arrive on this computer — this computer — while Tolvan runs on it.");
}

// Each mailbox answer decides whether the invite is kept, which link is copied, whether an alert
// or a toast follows, and whether the offline sentence is added.
TEST_F(MakeInviteTest, EachMailboxAnswerLeavesTheInviteAsItShould)
{
    // This third paragraph is expected only when the mailbox could not be reached.
    const QString offlineLine = QStringLiteral("Tolvan could not reach its mailbox just now: the link starts working "
                                               "once this computer is back online.");
    const struct {
        const char* what;
        std::function<void()> arrange;
        bool kept;
        enum { shortLink, longLink, none } copied;
        bool offline;
    } cases[] = {
        {"offline while registering",
         [&] { m_server.on("POST", "/inboxes/[^/]+/tokens", Behaviour::cut(201, "{}", 0), MailboxServer::Times::once); },
         true, decltype(cases[0].copied)::longLink, true},
        {"mailbox out of reach", [&] { configure(QUrl("http://127.0.0.1:1/v1"), 2s); }, true,
         decltype(cases[0].copied)::longLink, true},
        {"token refused",
         [&] {
             // A refused token is the one failure that drops the invite and copies nothing.
             m_server.on("POST", "/inboxes/[^/]+/tokens", Behaviour::error(403, "bad_token"));
         },
         false, decltype(cases[0].copied)::none, false},
        {"no short link", [&] { m_server.on("POST", "/inboxes/[^/]+/links", Behaviour::answer(500)); },
         true, decltype(cases[0].copied)::longLink, false},
    };
    // Each case starts from a clean server and a fresh configuration, so that overrides and
    // signatures from earlier cases cannot affect it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The invites kept offline by earlier cases are out of the way.
        for (const InviteStore::Made& kept : made())
            m_store->revoke(kept.token);
        // A new configuration signs afresh: later than anything the server saw.
        m_clock.advance(10s);
        // Reconfigured after the clock moves on, so requests carry times later than any the server
        // has already seen.
        configure(m_server.baseUrl(), 2s);
        // Overrides from the previous case are removed before this case installs its own.
        m_server.clearOverrides();
        c.arrange();
        m_copied.clear();
        m_toasts.clear();
        const qsizetype before = m_store->file().invites.size();
        makeAndSettle({"Make the link", "Shop"});
        // Kept cases add exactly one invite; the refused case leaves the count unchanged.
        EXPECT_EQ(m_store->file().invites.size(), before + (c.kept ? 1 : 0));
        if (c.copied == decltype(c.copied)::none) {
            EXPECT_TRUE(m_copied.isEmpty());
            EXPECT_EQ(m_alerts.size(), 1);
            // Only the invite dialog was shown: the refusal reaches the user as a toast with the
            // failure's own message, and there is no link alert.
            EXPECT_EQ(m_toasts, (QStringList{Mailbox::Failure{403, "bad_token"}.message()}));
            continue;
        }
        ASSERT_EQ(m_copied.size(), 1);
        ASSERT_EQ(m_alerts.size(), 2);
        EXPECT_TRUE(m_toasts.isEmpty());
        // A long link is copied when no short link could be made, whether offline or after a 500.
        // It must parse to the invite just stored.
        if (c.copied == decltype(c.copied)::longLink) {
            const auto parsed = Invite::parse(m_copied[0]);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->token, m_store->file().invites.last().token);
            EXPECT_TRUE(m_copied[0].startsWith("https://x.example/i#"));
        }
        // Two paragraphs normally; the offline sentence makes three.
        EXPECT_EQ(paragraphs(1).size(), c.offline ? 3 : 2);
        EXPECT_EQ(paragraphs(1).contains(offlineLine), c.offline);
    }
}

// No mailbox service at all (a build that names none): the invite is made
// once, its link copied, and the alert says what review mode needs and how
// to get it, instead of a link that "starts working once back online".
TEST_F(MakeInviteTest, WithoutAMailboxServiceTheInviteIsMadeOnceAndTheAlertSaysHowToGetOne)
{
    // An empty URL means no mailbox service is configured.
    configure(QUrl());
    m_server.clearLog();
    makeAndSettle({"Make the link", "Shop"});
    ASSERT_EQ(made().size(), 1);
    EXPECT_FALSE(made()[0].registered);
    // The empty server log shows that nothing was sent to register the invite.
    EXPECT_TRUE(m_server.log().isEmpty());
    ASSERT_EQ(m_copied.size(), 1);
    // What is copied is the long link, and it parses to the unregistered invite's token.
    EXPECT_EQ(Invite::parse(m_copied[0]).value().token, made()[0].token);
    ASSERT_EQ(m_alerts.size(), 2);
    const Prompts::Alert& alert = m_alerts[1].alert;
    EXPECT_EQ(alert.message, "Review mode needs a mailbox service");
    EXPECT_EQ(alert.buttons, (QStringList{"OK"}));
    EXPECT_EQ(paragraphs(1),
              (QStringList{"Invites and edits travel between computers through a mailbox service, and this Tolvan "
                           "is not set up with one. The link for «Shop» is copied all the same: a reviewer can add "
                           "it in their Tolvan, but until there is a mailbox service their edits reach you only as a "
                           "file they send you.",
                           "To get one: in Tolvan's source folder, make mailbox builds and starts the mailbox service. "
                           "Then start Tolvan with the variable TOLVAN_MAILBOX_URL set to the service's address "
                           "(ending in /v1), or build Tolvan with the option -DTOLVAN_MAILBOX_URL set to that "
                           "address."}));
    EXPECT_TRUE(m_toasts.isEmpty());
    // The question is still asked once after the alert, as in the registered case.
    EXPECT_EQ(m_asked, 1);
}

// Keys the keyring would not give: an alert that says what to do about the
// keyring as it is (unlock it; else TOLVAN_KEYRING=file and its cost; a
// file store that could not be written; no keyring at all), never a toast
// that is gone in two seconds. Nothing is made; accepting a link adds nothing.
TEST_F(MakeInviteTest, WithoutKeysAnAlertSaysWhatToDoAboutTheKeyring)
{
    // An empty file keyring behind a wrapper that refuses adds, so device keys can never be
    // created. setPlace changes only the kind of keyring the failure is reported for.
    QTemporaryDir empty;
    FileKeyring noKeys(empty.path());
    RefusingKeyring refusing(noKeys);
    refusing.refuseAdds();
    DeviceKeys::shared().restart(refusing);
    const QString message = "Tolvan could not make its keys: the keyring refused.";
    const QString locked = "Tolvan could not use its keys: the keyring is locked.";
    const QString cost = "Tolvan then keeps its keys as files in ~/.local/share/Tolvan/Keyring that only you can read "
                         "(mode 0600), without the keyring's encryption and password: anyone who can read your files "
                         "can read the keys.";
    struct Case {
        Keyring::Place place;
        QStringList paragraphs;
    };
    // Each place of the keyring gets its own advice. The locked, open and none advice ends with
    // the same note on what TOLVAN_KEYRING=file costs.
    const QList<Case> cases{
        {Keyring::Place::locked,
         {"Tolvan keeps its keys in your login keyring, and it is locked. Unlock it, then try again: enter your login "
          "password when the desktop asks for it, or unlock the keyring in its app (Passwords and Keys, say).",
          "Where no keyring can be unlocked, quit Tolvan and start it with the variable TOLVAN_KEYRING=file. " + cost}},
        {Keyring::Place::open,
         {"The keyring did not hand Tolvan its keys. Try again.",
          "Should it keep refusing, quit Tolvan and start it with the variable TOLVAN_KEYRING=file. " + cost}},
        {Keyring::Place::files,
         {"Tolvan keeps its keys as files in ~/.local/share/Tolvan/Keyring (no keyring service runs here, or "
          "TOLVAN_KEYRING=file is set), and they could not be read or written there. Check that the folder is yours "
          "and the disk has room, then try again."}},
        {Keyring::Place::none, {"No keyring runs here. Start Tolvan with the variable TOLVAN_KEYRING=file. " + cost}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DeviceKeys::toString(c.place).toStdString());
        // The reported place is changed on the same refusing keyring before each attempt.
        refusing.setPlace(c.place);
        makeAndSettle({"Make the link", "Shop"});
        EXPECT_TRUE(made().isEmpty());
        ASSERT_EQ(m_alerts.size(), 2);
        // Behind a locked keyring the keys exist: it was only not unlocked.
        EXPECT_EQ(m_alerts[1].alert.message, c.place == Keyring::Place::locked ? locked : message);
        EXPECT_EQ(paragraphs(1), c.paragraphs);
        EXPECT_EQ(m_alerts[1].alert.buttons, (QStringList{"OK"}));
    }
    EXPECT_TRUE(m_toasts.isEmpty()) << qPrintable(m_toasts.join('\n'));
    EXPECT_TRUE(m_copied.isEmpty());

    // The reviewer's side: accepting a link needs the keys as well.
    refusing.setPlace(Keyring::Place::locked);
    // Add is answered on the confirmation, then "OK" on the keyring alert that follows it.
    m_alerts.clear();
    m_answers = {{"Add"}, {"OK"}};
    m_actions->acceptInvite(link());
    ASSERT_EQ(m_alerts.size(), 2);
    EXPECT_EQ(m_alerts[1].alert.message, locked);
    // The reviewer sees the same locked-keyring advice as the maker, and nothing is added and no
    // mode switch happens.
    EXPECT_EQ(paragraphs(1), cases[0].paragraphs);
    EXPECT_TRUE(m_recipients->recipients().isEmpty());
    EXPECT_EQ(m_switches, 0);
}

// Cancel on the invite dialog, even with a label typed, makes no invite. It copies nothing, sends
// nothing to the mailbox and asks nothing afterwards.
TEST_F(MakeInviteTest, CancelMakesNothing)
{
    m_answers = {{"Cancel", "Anything"}};
    m_actions->makeInvite();
    settle();
    EXPECT_TRUE(made().isEmpty());
    EXPECT_TRUE(m_copied.isEmpty());
    EXPECT_TRUE(m_server.log().isEmpty());
    EXPECT_EQ(m_asked, 0);
}

} // namespace
} // namespace tolvan::test
