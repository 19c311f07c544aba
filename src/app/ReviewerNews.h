#pragma once

#include "inbox/SentStore.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

namespace tolvan {

class Notify;

// What a reviewer is told when the maker moves their sent edits along. One
// list of news makes at most one announcement: the most important state in
// it (done, declined, working, accepted, received), named after the maker of
// its last entry and counting its entries. Other states are not announced.
struct ReviewerNews {
    Q_DECLARE_TR_FUNCTIONS(ReviewerNews)

public:
    // One sent edit and the state the maker gave it (an edit state's raw value).
    struct Item {
        QString maker;
        QString state;

        bool operator==(const Item&) const = default;
    };

    QString state;  // the raw value announced
    qsizetype count = 0; // entries with that state
    qsizetype total = 0; // entries in the whole list
    std::optional<QString> title; // none: a toast only, never a notification
    QString text;

    bool operator==(const ReviewerNews&) const = default;

    // The announcement for the list; none when no entry has a state it tells.
    static std::optional<ReviewerNews> of(const QList<Item>& news);

    // The sent items' news as the announcement takes them: the maker and
    // the state, in order.
    static QList<Item> items(const QList<SentStore::News>& news);

    // Announces the list: a notification (edit done) when it has a title and
    // `notify` takes it, else a toast; then the log line. Nothing for a list
    // without news to tell.
    static void tell(const QList<Item>& news, Notify& notify);
};

} // namespace tolvan
