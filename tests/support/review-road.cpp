// One computer on the review road, one step per run: the test starts it
// with its own HOME and XDG folders and the test server's address in
// TOLVAN_MAILBOX_URL. Its keys live in a keyring file in that HOME, so two
// computers never share them. It prints what the step gave on stdout, one
// line each, and an error sentence on stderr with exit code 1.
//
//   invite          make an invite, sync it, print its short link
//   accept <link>   resolve a short link and keep the maker's invite
//   send            seal two images and a note for the accepted invite, post it
//   fetch           download the waiting packages, print "<sender> <images>" each
//   reply <text>    leave a reply for the holder of the first invite made here
//   replies         print and delete the replies waiting for the accepted invite
//   revoke          revoke the first invite made here and sync
#include "core/Http.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/InviteStore.h"
#include "exchange/RecipientStore.h"
#include "mailbox/Mailbox.h"
#include "mailbox/MailboxRequest.h"
#include "mailbox/ShortLink.h"
#include "platform/FileKeyring.h"
#include "session/SessionEntry.h"
#include "session/TextNote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>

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
        QDir(opened->folder).removeRecursively();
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
    return say("sent");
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
    if (step == u"accept") {
        const std::optional<Invite> invite = wait(ShortLink::resolve(args.value(1)));
        if (!invite)
            return fail("The link does not resolve.");
        RecipientStore::shared().add(*invite);
        return say("accepted " + invite->name);
    }
    if (step == u"send")
        return send();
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
    tolvan::Mailbox::configure(config);
    // The service takes each (key, signing time) once, and a new process
    // starts its signing times afresh: a step waits out the second in which
    // this computer's last step signed.
    QFile last(QDir::homePath() + "/.local/share/review-road-last-time");
    if (last.open(QIODevice::ReadOnly)) {
        const qint64 used = last.readAll().toLongLong();
        last.close();
        while (QDateTime::currentSecsSinceEpoch() <= used)
            QThread::msleep(20);
    }
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int code = tolvan::run(args);
    if (tolvan::Mailbox::lastSigningTime() > 0 && last.open(QIODevice::WriteOnly | QIODevice::Truncate))
        last.write(QByteArray::number(tolvan::Mailbox::lastSigningTime()));
    return code;
}
