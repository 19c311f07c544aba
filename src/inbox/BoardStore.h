#pragma once

#include "foundation/OneRunAtATime.h"
#include "inbox/EditState.h"
#include "inbox/FeedbackInbox.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvan {

class Clock;
class InviteStore;
struct JsonNode;

// The maker's board: one card per received edit, from its arrival through
// acceptance into a project, the coding agent's own reports in the accepted
// folder's ".status" file and the reviewer's verdict. Kept in "Board.json",
// an array of cards rewritten whole after each change, invite tokens sealed
// at rest; memory holds the plain tokens. Main thread only.
//
// Nothing in the file is lost by loading it: a card that cannot be read is
// kept aside and written back, a token that does not open leaves its card
// without a token but its sealed text is written back, and a file that is
// not a JSON array is moved aside before a new one is written.
class BoardStore : public QObject {
    Q_OBJECT

public:
    struct Card {
        QString id;          // the package id
        QString from;        // the sender, as the maker knows them
        QString fingerprint; // of the sender's signing key; empty without one
        std::optional<QString> token{}; // the invite token of a verified package
        std::optional<QString> label{};
        std::optional<QString> project{};
        std::optional<QString> folder{}; // where the edit was accepted
        QString title;
        qint64 images = 0;
        QDateTime receivedAt;
        EditState state = EditState::received;
        std::optional<QString> note{};     // the agent's last note
        std::optional<QString> returned{}; // the reviewer's comment when sending it back
        QDateTime updatedAt;
        std::optional<QString> replyKey{}; // the reviewer's X25519 key, base64url
        std::optional<EditState> told{};   // the state the reviewer last heard
        std::optional<QDateTime> statusAt{}; // the last .status seen, whole seconds; none again after a send-back

        bool operator==(const Card&) const = default;

        // With the token as it is in memory; the store seals it.
        QJsonObject toJson() const;
        static std::optional<Card> read(const JsonNode& json);
    };

    // The content of "verdict.json" in a reviewer's verdict package.
    struct Verdict {
        QString refersTo; // the judged edit's package id
        QString verdict;  // "confirmed" or "returned"

        bool operator==(const Verdict&) const = default;
        static std::optional<Verdict> read(const JsonNode& json);
    };

    // What apply() did: the card's sender and whether it was sent back.
    struct Applied {
        QString name;
        bool returned = false;

        bool operator==(const Applied&) const = default;
    };

    // An agent's report in a ".status" file.
    struct Status {
        EditState state;
        std::optional<QString> note;
        QDateTime at; // the file's modification time, whole seconds

        bool operator==(const Status&) const = default;
    };

    static constexpr qint64 maxStatusBytes = 8192;
    static constexpr qsizetype maxNoteLength = 500;

    // The program's board over supportFile("Board.json"), made on first use.
    static BoardStore& shared();

    // Loads the file at `path`; a missing one is an empty board.
    explicit BoardStore(const QString& path, Clock& clock, InviteStore* invites = nullptr, QObject* parent = nullptr);
    ~BoardStore() override;

    QString path() const { return m_path; }
    const QList<Card>& cards() const { return m_cards; }
    std::optional<Card> card(const QString& id) const;

    // A new card for a received package; none for user feedback or an id
    // the board already has.
    void received(const FeedbackInbox::Item& item, const QString& title, const std::optional<QString>& replyKey);
    // The item's package was checked against its invite only now (it came
    // while the invites could not be read): its card takes the invite's
    // token, the sender as the maker knows them and the invite's project.
    void verified(const FeedbackInbox::Item& item);
    void accepted(const QString& id, const QString& folder, const QString& project);
    void declined(const QString& id);
    void retitle(const QString& id, const QString& title);
    // Sets the state by hand, from any state, and starts a reply pass.
    void move(const QString& id, EditState state);
    void remove(const QString& id);

    // Applies each accepted folder's newer ".status" once; one save per pass.
    void readStatuses();
    // The agent's report in the folder's ".status": a regular file of at
    // most 8,192 bytes of UTF-8 whose first line is working, done or
    // declined. None for anything else.
    static std::optional<Status> status(const QString& folder);
    // After the reviewer sent an edit back: their cleaned comment appended to
    // the folder's feedback.md, and the read mark and status removed.
    static void reopen(const QString& folder, const QString& comment);

    // The reviewer's verdict on one of their edits. None when no card has the
    // id, the card came from another sender or the verdict is neither
    // "returned" nor "confirmed".
    std::optional<Applied> apply(const Verdict& verdict, const std::optional<QString>& comment,
                                 const QString& fingerprint);

    // Sends each card's new state to its reviewer: a card is due in a state
    // the reviewer hears of (received, accepted, declined, working, done)
    // other than the one last told, with an invite token and a reply key
    // that are base64url. One post at a time over a snapshot of the cards;
    // `told` is set to the state sent once its post succeeded, and the board
    // is saved once at the end of the pass. Failures are logged and tried
    // again by the next pass. Without a usable mailbox or an identity
    // nothing is done. Passes never overlap (the board's timed pass, its
    // "Check now", a move and the mailbox poll each start one): a call while
    // a pass runs is answered by one more pass after it, over the cards as
    // that one left them, so no state is posted twice.
    QFuture<void> syncReplies();

    // Cards sent back to be made again.
    qint64 returnedCount() const;
    // Whether the card came with an invite the maker revoked since: no
    // state of it is sent any more.
    bool revoked(const Card& card) const;

signals:
    void cardsChanged();

private:
    class ReplyPass;

    QFuture<void> startReplyPass();
    void load();
    // Once the keyring hands over the at-rest key after it could not: the
    // tokens that did not open are opened, a save it held up is made, and
    // the states that waited for the keys are sent.
    void readAgain();
    bool persist();
    InviteStore& invites() const;
    // Changes the first card with the id, stamps it and saves; nothing
    // without such a card.
    void update(const QString& id, const std::function<void(Card&)>& change);

    QString m_path;
    Clock& m_clock;
    InviteStore* m_invites;
    QList<Card> m_cards;
    QJsonArray m_keptAside;              // cards as read that could not be decoded
    QHash<QString, QString> m_unopened;  // id → the stored token that did not open
    QHash<QString, QString> m_sealedTokens; // token → its sealed text in the file
    // card id → the exact modification time of the .status this run last
    // applied: a report rewritten within the second it was seen in is new.
    QHash<QString, qint64> m_statusSeen;
    bool m_writable = true;
    bool m_unsaved = false; // a change the keyring kept from the file
    // Tokens the mailbox answered it does not know ("no_token"): their
    // states are not posted again while the program runs, where each pass
    // would only be refused and logged again.
    QSet<QString> m_unknownTokens;
    OneRunAtATime<void> m_replyPasses{this, [this] { return startReplyPass(); }};
};

} // namespace tolvan
