// The inbox tab over real received packages: the texts of a card for
// verified, unverified and buyers' packages, the look inside, the two
// layouts of the buttons and the chat part counter.
#include "CountForms.h"
#include "EditsFixture.h"
#include "PlainTexts.h"

#include "core/AppMode.h"
#include "review/InboxView.h"

#include <QApplication>
#include <QLabel>
#include <QPromise>
#include <QPushButton>

namespace tolvan::test {
namespace {

// Records each accept and decline as "accept <id>" or "decline <id>", and each chat press as the
// part asked for. The chat callback answers with m_chatAnswer, which the tests treat as the number
// of parts.
class InboxViewTest : public EditsFixture {
protected:
    std::unique_ptr<InboxView> view()
    {
        InboxView::Callbacks callbacks;
        callbacks.onAccept = [this](const FeedbackInbox::Item& item) { m_calls.append("accept " + item.manifest.id); };
        callbacks.onDecline = [this](const FeedbackInbox::Item& item) { m_calls.append("decline " + item.manifest.id); };
        callbacks.onChat = [this](const FeedbackInbox::Item&, int part) {
            m_parts.append(part);
            return m_chatAnswer;
        };
        auto made = std::make_unique<InboxView>(*m_inbox, *m_preferences, std::move(callbacks));
        // Shown at a fixed size so that isVisibleTo, the y order of cards and the x order of
        // buttons come from a laid-out window.
        made->resize(1100, 900);
        made->show();
        return made;
    }
    static QWidget* card(InboxView& view, const QString& id)
    {
        // A card must match the id and also be visible, so a hidden card with the same id is never
        // returned.
        for (QWidget* card : view.findChildren<QWidget*>("inboxCard"))
            if (card->property("itemId").toString() == id && card->isVisibleTo(&view))
                return card;
        return nullptr;
    }
    static QString text(QWidget* in, const char* name)
    {
        auto* label = in ? in->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The card's buttons from left to right.
    static QStringList buttons(QWidget* in)
    {
        // Lets pending layout run first; otherwise the x positions the sort uses may not be final
        // yet.
        QApplication::processEvents();
        QList<QPushButton*> found = in->findChildren<QPushButton*>();
        // Sorted by each button's left edge within the card, so the list follows the screen order
        // and not the order the buttons were made.
        std::ranges::sort(found, {}, [in](QPushButton* b) { return b->mapTo(in, QPoint(0, 0)).x(); });
        QStringList list;
        for (QPushButton* button : found)
            list.append(button->objectName() + "=" + button->text() + (button->isEnabled() ? "" : " [off]"));
        return list;
    }
    static void settle() { QApplication::processEvents(); }

    QStringList m_calls;
    QList<int> m_parts;
    // Three parts unless a test changes it.
    int m_chatAnswer = 3;
};

TEST_F(InboxViewTest, AnEmptyInboxSaysSoAndExplainsWhereEditsComeFrom)
{
    auto v = view();
    EXPECT_EQ(text(v.get(), "inboxEmpty"),
              "No edits are waiting. When someone you invited sends edits, they appear here.");
    EXPECT_TRUE(v->findChild<QLabel*>("inboxExplain")->isVisibleTo(v.get()));
    EXPECT_FALSE(v->findChild<QWidget*>("inboxCard"));
}

TEST_F(InboxViewTest, CardsTellWhoSentWhatAndWhetherAnInviteVouchesForIt)
{
    const auto language = speaking(AppLanguage::english);
    const Invite shop = invite("Shop", path("projects/shop"));
    m_invites->setPerson(shop.token, std::nullopt, ReviewerRole::tester);
    const FeedbackInbox::Item verified = received(shots(shop, {overview(), Shot{.note = "dark"}, Shot{}}));
    // An invite this computer made but no longer has: not verified.
    InviteStore elsewhere(path("OtherInvites.json"), m_clock, m_preferences.get());
    const FeedbackInbox::Item stranger = received(shots(*elsewhere.make(std::nullopt, "Gone"), {Shot{}}, nullptr, "Max"));
    auto v = view();
    settle();

    QWidget* first = card(*v, verified.manifest.id);
    ASSERT_TRUE(first);
    EXPECT_EQ(text(first, "cardTitle"), "Sent by Rita");
    EXPECT_EQ(text(first, "cardRole"), " · Tester");
    EXPECT_TRUE(text(first, "cardSubLine").startsWith("Shop · ")) << text(first, "cardSubLine").toStdString();
    EXPECT_EQ(text(first, "cardBadge"), "Verified");
    EXPECT_EQ(text(first, "cardWarning"), "<none>");
    const QString key = Identity::fingerprint(m_reviewer.sign.publicKey());
    // Of the three shots only the second carries a note, hence "1 note"; the image count and the
    // token estimate come from the item itself.
    EXPECT_EQ(text(first, "cardCounts"),
              QStringLiteral("%1 images · 1 note · ≈%2 tokens · key %3")
                  .arg(verified.manifest.counts.images)
                  .arg(m_inbox->tokens(verified))
                  .arg(key));

    QWidget* second = card(*v, stranger.manifest.id);
    ASSERT_TRUE(second);
    EXPECT_EQ(text(second, "cardTitle"), "Sent by Max");
    EXPECT_EQ(text(second, "cardRole"), "<none>");
    EXPECT_EQ(text(second, "cardBadge"), "Not verified");
    EXPECT_EQ(text(second, "cardWarning"),
              "No invite of this computer matches these edits. Accept them only if you know who sent them.");
    // The older card comes first.
    EXPECT_LT(first->y(), second->y());

    // The texts of cards without a label or a key.
    FeedbackInbox::Item bare = verified;
    // With no label the sub line starts right at the separator, and a key that is not base64url
    // leaves nothing after "key ".
    bare.manifest.label.reset();
    bare.manifest.from.signKey = "not base64url!";
    EXPECT_TRUE(InboxView::subLine(bare).startsWith(" · "));
    EXPECT_TRUE(InboxView::countsLine(bare, 7).endsWith("≈7 tokens · key "));
}

TEST_F(InboxViewTest, TheCountsLineTakesTheLanguagesForms)
{
    FeedbackInbox::Item item = received(shots(invite("Shop", path("projects/shop")), {Shot{}}));
    // Without a sign key every line ends in the bare key word, so only the three counted forms
    // differ between languages.
    item.manifest.from.signKey.reset();
    for (const CountForm& form : countForms()) {
        const auto language = speaking(form.language);
        item.manifest.counts.images = form.count;
        item.manifest.counts.notes = form.count;
        // Only Russian has its own key word among the forms checked here.
        const QString key = form.language == AppLanguage::russian ? "ключ " : "key ";
        EXPECT_EQ(InboxView::countsLine(item, form.count),
                  QStringList({form.images, form.notes, form.tokens, key}).join(" · "));
    }
}

TEST_F(InboxViewTest, BuyersFeedbackComesUnderItsHeadingWithoutBadgeOrWarning)
{
    // The trailing true makes this a buyer's package, which gets the buyers' heading and no badge
    // or warning.
    const FeedbackInbox::Item buyer
        = received(shots(invite(), {Shot{}}, nullptr, "Ann", QStringLiteral("userFeedback")), true);
    auto v = view();
    auto* heading = v->findChild<QLabel*>("buyersHeading");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), "Feedback from buyers");
    // The heading has no top margin while it is the first thing in the list; with an edits card
    // above it, the margin becomes 8.
    EXPECT_EQ(heading->contentsMargins().top(), 0);
    QWidget* only = card(*v, buyer.manifest.id);
    EXPECT_EQ(text(only, "cardBadge"), "<none>");
    EXPECT_EQ(text(only, "cardWarning"), "<none>");

    // An edits card above it pushes the heading down.
    item({Shot{}});
    settle();
    EXPECT_EQ(v->findChild<QLabel*>("buyersHeading")->contentsMargins().top(), 8);
}

TEST_F(InboxViewTest, NamesLabelsNotesAndWindowTitlesShowAsTheyStand)
{
    // The markup goes into the invite label, the note, the sender name and the window's app, and
    // each of the four must show as literal text.
    const FeedbackInbox::Item got = received(shots(invite(hostileMarkup + " shop"),
                                                   {Shot{.note = hostileMarkup + " cut off"}}, nullptr,
                                                   hostileMarkup + " Rita"));
    SessionEntry shot = row(1, "01.png", std::nullopt, hostileMarkup + " cut off");
    shot.app = hostileMarkup + " Firefox";
    rewriteEntries(got, QList<SessionEntry>{shot});
    auto v = view();
    v->toggleLook(got.manifest.id);
    settle();
    ASSERT_EQ(v->open(), got.manifest.id);
    // The title, the sub line, the caption and the note.
    expectPlainTexts(*v, hostileMarkup, 4);
}

TEST_F(InboxViewTest, LookOpensOneCardAtATimeWithCaptionsNotesAndNoteBlocks)
{
    const FeedbackInbox::Item a = item({overview(), Shot{.note = "the price is cut off"}});
    const FeedbackInbox::Item b = item({Shot{}});
    // Captions and note blocks of the first package, as its files say.
    SessionEntry page = row(1, "01.png", "overview");
    page.alongPage = true;
    SessionEntry shot = row(2, "02.png", std::nullopt, "the price is cut off");
    shot.app = "Firefox";
    shot.windowTitle = "Shop";
    // The third row points outside the package folder, yet the test still expects three captions
    // and three thumbnails.
    rewriteEntries(a, QList<SessionEntry>{page, shot, row(3, "../x.png", "overview")});
    QJsonArray notes;
    // A note after image 0 gets only the plain heading; one after image 2 adds "after image 2".
    for (const TextNote& note : {TextNote{.number = 1, .createdAt = m_clock.now(), .afterImage = 0, .text = "before all"},
                                 TextNote{.number = 2, .createdAt = m_clock.now(), .afterImage = 2, .text = "after two"}})
        notes.append(note.toJson());
    writeFile(m_inbox->folder(a.manifest.id) + "/notes.json", QJsonDocument(notes).toJson());
    auto v = view();
    QWidget* first = card(*v, a.manifest.id);
    first->findChild<QPushButton*>("look")->click();
    settle();
    EXPECT_EQ(v->open(), a.manifest.id);
    // Looked up again after the click: card() returns only a visible card, so this is the one now
    // showing the look.
    first = card(*v, a.manifest.id);
    EXPECT_EQ(first->findChild<QPushButton*>("look")->text(), "Hide");
    QStringList captions;
    for (QLabel* label : first->findChildren<QLabel*>("previewCaption"))
        captions.append(label->text());
    EXPECT_EQ(captions, (QStringList{"The whole page, with its parts framed", "Firefox · Shop",
                                     "The whole screen, with the areas framed"}));
    QStringList headings;
    for (QLabel* label : first->findChildren<QLabel*>("previewNoteHeading"))
        headings.append(label->text());
    EXPECT_EQ(headings, (QStringList{"Note without a screenshot", "Note without a screenshot · after image 2"}));
    EXPECT_EQ(first->findChildren<QWidget*>("inboxThumbnail").size(), 3);

    // Opening b closes a's preview; pressing b's Look again closes b too, and open() becomes
    // empty.
    card(*v, b.manifest.id)->findChild<QPushButton*>("look")->click();
    settle();
    EXPECT_EQ(v->open(), b.manifest.id);
    EXPECT_FALSE(card(*v, a.manifest.id)->findChild<QWidget*>("inboxPreview"));
    card(*v, b.manifest.id)->findChild<QPushButton*>("look")->click();
    settle();
    EXPECT_FALSE(v->open());
}

TEST_F(InboxViewTest, TheButtonsFollowTheLayoutAndCallTheirCallbacks)
{
    // The folder must exist for the Accept button to name the project; the loose item has no
    // project, so it asks for one.
    ASSERT_TRUE(QDir().mkpath(path("projects/shop")));
    const FeedbackInbox::Item named = item({Shot{}}, path("projects/shop"));
    const FeedbackInbox::Item loose = item({Shot{}});
    auto v = view();
    EXPECT_EQ(buttons(card(*v, named.manifest.id)),
              (QStringList{"look=Look", "decline=Decline", "chat=Into the chat", "accept=Accept into shop"}));
    EXPECT_EQ(buttons(card(*v, loose.manifest.id)).last(), "accept=Accept into a project…");
    card(*v, named.manifest.id)->findChild<QPushButton*>("accept")->click();
    card(*v, loose.manifest.id)->findChild<QPushButton*>("decline")->click();
    EXPECT_EQ(m_calls, (QStringList{"accept " + named.manifest.id, "decline " + loose.manifest.id}));

    // Build mode with the ordinary chat: Remove and the chat button only.
    m_preferences->setMode(AppMode::build);
    m_preferences->setAgentRaw("chat");
    settle();
    EXPECT_EQ(buttons(card(*v, named.manifest.id)), (QStringList{"look=Look", "decline=Remove", "chat=Into the chat"}));
}

TEST_F(InboxViewTest, TheChatButtonWalksThroughThePartsItWasTold)
{
    const FeedbackInbox::Item got = item({Shot{}});
    const QString id = got.manifest.id;
    auto v = view();
    // Clicks the card's chat button, lets the view update, and returns the button's new title.
    auto press = [&] {
        card(*v, id)->findChild<QPushButton*>("chat")->click();
        settle();
        return card(*v, id)->findChild<QPushButton*>("chat")->text();
    };
    QStringList titles;
    for (int i = 0; i < 4; ++i)
        titles.append(press());
    // With three parts, each press sends the part the title names and then moves the title on; the
    // fourth press wraps back to part 0.
    EXPECT_EQ(m_parts, (QList<int>{0, 1, 2, 0}));
    EXPECT_EQ(titles, (QStringList{"Into the chat: part 2 of 3", "Into the chat: part 3 of 3",
                                   "Into the chat: part 1 of 3", "Into the chat: part 2 of 3"}));

    // Nothing copied: the same part again, the title kept.
    m_parts.clear();
    // When the callback reports nothing copied, the walk does not advance: part 1 is asked for
    // twice and the title stays "part 2 of 3".
    m_chatAnswer = 0;
    EXPECT_EQ(press(), "Into the chat: part 2 of 3");
    EXPECT_EQ(press(), "Into the chat: part 2 of 3");
    EXPECT_EQ(m_parts, (QList<int>{1, 1}));

    // One part: the title stays and every press asks for part 0.
    v->reset();
    m_parts.clear();
    m_chatAnswer = 1;
    EXPECT_EQ(press(), "Into the chat");
    EXPECT_EQ(press(), "Into the chat");
    EXPECT_EQ(m_parts, (QList<int>{0, 0}));
}

// Two seconds of 16 kHz mono 16-bit silence as a WAV file.
QByteArray twoSecondsOfWav()
{
    // 64000 bytes is 2 s × 16000 samples × 2 bytes per sample.
    const QByteArray data(64000, char(0x10));
    // The length is given because the string has embedded null bytes, which would otherwise end it
    // after "RIFF".
    QByteArray bytes("RIFF\0\0\0\0WAVEfmt ", 16);
    auto put32 = [&](quint32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](quint16 v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    // Byte rate 32000 is 16000 samples per second × 2 bytes; the next value, 2, is the bytes per
    // sample frame.
    put32(32000);
    put16(2);
    put16(16);
    bytes.append("data", 4);
    put32(quint32(data.size()));
    return bytes + data;
}

TEST_F(InboxViewTest, WhileTheVoiceTurnsIntoTextOnlyAcceptWaits)
{
    // Shared between the transcribe hook and the test, so the transcription stays open until the
    // test adds a result.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    FeedbackInbox::transcribe = [promise](const QList<float>&) {
        promise->start();
        return promise->future();
    };
    Draft draft;
    // web.json ties the voice file to image 1, which makes the package a browser one with a voice
    // to transcribe.
    draft.extras = {{"web.json", R"({"voice": [{"image": 1, "file": "01-voice.wav"}]})"},
                    {"01-voice.wav", twoSecondsOfWav()}};
    const FeedbackInbox::Item web = received(package(invite(), m_reviewer, draft));
    // The view is built only once the inbox lists this item as transcribing, so the first card
    // already shows the in-progress text and a disabled Accept.
    ASSERT_TRUE(waitUntil([&] { return m_inbox->transcribing().contains(web.manifest.id); }));
    auto v = view();
    QApplication::processEvents();
    EXPECT_EQ(text(card(*v, web.manifest.id), "cardVoice"), "From the browser · turning the voice into text…");
    EXPECT_EQ(buttons(card(*v, web.manifest.id)),
              (QStringList{"look=Look", "decline=Decline", "chat=Into the chat", "accept=Accept into a project… [off]"}));

    // Giving the promise a text ends the transcription; the card then says the voice is text and
    // enables Accept.
    promise->addResult(std::optional<QString>(QStringLiteral("make it darker")));
    promise->finish();
    ASSERT_TRUE(waitUntil([&] { return m_inbox->transcribing().isEmpty(); }));
    QApplication::processEvents();
    EXPECT_EQ(text(card(*v, web.manifest.id), "cardVoice"), "From the browser · the voice is text now");
    EXPECT_EQ(buttons(card(*v, web.manifest.id)).last(), "accept=Accept into a project…");
}

// The second argument, transcribing, wins over voiceDone: a done item still shows the in-progress
// text while it is true.
TEST(InboxViewTexts, VoiceLinesFollowTheStoreInOrder)
{
    FeedbackInbox::Item item;
    item.web = true;
    EXPECT_EQ(InboxView::voiceLine(item, false),
              "From the browser · the voice is not text yet: download the speech model in Settings → Voice");
    item.voiceDone = true;
    EXPECT_EQ(InboxView::voiceLine(item, false), "From the browser · the voice is text now");
    EXPECT_EQ(InboxView::voiceLine(item, true), "From the browser · turning the voice into text…");
    EXPECT_EQ(InboxView::chatTitle(std::nullopt), "Into the chat");
    // A single part gives the plain title, the same as having no part at all.
    EXPECT_EQ(InboxView::chatTitle(InboxView::ChatPart{0, 1}), "Into the chat");
}

} // namespace
} // namespace tolvan::test
