#pragma once

#include "core/Clock.h"
#include "core/EnumText.h"
#include "core/InboxCounts.h"
#include "foundation/OneRunAtATime.h"
#include "inbox/EditState.h"

#include <QDateTime>
#include <QFuture>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace tolvan {

class RecipientStore;
struct Identity;
struct Invite;

// On the reviewer's computer: every edits package sent to a maker, with the
// state of the edit as the maker last reported it. Kept in
// "Review/Sent.json" as a JSON array in list order. The maker's replies wait
// in the maker's mailbox inbox; fetchReplies() collects them, applies those
// that open and verify, deletes every one it handled and hands the news to
// onNews. Belongs to the main thread; emits changed() after every change of
// the items. The number of items the maker reports done is pushed into
// InboxCounts after loading and after every change.
//
// Nothing the file holds is lost by loading it: an item that cannot be read
// is kept aside, out of the list, and written back unchanged after the
// items; a file that is not a JSON array is moved aside before a new one is
// written, and when it cannot be moved nothing is written over it.
class SentStore : public QObject {
    Q_OBJECT

public:
    // One package sent to a maker. JSON keys are the field names; absent
    // optional fields are left out; dates in the UtcDate form.
    struct Sent {
        QString id;        // the package id
        QString recipient; // Invite::id() of the maker's invite
        QString maker;     // the invite's name
        QString label;     // the invite's label
        QString title;     // a one-line title of the edits
        qint64 images = 0; // screenshots sent, overview pictures not counted
        QDateTime sentAt;
        EditState state = EditState::sent;
        std::optional<QString> note;   // the maker's note from the last applied reply
        std::optional<QString> folder; // the folder under "Review/Sent" that keeps the shots
        std::optional<qint64> replyAt; // `at` of the last applied reply
        QDateTime updatedAt;

        bool operator==(const Sent&) const = default;

        QJsonObject toJson() const;
        // Every required key with its type; optional keys absent, null or of
        // their type; unknown keys ignored. Absent for anything else.
        static std::optional<Sent> fromJson(const QJsonValue& json);
    };

    // One applied reply: the item after the change and its new state.
    struct News {
        Sent item;
        EditState state;

        bool operator==(const News&) const = default;
    };

    // The most user-perceived characters of a maker's note that are kept.
    static constexpr qsizetype maxNoteLength = 500;

    // The program's store over supportFile("Review/Sent.json") and the
    // program's recipients, made and loaded on first use.
    static SentStore& shared();

    // Loads `path`; a missing file is an empty store.
    SentStore(const QString& path, RecipientStore& recipients, Clock& clock = Clock::system(),
              InboxCounts& counts = InboxCounts::shared(), QObject* parent = nullptr);

    QString path() const { return m_path; }

    // The items in the order they were added, oldest first.
    const QList<Sent>& items() const { return m_items; }
    // Appends an item (the sending flow's new one) and saves.
    void append(const Sent& item);

    // True when some item's state is neither confirmed nor declined: its
    // maker may still reply.
    bool waiting() const;

    // Sets the state of the first item with that package id, stamps
    // updatedAt and saves; an unknown id changes and writes nothing.
    void set(const QString& id, EditState state);

    // Collects the replies waiting for the reviewer from the makers of the
    // waiting items, applies each in the service's order, deletes each after
    // it was handled (applied or dropped), saves once and calls onNews once
    // with what was applied. The items this run set to done. Without a
    // usable mailbox or an identity: an empty list at once, nothing asked
    // or saved. Never fails; a maker that cannot be asked is skipped. Runs
    // never overlap (the poll, the opening of My edits and its "Check now"
    // each start one): a call while a run goes on is answered by one more
    // run after it, with the items both runs set to done, so no reply is
    // applied twice.
    QFuture<QList<Sent>> fetchReplies();

    // The handler of the news of one run; none: the news go nowhere.
    std::function<void(const QList<News>&)> onNews;

signals:
    void changed();

private:
    class Run;

    QFuture<QList<Sent>> startFetch();
    void load();
    void save();
    // Emits changed() and pushes the number of done items.
    void changedItems();
    // The reply applied to the matching item, or false when it is dropped.
    bool apply(const QByteArray& body, const Invite& invite, const Identity& identity, QList<News>& news,
               QList<Sent>& done);

    QString m_path;
    RecipientStore& m_recipients;
    Clock& m_clock;
    InboxCounts& m_counts;
    QList<Sent> m_items;
    QJsonArray m_keptAside; // items as read, written back after the list
    bool m_writable = true;
    OneRunAtATime<QList<Sent>> m_fetches{this, [this] { return startFetch(); },
                                         [](const QList<Sent>& running, const QList<Sent>& next) {
                                             return running + next;
                                         }};
};

} // namespace tolvan
