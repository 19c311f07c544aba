// One computer on the review road, one step per run: the test starts it
// with its own HOME and XDG folders and the test server's address in
// TOLVAN_MAILBOX_URL. Its keys live in a keyring file in that HOME, so two
// computers never share them. It prints what the step gave on stdout, one
// line each, and an error sentence on stderr with exit code 1.
//
// The maker:
//   invite          make an invite, sync it, print its short link
//   fetch           download the waiting packages, print "<sender> <images>" each
//   reply <text>    leave a reply for the holder of the first invite made here
//   revoke          revoke the first invite made here and sync
//   poll            one pass of the program's mailbox poll, then the inbox
//                   and the board
//   accept          accept the first inbox item into the project, then the
//                   board's reply pass
//   status <text>   the coding agent writes <text> into the accepted
//                   folder's ".status"
//   move <state>    move the first card by hand and wait for its reply
// The reviewer:
//   add <link>      resolve a short link and keep the maker's invite
//   send            seal two images and a note for the added invite, post
//                   it and record the sent item
//   replies         print and delete the replies waiting for the added invite
//   poll            one pass of the program's mailbox poll, then the sent items
//   verdict <returned|confirmed> [comment]
//                   judge the last sent item: a verdict package to its maker
//
// The steps call what the review windows call: the program's accept and
// verdict actions; sending seals and posts by hand to keep its two images
// small.
#include "app/AppDelegate.h"
#include "app/AppMailboxPoll.h"
#include "app/MailboxPoller.h"
#include "app/ReviewerNews.h"
#include "core/Http.h"
#include "core/Toast.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/InviteStore.h"
#include "foundation/FileTree.h"
#include "exchange/RecipientStore.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "inbox/SentStore.h"
#include "mailbox/Mailbox.h"
#include "mailbox/ShortLink.h"
#include "platform/FileKeyring.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/Trash.h"
#include "review/Prompts.h"
#include "review/ReviewActions.h"
#include "session/SessionEntry.h"
#include "session/SessionStore.h"
#include "session/TextNote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>


#include <cstdio>

namespace tolvan {
namespace {

template <typename T>
T wait(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

int say(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    return 0;
}

int fail(const QString& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    return 1;
}

// Opens what the test server delivers, as the local inbox will.
class OpeningReceiver final : public Mailbox::PackageReceiver {
public:
    Mailbox::Receipt receive(const QByteArray& sealed, bool) override
    {
        auto opened = FeedbackPackage::open(sealed);
        if (!opened)
            return {Mailbox::Receipt::Kind::refused, opened.error().message()};
        (void)FileTree::remove(opened->folder);
        lines << opened->manifest.from.name + " " + QString::number(opened->manifest.counts.images);
        return {Mailbox::Receipt::Kind::newItem, {}};
    }
    QStringList lines;
};

std::optional<Invite> accepted()
{
    const auto& makers = RecipientStore::shared().recipients();
    if (makers.isEmpty())
        return std::nullopt;
    return makers.last();
}

int send()
{
    const std::optional<Invite> to = accepted();
    if (!to)
        return fail("no invite accepted");
    QTemporaryDir session;
    QList<SessionEntry> entries;
    for (qint64 index : {1, 2}) {
        const QString name = QStringLiteral("%1.png").arg(index, 2, 10, QLatin1Char('0'));
        QFile image(session.path() + "/" + name);
        if (!image.open(QIODevice::WriteOnly))
            return fail("no session folder");
        image.write(QByteArray(3000 * index, char('a' + index)));
        SessionEntry entry;
        entry.index = index;
        entry.file = name;
        entry.capturedAt = QDateTime::currentDateTimeUtc();
        entry.pixelWidth = 800;
        entry.pixelHeight = 600;
        entry.sourceScale = 1;
        entry.tokens = 640;
        entries << entry;
    }
    TextNote note;
    note.number = 1;
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.afterImage = 2;
    note.text = QStringLiteral("The button is cut off.");
    const auto sealed = FeedbackPackage::seal(entries, {note}, session.path(), QStringLiteral("Rita Reviewer"),
                                              std::nullopt, *to, std::nullopt, {});
    if (!sealed)
        return fail(sealed.error().message());
    const auto posted = wait(Mailbox::post(sealed->bytes, *to));
    if (!posted)
        return fail(posted.error().message());
    // What the sending flow records once the package is posted.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    SentStore::shared().append(SentStore::Sent{.id = sealed->id,
                                               .recipient = to->id(),
                                               .maker = to->name,
                                               .label = to->label,
                                               .title = FeedbackInbox::title(entries, std::nullopt),
                                               .images = entries.size(),
                                               .sentAt = now,
                                               .state = EditState::sent,
                                               .note = std::nullopt,
                                               .folder = std::nullopt,
                                               .replyAt = std::nullopt,
                                               .updatedAt = now});
    return say("sent");
}

QString orDash(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

// The mailbox poll as the program has it, watched for the end of a pass:
// every call goes to the program's own poll.
class WatchedPoll final : public MailboxPoll {
public:
    bool isAvailable() const override { return m_inner.isAvailable(); }
    bool sentWaiting() const override { return m_inner.sentWaiting(); }
    QFuture<void> fetchReplies() override { return *(replies = m_inner.fetchReplies()); }
    QFuture<void> syncInvites() override { return m_inner.syncInvites(); }
    qsizetype inboxCount() const override { return m_inner.inboxCount(); }
    QFuture<qint64> fetch() override { return m_inner.fetch(); }
    QFuture<void> syncBoard() override { return *(board = m_inner.syncBoard()); }
    std::optional<Item> inboxItem(qsizetype index) const override { return m_inner.inboxItem(index); }

    // The steps that end a pass, once started.
    std::optional<QFuture<void>> replies;
    std::optional<QFuture<void>> board;

private:
    AppMailboxPoll m_inner;
};

// One pass of the program's poller; the news go to the program's announcers
// and are printed.
int poll()
{
    Toast::setPresenter([](const QString& text, double) { say("toast " + text); });
    SentStore::shared().onNews = [](const QList<SentStore::News>& news) {
        for (const SentStore::News& each : news)
            say("news " + each.item.maker + " " + toString(each.state));
        AppDelegate::tellReviewer(ReviewerNews::items(news));
    };
    WatchedPoll watched;
    MailboxPoller poller(
        watched, false, [] { return !InviteStore::shared().file().invites.isEmpty(); },
        [](const MailboxPoll::Item& item) {
            say(QStringLiteral("announced %1 %2").arg(item.sender).arg(item.images));
        });
    const bool maker = !InviteStore::shared().file().invites.isEmpty();
    const bool waiting = watched.sentWaiting();
    poller.pass();
    // A maker's pass ends with the board's sync, a reviewer's with the replies.
    const std::optional<QFuture<void>>& end = maker ? watched.board : watched.replies;
    while ((maker || waiting) && (!end || !end->isFinished()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // The poller's own continuation (the announcement) runs after the step.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (maker) {
        for (const FeedbackInbox::Item& item : FeedbackInbox::shared().items())
            say(QStringLiteral("item %1 %2").arg(item.manifest.from.name).arg(item.manifest.counts.images));
        for (const BoardStore::Card& card : BoardStore::shared().cards())
            say(QStringLiteral("card %1 told %2 note %3")
                    .arg(toString(card.state), card.told ? toString(*card.told) : QStringLiteral("-"), orDash(card.note)));
    } else {
        for (const SentStore::Sent& item : SentStore::shared().items())
            say(QStringLiteral("sent %1 note %2").arg(toString(item.state), orDash(item.note)));
    }
    return 0;
}

// Accepting the first inbox item into the project as the Edits window
// does; then the board's reply pass, as the board window runs it.
int acceptItem()
{
    FeedbackInbox& inbox = FeedbackInbox::shared();
    if (inbox.items().isEmpty())
        return fail("nothing in the inbox");
    const FeedbackInbox::Item item = inbox.items().first();
    const QString project = QDir::homePath() + "/project";
    if (!QDir().mkpath(project))
        return fail("no project folder");
    const auto folder = inbox.accept(item, project);
    if (!folder)
        return fail(folder.error());
    wait(BoardStore::shared().syncReplies());
    const auto card = BoardStore::shared().card(item.id());
    return say("accepted told " + (card && card->told ? toString(*card->told) : QStringLiteral("-")));
}

std::optional<BoardStore::Card> firstCard()
{
    const auto& cards = BoardStore::shared().cards();
    return cards.isEmpty() ? std::nullopt : std::optional(cards.first());
}

int agentStatus(const QString& text)
{
    const auto card = firstCard();
    if (!card || !card->folder)
        return fail("no accepted card");
    QFile status(*card->folder + "/.status");
    if (!status.open(QIODevice::WriteOnly | QIODevice::Truncate) || status.write(text.toUtf8()) < 0)
        return fail("no status written");
    status.close();
    return say("status written");
}

int moveCard(const QString& raw)
{
    const auto card = firstCard();
    const auto state = fromString<EditState>(raw);
    if (!card || !state)
        return fail("no card or no such state");
    BoardStore::shared().move(card->id, *state);
    while (BoardStore::shared().card(card->id)->told != *state)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return say("moved " + raw);
}

// The reviewer's verdict on the last sent item, through the program's
// verdict action.
int verdict(const QString& said, const std::optional<QString>& comment)
{
    SentStore& sent = SentStore::shared();
    if (sent.items().isEmpty() || (said != u"returned" && said != u"confirmed"))
        return fail("no sent item or no such verdict");
    SessionStore sessions(Preferences::shared(), Clock::system(), Platform::shared().trash());
    ReviewActions actions({.sessions = sessions,
                           .recipients = RecipientStore::shared(),
                           .sent = sent,
                           .prefs = Preferences::shared(),
                           .prompts = Prompts::program()});
    const auto failed = wait(actions.sendVerdict(sent.items().last(), said == u"confirmed", comment.value_or(QString())));
    if (failed)
        return fail(*failed);
    return say("verdict " + said);
}

int run(const QStringList& args)
{
    const QString step = args.value(0);
    InviteStore& invites = InviteStore::shared();
    if (step == u"invite") {
        const auto invite = invites.make(std::nullopt, QStringLiteral("Road"));
        if (!invite)
            return fail(InviteStore::message(invite.error()));
        wait(Mailbox::syncInvites());
        const std::optional<QString> link = wait(ShortLink::make(*invite));
        return link ? say(*link) : fail("no short link");
    }
    if (step == u"add") {
        const std::optional<Invite> invite = wait(ShortLink::resolve(args.value(1)));
        if (!invite)
            return fail("The link does not resolve.");
        RecipientStore::shared().add(*invite);
        return say("added " + invite->name);
    }
    if (step == u"send")
        return send();
    if (step == u"poll")
        return poll();
    if (step == u"accept")
        return acceptItem();
    if (step == u"status")
        return agentStatus(args.value(1));
    if (step == u"move")
        return moveCard(args.value(1));
    if (step == u"verdict")
        return verdict(args.value(1), args.size() > 2 ? std::optional(args.value(2)) : std::nullopt);
    if (step == u"fetch") {
        OpeningReceiver receiver;
        Mailbox::setReceiver(&receiver);
        const qint64 count = wait(Mailbox::fetch());
        Mailbox::setReceiver(nullptr);
        for (const QString& line : receiver.lines)
            say(line);
        return say(QStringLiteral("fetched %1").arg(count));
    }
    if (step == u"reply" || step == u"revoke") {
        if (invites.file().invites.isEmpty())
            return fail("no invite made");
        const QString token = invites.file().invites.first().token;
        if (step == u"revoke") {
            invites.revoke(token);
            wait(Mailbox::syncInvites());
            return say("revoked");
        }
        const auto posted = wait(Mailbox::postReply(args.value(1).toUtf8(), token));
        return posted ? say("replied") : fail(posted.error().message());
    }
    if (step == u"replies") {
        const std::optional<Invite> invite = accepted();
        if (!invite)
            return fail("no invite accepted");
        const auto replies = wait(Mailbox::fetchReplies(*invite));
        if (!replies)
            return fail(replies.error().message());
        for (const Mailbox::WaitingReply& reply : *replies) {
            say("reply " + QString::fromUtf8(reply.body));
            wait(Mailbox::deleteReply(reply.id, *invite));
        }
        return say(QStringLiteral("replies %1").arg(replies->size()));
    }
    return fail("unknown step: " + step);
}

} // namespace
} // namespace tolvan

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tolvan"));
    tolvan::FileKeyring keyring(QDir::homePath() + "/.local/share/review-road-keyring");
    tolvan::DeviceKeys::shared().restart(keyring);
    tolvan::Mailbox::Config config = tolvan::Mailbox::Config::standard();
    config.webAddress = QStringLiteral("https://road.example");
    // Each step is a new process that signs in the same second as the one
    // before it: the client goes on above the time the last one kept.
    tolvan::Mailbox::configure(config);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return tolvan::run(args);
}
