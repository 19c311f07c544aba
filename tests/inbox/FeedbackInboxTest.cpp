#include "inbox/InboxFixture.h"

#include "foundation/Encodings.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace tolvan::test {
namespace {

using Kind = FeedbackInbox::Refusal::Kind;

class FeedbackInboxTest : public InboxTest {};

TEST_F(FeedbackInboxTest, KeepsAVerifiedPackageInItsFolderAndOnTheBoard)
{
    const LogCapture log;
    const Invite to = invite("Shop", QStringLiteral("/home/maker/shop"));
    QString id;
    const QByteArray sealed = package(to, m_reviewer, {.images = 3, .note = QStringLiteral("Button cut off\nsecond")}, &id);
    const FeedbackInbox::Item item = received(sealed);

    EXPECT_EQ(item.id(), id);
    EXPECT_TRUE(item.verified);
    EXPECT_EQ(item.project, QStringLiteral("/home/maker/shop"));
    EXPECT_FALSE(item.userFeedback || item.web || item.voiceDone);
    EXPECT_EQ(m_inbox->items(), QList<FeedbackInbox::Item>{item});

    // The opened files and inbox.json, pretty with sorted keys, in the
    // upper-case folder; nothing left in the temporary folder.
    const QString folder = path("Inbox/") + id.toUpper();
    EXPECT_TRUE(QFileInfo(folder + "/01.png").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/feedback.md").isFile());
    // Other people's screenshots, for the owner's eyes alone.
    EXPECT_EQ(modeOf(path("Inbox")), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/01.png"), 0600u);
    EXPECT_EQ(modeOf(folder + "/feedback.md"), 0600u);
    const QByteArray json = contents(folder + "/inbox.json");
    EXPECT_TRUE(json.startsWith("{\n  \"manifest\" : {")) << json.left(40).toStdString();
    EXPECT_TRUE(json.contains("\"verified\" : true"));
    EXPECT_EQ(leftInTemp(), QStringList{});
    EXPECT_EQ(QDir(path("Inbox")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{id.toUpper()});

    // The card: the first note line as title, the token and the reply key.
    const auto card = m_board->card(id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "Button cut off");
    EXPECT_EQ(card->from, "Rita");
    EXPECT_EQ(card->token, to.token);
    EXPECT_EQ(card->state, EditState::received);
    EXPECT_EQ(card->images, 3);
    EXPECT_EQ(card->fingerprint, Identity::fingerprint(m_reviewer.sign.publicKey()));
    EXPECT_EQ(card->replyKey, base64url(m_reviewer.seal.publicKey()));

    // The invite is bound to the reviewer's key.
    EXPECT_EQ(m_invites->invite(to.token)->senderFingerprint, card->fingerprint);
    EXPECT_EQ(m_invites->invite(to.token)->reviewerName, "Rita");
    EXPECT_TRUE(log.contains("inbox: package received · 3 image(s) · verified"));

    // Found again after a restart.
    makeInbox();
    EXPECT_EQ(m_inbox->items(), QList<FeedbackInbox::Item>{item});
}

TEST_F(FeedbackInboxTest, RefusalsLeaveNoTrace)
{
    const Invite open = invite("Open");
    const Invite revoked = invite("Revoked");
    const Invite bound = invite("Bound");
    const Identity other = newIdentity();
    // Bound to another person's key, and revoked after that.
    received(package(bound, other));
    received(package(revoked, other));
    m_invites->revoke(revoked.token);
    const QByteArray twice = package(open, m_reviewer);
    received(twice);

    // A package sealed to a key that is not this computer's.
    const QByteArray ours = m_sealKey;
    m_sealKey = newIdentity().seal.publicKey();
    const QByteArray notOurs = package(open, m_reviewer);
    m_sealKey = ours;
    // Sealed to this computer, but no package inside.
    const QByteArray damaged = seal("PK\x03\x04 not an archive");

    struct Case {
        const char* label;
        QByteArray sealed;
        bool userFeedback;
        Kind refusal;
    };
    const QList<Case> cases{
        {"the same package again", twice, false, Kind::already},
        {"user feedback as a file", package(open, m_reviewer, {.kind = QStringLiteral("userFeedback")}), false,
         Kind::damaged},
        {"an edit on the feedback channel", package(open, m_reviewer), true, Kind::damaged},
        {"a revoked invite, bound to another", package(revoked, m_reviewer), false, Kind::revoked},
        {"an invite bound to another", package(bound, m_reviewer, {.name = "Other name"}), false, Kind::wrongSender},
        {"sealed for another computer", notOurs, false, Kind::notOurs},
        {"no archive inside", damaged, false, Kind::damaged},
    };
    const QStringList folders = QDir(path("Inbox")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QStringList accepted = m_inbox->acceptedIds();
    const auto cards = m_board->cards();
    const auto invites = m_invites->file();
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.sealed, c.userFeedback), c.refusal) << c.label;
        EXPECT_EQ(QDir(path("Inbox")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), folders)
            << c.label;
        EXPECT_EQ(m_inbox->acceptedIds(), accepted) << c.label;
        EXPECT_EQ(m_board->cards(), cards) << c.label;
        EXPECT_EQ(m_invites->file(), invites) << c.label;
        EXPECT_EQ(leftInTemp(), QStringList{}) << c.label;
    }
    EXPECT_EQ(FeedbackInbox::Refusal{Kind::notOurs}.message(), "This package was not made for this computer.");
    EXPECT_EQ(FeedbackInbox::Refusal{Kind::wrongSender}.message(),
              "These edits come with an invite that another person already used.");

    // Once accepted or declined, the id is remembered and refused again.
    QString id;
    const QByteArray later = package(open, m_reviewer, {}, &id);
    m_inbox->remember(id);
    EXPECT_EQ(refusal(later), Kind::already);
}

TEST_F(FeedbackInboxTest, WhatIsVerifiedAndWhatBindingKeeps)
{
    const Invite to = invite("Shop", QStringLiteral("/p"));
    Invite unknown = to;
    unknown.token = base64url(QByteArray(32, 'u'));
    Invite none = to;
    none.token.clear();

    // No invite in the store, or none named: kept unverified, with a card
    // without a token, no project.
    for (const Invite& each : {unknown, none}) {
        const auto item = received(package(each, m_reviewer));
        EXPECT_FALSE(item.verified);
        EXPECT_EQ(item.project, std::nullopt);
        ASSERT_TRUE(m_board->card(item.id()));
        EXPECT_EQ(m_board->card(item.id())->token, std::nullopt);
    }
    EXPECT_EQ(m_invites->invite(to.token)->senderFingerprint, std::nullopt);

    // Past its expiry an invite still verifies; the name follows every
    // package, the key stays the first one's.
    m_clock.advance(std::chrono::hours(24 * 40));
    EXPECT_TRUE(received(package(to, m_reviewer, {.name = "Rita"})).verified);
    EXPECT_TRUE(received(package(to, m_reviewer, {.name = "Rita R."})).verified);
    EXPECT_EQ(m_invites->invite(to.token)->reviewerName, "Rita R.");
    EXPECT_EQ(m_invites->invite(to.token)->senderFingerprint, Identity::fingerprint(m_reviewer.sign.publicKey()));

    // User feedback: never verified, the stored project, no card.
    m_preferences->setUserFeedbackProject(QStringLiteral("/home/dev/app"));
    const auto feedback = received(package(none, m_reviewer, {.comment = "Love it", .kind = "userFeedback"}), true);
    EXPECT_EQ(feedback.userFeedback, true);
    EXPECT_EQ(feedback.project, QStringLiteral("/home/dev/app"));
    EXPECT_FALSE(m_board->card(feedback.id()));
}

TEST_F(FeedbackInboxTest, KeepsAPackageOpenedOnAnotherFileSystemForTheOwnerAlone)
{
    // The opened files cannot move to the inbox there: they are copied, and
    // the copies are as private as the originals. An inbox folder an older
    // version left open to others is closed too.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tolvan-inbox-XXXXXX"));
    if (!shm.isValid())
        GTEST_SKIP() << "no /dev/shm";
    struct stat here {}, there {};
    ASSERT_EQ(::stat(QFile::encodeName(m_dir.path()).constData(), &here), 0);
    ASSERT_EQ(::stat(QFile::encodeName(shm.path()).constData(), &there), 0);
    if (here.st_dev == there.st_dev)
        GTEST_SKIP() << "the test folder is on /dev/shm itself";
    ASSERT_TRUE(QDir().mkpath(path("Inbox")));
    ASSERT_TRUE(QFile::setPermissions(path("Inbox"), QFile::Permissions(0x7755)));
    qputenv("TMPDIR", shm.path().toUtf8());
    const auto item = received(package(invite(), m_reviewer, Draft{.images = 2}));
    qputenv("TMPDIR", m_tmp.path().toUtf8());
    const QString folder = path("Inbox/") + item.id();
    for (const char* file : {"01.png", "02.png", "feedback.md", "entries.json", "inbox.json"}) {
        EXPECT_TRUE(QFileInfo(folder + "/" + file).isFile()) << file;
        EXPECT_EQ(modeOf(folder + "/" + file), 0600u) << file;
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path("Inbox")), 0700u);
    EXPECT_EQ(QDir(shm.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});

    // Also an inbox that is only read at start is closed.
    ASSERT_TRUE(QFile::setPermissions(path("Inbox"), QFile::Permissions(0x7755)));
    makeInbox();
    EXPECT_EQ(modeOf(path("Inbox")), 0700u);
}

TEST_F(FeedbackInboxTest, LinksInTheInboxAreRemovedNeverFollowed)
{
    // A folder outside the inbox that links lead to, with files in it.
    writeFile(path("outside/keep.txt"), "mine");
    writeFile(path("outside/deeper/keep.txt"), "mine too");
    const auto kept = [this] {
        return contents(path("outside/keep.txt")) == "mine" && contents(path("outside/deeper/keep.txt")) == "mine too";
    };
    // What a package being kept at a stop leaves looks like this: named
    // ".incoming-…", removed at start. Here one is a link itself, one a
    // real folder holding a link.
    ASSERT_TRUE(QDir().mkpath(path("Inbox")));
    ASSERT_EQ(QProcess::execute("ln", {"-s", path("outside"), path("Inbox/.incoming-link")}), 0);
    writeFile(path("Inbox/.incoming-folder/01.png"), "png");
    ASSERT_TRUE(QFile::link(path("outside"), path("Inbox/.incoming-folder/inside")));
    makeInbox();
    EXPECT_TRUE(kept());
    EXPECT_EQ(QDir(path("Inbox")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{});

    // A package folder that is a link, or holds one, when it is dropped.
    const auto item = received(package(invite(), m_reviewer));
    const QString folder = m_inbox->folder(item.id());
    ASSERT_TRUE(QFile::link(path("outside"), folder + "/inside"));
    m_inbox->drop(item);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(kept());
    ASSERT_TRUE(QFile::link(path("outside"), folder));
    m_inbox->drop(item);
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
    EXPECT_TRUE(kept());
}

TEST_F(FeedbackInboxTest, AKeptPackageWithoutACardGetsItAtStart)
{
    // The program stopped after keeping the package, before the board was
    // saved: the package is there, its card is not.
    const Invite to = invite();
    Invite none = to;
    none.token.clear();
    const QByteArray sealed = package(to, m_reviewer, {.note = QStringLiteral("Button cut off")});
    const QByteArray before = contents(path("Board.json"));
    const auto item = received(sealed);
    const auto feedback = received(package(none, m_reviewer, {.comment = "Love it", .kind = "userFeedback"}), true);
    const auto card = m_board->card(item.id());
    ASSERT_TRUE(card);
    if (before.isEmpty())
        QFile::remove(path("Board.json"));
    else
        writeFile(path("Board.json"), before);

    const LogCapture log;
    makeBoard();
    const auto restored = m_board->card(item.id());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title, "Button cut off");
    EXPECT_EQ(restored->token, to.token);
    EXPECT_EQ(restored->replyKey, card->replyKey);
    EXPECT_EQ(restored->fingerprint, card->fingerprint);
    EXPECT_EQ(restored->receivedAt, item.receivedAt);
    EXPECT_EQ(restored->state, EditState::received);
    EXPECT_FALSE(m_board->card(feedback.id()));
    EXPECT_EQ(m_board->cards().size(), 1);
    EXPECT_TRUE(log.contains("inbox: a kept package got its missing card"));

    // Saved: found after the next start without being made again, and the
    // second delivery is refused as received, the card staying.
    makeBoard();
    EXPECT_EQ(m_board->cards().size(), 1);
    EXPECT_EQ(refusal(sealed), Kind::already);
    EXPECT_EQ(m_board->card(item.id()), restored);
    EXPECT_EQ(log.entries().filter("a kept package got its missing card").size(), 1);
}

TEST_F(FeedbackInboxTest, AFailedKeepLeavesNothingBehind)
{
    // The inbox folder's place is taken by a file: nothing can be kept.
    writeFile(path("Inbox"), "not a folder");
    makeInbox();
    const auto result = m_inbox->receive(package(invite(), m_reviewer), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, FeedbackInbox::ReceiveError::Kind::file);
    EXPECT_TRUE(m_inbox->items().isEmpty());
    EXPECT_TRUE(m_board->cards().isEmpty());
    EXPECT_EQ(leftInTemp(), QStringList{});
}

TEST_F(FeedbackInboxTest, ReloadListsMatchingFoldersOldestFirst)
{
    const auto write = [this](const QString& folder, const QString& id, const QString& at) {
        FeedbackInbox::Item item;
        item.manifest.id = id;
        item.manifest.createdAt = QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
        item.manifest.from.name = "Rita";
        item.receivedAt = QDateTime::fromString(at, Qt::ISODate);
        QDir().mkpath(path("Inbox/") + folder);
        writeFile(path("Inbox/") + folder + "/inbox.json", QJsonDocument(item.toJson()).toJson());
    };
    const QString a = "0A1B2C3D-0000-4000-8000-00000000000A";
    const QString b = "0A1B2C3D-0000-4000-8000-00000000000B";
    const QString c = "0A1B2C3D-0000-4000-8000-00000000000C";
    write(b, b, "2025-03-14T10:00:00Z");
    // A hand-made item with a lower-case id, in the upper-case folder.
    write(a, a.toLower(), "2025-03-14T10:00:00Z");
    write(c, c, "2025-03-14T09:00:00Z");
    // Folders that do not match their inbox.json, or have none, stay.
    write("0A1B2C3D-0000-4000-8000-00000000000d", "0A1B2C3D-0000-4000-8000-00000000000d", "2025-03-14T08:00:00Z");
    write("elsewhere", c, "2025-03-14T08:00:00Z");
    QDir().mkpath(path("Inbox/empty"));
    writeFile(path("Inbox/broken/inbox.json"), "{\"manifest\":");
    makeInbox();

    QStringList ids;
    for (const auto& item : m_inbox->items())
        ids << item.id();
    EXPECT_EQ(ids, (QStringList{c, a.toLower(), b}));
    for (const char* kept : {"0A1B2C3D-0000-4000-8000-00000000000d", "elsewhere", "empty", "broken"})
        EXPECT_TRUE(QFileInfo::exists(path("Inbox/") + kept)) << kept;
}

TEST_F(FeedbackInboxTest, TheAcceptedListKeepsEachIdOnceNewestLast)
{
    // A broken file reads as empty.
    QDir().mkpath(path("Inbox"));
    writeFile(m_inbox->acceptedFile(), "[\"a\", 3,");
    m_inbox->remember("a");
    EXPECT_EQ(m_inbox->acceptedIds(), QStringList{"a"});

    // Repeats written by others go; order stays; the new one is last.
    writeFile(m_inbox->acceptedFile(), R"(["a","b","a","c","b"])");
    m_inbox->remember("b");
    EXPECT_EQ(m_inbox->acceptedIds(), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(contents(m_inbox->acceptedFile()), R"(["a","c","b"])");

    // The 5,001st id pushes out the oldest.
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QString::number(i);
    writeFile(m_inbox->acceptedFile(), QJsonDocument(QJsonArray::fromStringList(many)).toJson());
    m_inbox->remember("new");
    const QStringList kept = m_inbox->acceptedIds();
    EXPECT_EQ(kept.size(), 5000);
    EXPECT_EQ(kept.first(), "1");
    EXPECT_EQ(kept.last(), "new");
}

TEST_F(FeedbackInboxTest, TitleMessageAndPerson)
{
    const QString long120 = QString(119, 'x') + QChar(0x00E9);
    const QString combining = QString(120, 'y').replace(5, 1, QStringLiteral("e\u0301"));
    struct Case {
        const char* label;
        QList<SessionEntry> entries;
        std::optional<QString> comment;
        QString title;
    };
    SessionEntry overview = entry(3, "03.png");
    overview.kind = QStringLiteral("overview");
    const QList<Case> cases{
        {"first note with text", {entry(1, "a", "  \n"), entry(2, "b", "  Second\nmore")}, "comment", "Second"},
        {"the comment without notes", {entry(1, "a")}, "Make it blue\nplease", "Make it blue"},
        {"exactly 120", {entry(1, "a", long120)}, std::nullopt, long120},
        {"121 becomes 119 and an ellipsis", {entry(1, "a", long120 + "z")}, std::nullopt,
         QString(119, 'x') + QChar(0x2026)},
        {"characters, not units", {entry(1, "a", combining)}, std::nullopt, combining},
        {"a leading line break", {entry(1, "a", "\nText"), entry(2, "b", "More"), overview}, "comment",
         "2 screenshots"},
        {"nothing at all", {}, std::nullopt, "0 screenshots"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackInbox::title(c.entries, c.comment), c.title) << c.label;

    const QString folder = path("texts");
    QDir().mkpath(folder);
    const QList<std::pair<QByteArray, std::optional<QString>>> messages{
        {"# Feedback\n\nGeneral comment:\n\n  Make it blue \n\n## Image 1\n\nnote", QStringLiteral("Make it blue")},
        {"# Feedback\n\nGeneral comment:\n\nAll of it", QStringLiteral("All of it")},
        {"# Feedback\n\nGeneral comment:\n\n   \n## Image 1", std::nullopt},
        {"# Feedback\n\nGeneral comment: inline\n", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const auto& [text, expected] : messages) {
        writeFile(folder + "/feedback.md", text);
        EXPECT_EQ(FeedbackInbox::message(folder), expected) << text.toStdString();
    }

    // The maker's own name and role for the person, once verified.
    const Invite to = invite();
    const auto item = received(package(to, m_reviewer));
    m_invites->setPerson(to.token, QStringLiteral("Rita from design"), ReviewerRole::designer);
    EXPECT_EQ(m_inbox->person(item), (FeedbackInbox::Person{"Rita from design", ReviewerRole::designer}));
    FeedbackInbox::Item unverified = item;
    unverified.verified = false;
    EXPECT_EQ(m_inbox->person(unverified), (FeedbackInbox::Person{"Rita", std::nullopt}));
}

} // namespace
} // namespace tolvan::test
