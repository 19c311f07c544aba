#pragma once

#include "exchange/FeedbackPackage.h"
#include "exchange/ReviewerRole.h"

#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

class BoardStore;
class InviteStore;
class Notify;
class Preferences;
class StatsStore;
struct JsonNode;

// The maker's inbox: every sealed edits package that reaches this computer,
// downloaded from the mailbox or opened as a file, goes through receive().
// It is opened and checked against the invites, refused with its sentence,
// applied to the board when it is the reviewer's verdict, or kept in its own
// folder under the inbox folder and listed in items() until it is accepted
// into a project or declined. Main thread only.
//
// The inbox folder holds one folder per kept package, named after its id in
// upper-case UUID text, with the package's files, "inbox.json" (the Item)
// and, while an accept of it is under way, "accepting.json"; and
// "accepted.json": the ids of packages accepted, declined or applied as
// verdicts, so that none of them is ever taken twice.
class FeedbackInbox : public QObject {
    Q_OBJECT

public:
    // One kept package, as "inbox.json" holds it.
    struct Item {
        FeedbackPackage::Manifest manifest;
        QDateTime receivedAt;
        // The package's invite was found, not revoked, and its sender matched
        // or was bound now.
        bool verified = false;
        std::optional<QString> project{};    // the folder proposed for accepting
        std::optional<bool> userFeedback{};  // came on the developer's feedback inbox
        std::optional<bool> web{};           // made in a browser (holds "web.json")
        std::optional<bool> voiceDone{};     // the browser package's voice is finished

        bool operator==(const Item&) const = default;

        QString id() const { return manifest.id; }
        QJsonObject toJson() const;
        // Needs "manifest", "receivedAt" and "verified"; the rest may be missing.
        static std::optional<Item> read(const JsonNode& json);
    };

    // Why a received package was not taken, with the sentence people see.
    struct Refusal {
        enum class Kind { already, revoked, wrongSender, notOurs, damaged };
        Kind kind = Kind::damaged;

        bool operator==(const Refusal&) const = default;
        QString message() const;
        QString caseName() const;
    };

    // What stopped receive(): a refusal for good, a failure of opening the
    // package (no keys, unreadable, too big …), or a file that could not be
    // written (for the log; the package may come again).
    struct ReceiveError {
        enum class Kind { refusal, package, file };
        Kind kind = Kind::file;
        Refusal refusal{};
        FeedbackPackage::Failure package{};
        QString file{}; // what failed and the system's words

        bool operator==(const ReceiveError&) const = default;
        // The refusal's or the package failure's sentence, or the file error.
        QString message() const;
    };

    struct Person {
        QString name;
        std::optional<ReviewerRole> role;

        bool operator==(const Person&) const = default;
    };

    // The services the inbox works with; absent ones are the program's own.
    struct Services {
        InviteStore* invites = nullptr;
        BoardStore* board = nullptr;
        Preferences* preferences = nullptr;
        Notify* notify = nullptr;
        StatsStore* stats = nullptr;
    };

    // The speech hook: 16 kHz mono samples to text; none when no speech
    // model is ready, empty text when nothing was recognised. The
    // application installs it at launch; while it is unset the inbox has no
    // speech recognition at all.
    using Transcriber = std::function<QFuture<std::optional<QString>>(const QList<float>& samples)>;
    static Transcriber transcribe;

    // The program's inbox over supportFile("Inbox"), loaded on first use.
    static FeedbackInbox& shared();

    // The inbox over this folder; loads it at once.
    explicit FeedbackInbox(const QString& root, QObject* parent = nullptr);
    FeedbackInbox(const QString& root, Services services, QObject* parent = nullptr);

    QString root() const { return m_root; }
    QString acceptedFile() const;
    const QList<Item>& items() const { return m_items; }
    const QSet<QString>& transcribing() const { return m_transcribing; }

    // Opens, checks and keeps a sealed package. The new item; none for a
    // verdict (applied to the board a moment later, on the main thread).
    std::expected<std::optional<Item>, ReceiveError> receive(const QByteArray& sealed, bool userFeedback);

    // Puts the id into the accepted list: each id once, the newest last, at
    // most the last 5,000. Failures are logged, never reported.
    void remember(const QString& id);
    // The ids of the accepted list, oldest first; empty when it is missing
    // or unreadable.
    QStringList acceptedIds() const;

    // Accepting an item into a project folder: its package becomes a dated
    // folder under the project's ".feedback" (".userfeedback"), opened by a
    // line naming the sender and with the sender's text cleaned; "latest"
    // names it; the item leaves the inbox for good. The new folder, or what
    // failed (nothing is counted or dropped then).
    std::expected<QString, QString> accept(const Item& item, const QString& project);
    // The accepted folder's name before clashes: the package's creation time
    // on this computer's clock and the sender's name in ASCII letters and
    // digits, "2025-03-14_0930_designteam2lz".
    static QString acceptName(const FeedbackPackage::Manifest& manifest);

    // Writes the spoken remarks of a browser package into its notes and
    // comment through the speech hook, one recording at a time. Finishes
    // at once when there is nothing to do or a run for the id is going.
    QFuture<void> finishWeb(const QString& id);
    // Starts finishWeb for every browser item whose voice is not done, and
    // returns at once.
    void resumeWeb();
    // The image tokens of the item's screenshots by the current settings,
    // read from the image headers only.
    qint64 tokens(const Item& item) const;

    // Reads the kept packages again from the folders, oldest first, and
    // finishes an accept a stop left midway, or takes back its folder when
    // it was not yet whole. Runs when the inbox is made, at the start.
    void reload();

    // Removes the item's folder and every item with its id.
    void drop(const Item& item);

    // Checks again the unverified packages whose invite the invite store
    // now holds: they came while the invites could not be read (a locked
    // keyring). Each is verified and bound as receive() would have done it,
    // unless the invite was revoked or is bound to another sender since;
    // its card then takes the invite's token. Runs at the start and after
    // every change of the invite store.
    void verifyAgain();
    // The fingerprint of the manifest's signing key; empty without one.
    static QString senderFingerprint(const FeedbackPackage::Manifest& manifest);

    // The folder of a package id under the inbox: its UUID in upper case, or
    // "invalid" for an id that is not a UUID.
    QString folder(const QString& id) const;
    static QString folderName(const QString& id);

    // The general comment of feedback.md in the folder: the text after
    // "General comment:" and a blank line, up to the first image section.
    static std::optional<QString> message(const QString& folder);
    // A card's title: the first line of the first note with text (or of the
    // comment), at most 120 characters; else "N screenshots".
    static QString title(const QList<SessionEntry>& entries, const std::optional<QString>& comment);
    // Who sent the item: the maker's own name and role for the person when
    // the item is verified and its invite is known, else the sender's name.
    static Person person(const Item& item, const InviteStore& invites);
    Person person(const Item& item) const;

    // The sender's text made safe to put before a coding agent: lines that
    // claim who sent it and link definitions removed, link targets other
    // than the package's own files removed. Lines are split at "\n" only.
    static QString sanitized(const QString& text, const QSet<QString>& files);
    // Whether the line claims, in any letters that look alike, who sent it.
    static bool claimsForTolvan(const QString& line);

    // The samples of a 16 kHz, one-channel, 16-bit PCM WAV file, from -1 to
    // just below 1; none for anything else.
    static std::optional<QList<float>> wavSamples(const QString& path);
    static std::optional<QList<float>> wavSamples(const QByteArray& bytes);

signals:
    // items() changed: a package was kept, dropped or the inbox reloaded.
    void itemsChanged();
    // The maker was told of a verdict (a notification or a toast).
    void verdictTold();
    // transcribing() changed.
    void transcribingChanged();

private:
    void watchInvites();
    struct VerdictWork;
    void startVerdict(VerdictWork work);
    void finishVerdict(const VerdictWork& work, const QString& comment);
    QString sentBackText(const QString& name) const;
    std::expected<Item, ReceiveError> keep(const FeedbackPackage::Opened& opened, Item item);
    void addCard(const Item& item);
    void finishStoppedAccepts();
    // An accept under way, kept as "accepting.json" in the package's folder
    // from before the copy until the package is dropped: the project, the
    // new folder and the accepted edits counted before this one. A start
    // after a stop midway finishes the accept from it, counting it once.
    struct Accepting {
        QString project;
        QString folder;
        qint64 editsBefore = 0;
        // Whether the edit was counted, as the first start after the stop
        // found it when the project could not be read: from then on other
        // accepts count theirs, and the count before says nothing more.
        std::optional<bool> counted{};
    };
    QString acceptingFile(const QString& id) const;
    std::optional<Accepting> readAccepting(const Item& item) const;
    // The steps after the new folder is whole: "latest", git, the count,
    // the card, the accepted list and the drop; each is done at most once,
    // so that a start after a stop can take them all again.
    void finishAccept(const Item& item, const Accepting& accepting);
    // What became of a stopped accept: finished; waiting, its record kept,
    // for a project that cannot be read now (a drive not mounted) or for a
    // folder that could not be taken back; or its record gone, the edits
    // to be accepted afresh.
    enum class Resumed { finished, waiting, offeredAgain };
    Resumed resumeAccept(const Item& item, const Accepting& accepting);
    // Keeps the record of an accept whose project cannot be read, with
    // whether it was counted.
    void keepWaiting(const Item& item, const Accepting& accepting);
    // Removes the record: the edits are offered again.
    void forgetAccepting(const Item& item);
    // Whether the folder holds nothing but what an accept of the item
    // copies and writes: the package's own files and the temporaries of
    // the accept's writes. Only such a folder is ever taken back.
    bool madeByAccept(const Item& item, const QString& folder) const;
    // Whether the folder's feedback.json names the package id: an accepted
    // folder is whole once that file is written.
    static bool recordNames(const QString& folder, const QString& id);
    // The folder under the project's ".feedback" whose feedback.json names
    // the package id; none when no such folder is there.
    static std::optional<QString> acceptedFolder(const QString& project, const QString& id);
    struct WebRun;
    void stepWeb(const std::shared_ptr<WebRun>& run);
    void endWeb(const std::shared_ptr<WebRun>& run);
    StatsStore& stats() const;

    InviteStore& invites() const;
    BoardStore& board() const;
    Preferences& preferences() const;
    Notify& notify() const;

    QString m_root;
    Services m_services;
    QList<Item> m_items;
    QSet<QString> m_transcribing;
    bool m_verifying = false;
};

} // namespace tolvan
