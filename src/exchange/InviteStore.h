#pragma once

#include "core/Clock.h"
#include "exchange/Invite.h"
#include "exchange/ReviewerRole.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <optional>

namespace tolvan {

class Preferences;

// On the maker's computer: this computer's inbox id on the mailbox service
// and every invite handed out, with its label and project, its expiry, what
// the mailbox service made of its token, the reviewer it is bound to, and
// the name and role the maker gave that person. Makes new signed invites.
// Kept in "Invites.json" as {"inbox", "inboxRegistered", "invites"}, every
// token sealed at rest; memory holds the plain tokens. Belongs to the main
// thread; emits changed() after every change, before the file is written.
//
// Nothing the file holds is lost by loading it: a valid inbox id is always
// kept, an invite that cannot be read or whose token does not open is kept
// aside (out of every list and every sync) and written back unchanged, and a
// file that is not the expected JSON object is moved aside before a new one
// is written. An invite is handed out only once the file holds it: after a
// restart the store would not know a token it never saved, and every
// package sent with it would be refused.
class InviteStore : public QObject {
    Q_OBJECT

public:
    // One invite handed out, identified by its token.
    struct Made {
        QString token; // 43 base64url characters, plain in memory
        QString label;
        std::optional<QString> project; // the project folder's path
        QDateTime createdAt;
        QDateTime expiresAt; // createdAt + 30 days
        std::optional<QString> reviewerName;
        std::optional<QString> senderFingerprint; // display form; present means bound
        std::optional<QString> senderKey;         // the bound sender's signing key, base64url
        bool forKnown = false;                    // made for a known reviewer; stored only when true
        bool revoked = false;
        bool registered = false;
        std::optional<QString> refused; // the mailbox service's error code
        std::optional<QString> alias;   // the maker's name for the person, at most 60 characters
        std::optional<QString> role;    // raw value of a ReviewerRole

        bool operator==(const Made&) const = default;

        // The bound key as the mailbox service is given it: the first 10
        // bytes of the SHA-256 of the decoded key, unpadded base64url (14
        // characters); absent when unbound or not base64url.
        std::optional<QString> serverFingerprint() const;

        QJsonObject toJson() const;
        // Every required key with its type; absent when one is missing.
        static std::optional<Made> fromJson(const QJsonValue& json);
    };

    struct File {
        QString inbox; // 16 random bytes, 22 base64url characters; never changes
        bool inboxRegistered = false;
        QList<Made> invites; // in the order of making

        bool operator==(const File&) const = default;
    };

    // A person who reviews for the maker, identified by their signing key.
    struct Reviewer {
        QString key;  // base64url
        QString name; // "?" when none is known

        bool operator==(const Reviewer&) const = default;
    };

    enum class InviteError {
        noKeys,    // no identity, or no random bytes
        notSigned, // the invite could not be encoded or signed
        notSaved,  // Invites.json could not be written: the store is as it was
    };
    static QString message(InviteError error);

    // Invites run out this long after they are made, unless bound.
    static constexpr qint64 lifetimeSeconds = 2'592'000;
    // Labels and aliases are cut to this many characters.
    static constexpr qsizetype maxLabelLength = 60;

    // The program's store over supportFile("Invites.json"), made and loaded
    // on first use.
    static InviteStore& shared();

    // Loads `path`. A missing file starts a new state with a new inbox id;
    // nothing is written until the first change.
    explicit InviteStore(const QString& path, Clock& clock = Clock::system(),
                         Preferences* preferences = nullptr, QObject* parent = nullptr);

    QString path() const { return m_path; }
    const File& file() const { return m_file; }

    // Makes, stores and returns a signed invite for the project (a folder's
    // path; none for no project), with the typed label (blank: the default
    // label) and, for a known reviewer, bound to that reviewer from the
    // start. Every text of the invite is cleaned so that it reads back:
    // control and format characters are dropped, the name is cut to 80
    // characters, the label to 60, and a preset longer than 40 is left out.
    // When the file cannot be written the invite is dropped again (notSaved)
    // and changed() is not emitted; otherwise changed() follows the write.
    std::expected<Invite, InviteError> make(const std::optional<QString>& project,
                                            const std::optional<QString>& label,
                                            const std::optional<Reviewer>& reviewer = std::nullopt);
    // Deletes every invite with this token that the mailbox service does not
    // hold; saves even when nothing was deleted.
    void remove(const QString& token);
    std::optional<Made> invite(const QString& token) const;
    // The sender's name always; the fingerprint and key only on the first bind.
    void bind(const QString& token, const QString& name, const QString& fingerprint,
              const std::optional<QString>& key);
    void revoke(const QString& token);
    // The maker's alias and role, on every invite bound to the same person.
    void setPerson(const QString& token, const std::optional<QString>& alias, std::optional<ReviewerRole> role);
    void setRefused(const QString& token, const std::optional<QString>& code);
    void setRegistered(const QString& token, bool registered);
    void forgetRegistrations();
    void markInboxKnown();

    // Whether invites are kept aside whose tokens did not open because the
    // keyring could not hand over the at-rest key (locked): they come back
    // once it does.
    bool waitingForKey() const { return m_waitingForKey; }

    // Not revoked, not refused while unregistered, and bound or not expired.
    QList<Made> live() const;
    // The people bound to live invites, named after their newest live
    // invite, sorted by name without regard to case.
    QList<Reviewer> reviewers() const;
    // "No project", the label last typed for the project, or its folder name.
    QString label(const std::optional<QString>& project) const;

signals:
    void changed();

private:
    void load();
    // Once the keyring hands over the at-rest key after it could not: the
    // invites kept aside for a token that did not open join the others in
    // the order of making, and a save the keyring held up is made.
    void readAgain();
    // False when the file was not written (also while it cannot be).
    bool save();
    void changedAndSaved();
    Made* first(const QString& token);
    Preferences& preferences() const;

    QString m_path;
    Clock& m_clock;
    Preferences* m_preferences;
    File m_file;
    QJsonArray m_keptAside; // invites as read, written back after the others
    bool m_writable = true;
    bool m_unsaved = false; // a change the keyring kept from the file
    bool m_waitingForKey = false;
};

} // namespace tolvan
