#pragma once

#include "core/Clock.h"
#include "exchange/Invite.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tolvan {

// On the reviewer's computer: the makers whose invites were accepted, and
// which of them the next edits go to. Kept in "Review/Recipients.json" as
// {"recipients": [invites…], "current": id?}, every token sealed at rest;
// memory holds the plain tokens. Belongs to the main thread; emits changed()
// after every change, before the file is written.
//
// Nothing the file holds is lost by loading it: an entry that cannot be read,
// or whose token does not open (the at-rest key missing or different), is
// kept aside, out of every list, and written back unchanged; a file that is
// not the expected JSON object is moved aside before a new one is written.
class RecipientStore : public QObject {
    Q_OBJECT

public:
    // The program's store over supportFile("Review/Recipients.json"), made
    // and loaded on first use.
    static RecipientStore& shared();

    // Loads `path`; a missing file is an empty store and nothing is written
    // until the first change.
    explicit RecipientStore(const QString& path, Clock& clock = Clock::system(), QObject* parent = nullptr);

    QString path() const { return m_path; }

    // Accepted invites in the order they were last added.
    const QList<Invite>& recipients() const { return m_recipients; }
    // The recipient whose id is the stored current one, else the first;
    // absent when there are none. Reading it writes nothing.
    std::optional<Invite> current() const;

    // Whether entries are kept aside whose tokens may open once the
    // keyring is unlocked (it could not hand over the at-rest key).
    bool waitingForKey() const;

    // Replaces any entry with the same id, also one kept aside for a token
    // that did not open, appends the invite, makes it current, saves, and
    // logs "recipient added · N in all".
    void add(const Invite& invite);
    // Makes the invite's id current (it need not be in the list) and saves.
    void select(const Invite& invite);
    // Removes every entry with the invite's id; when it was current, the new
    // first entry becomes current. Saves.
    void remove(const Invite& invite);

signals:
    void changed();

private:
    void load();
    // Once the keyring hands over the at-rest key after it could not: the
    // entries kept aside for a token that did not open join the list (one
    // per id), and a save the keyring held up is made.
    void readAgain();
    // Keeps the last entry of each id, where add() would have put it.
    qsizetype dropDuplicates();
    void save();

    QString m_path;
    Clock& m_clock;
    QList<Invite> m_recipients;
    std::optional<QString> m_current;
    QJsonArray m_keptAside; // entries as read, written back after the recipients
    bool m_writable = true;
    bool m_unsaved = false; // a change the keyring kept from the file
};

} // namespace tolvan
