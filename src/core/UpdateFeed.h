#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

class QNetworkReply;

namespace tolvan {

// Reads the program's update feed: an RSS 2.0 channel whose items describe
// releases, the versions in a namespace of the feed's own (here bound to
// "release"):
//
//   <item>
//     <title>Tolvan 2.0</title>
//     <link>https://…/2.0</link>                       the release's page
//     <release:version>200</release:version>            the build
//     <release:shortVersionString>2.0</release:shortVersionString>
//   </item>
//
// The versions are found by their local names, whatever the prefix and
// namespace, so feeds written before keep working. They may also stand as
// attributes of the item's <enclosure>.
// The display version (shortVersionString, else version) is what is compared
// with the running copy's version, segment by segment as numbers. The feed
// is only read: nothing is downloaded or installed.
class UpdateFeed : public QObject {
    Q_OBJECT

public:
    struct Item {
        QString version;        // the build, as the feed names it
        QString displayVersion; // what the user is shown
        QUrl page;              // where the release can be had; may be empty
        bool operator==(const Item&) const = default;
    };

    // Why a read failed; code() is the number the log shows.
    struct Error {
        enum class Kind { network, answer, unreadable, tooLarge };
        Kind kind = Kind::unreadable;
        int detail = 0; // the network error or the HTTP status

        // The HTTP status of an answer other than 200, the network error of a
        // failed transfer, 1000 for a feed that cannot be read, 1001 for one
        // larger than maxBytes.
        int code() const;
        QString caseName() const;
        bool operator==(const Error&) const = default;
    };

    // The newest item that is newer than `current`, none when there is none.
    using Result = std::expected<std::optional<Item>, Error>;

    static constexpr qint64 maxBytes = 1 << 20;

    explicit UpdateFeed(QUrl url, QObject* parent = nullptr);
    ~UpdateFeed() override;

    QUrl url() const { return m_url; }

    // Reads the feed through the shared HTTP session and answers on the main
    // thread. One read at a time: a call while one runs answers nothing.
    void read(const QString& currentVersion, std::function<void(Result)> done);
    bool isReading() const;
    // Drops a running read without answering it.
    void cancel();

    // The feed's text judged against `current`.
    static Result parse(const QByteArray& feed, const QString& current);

signals:
    void readingChanged(bool reading);

private:
    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
};

} // namespace tolvan
