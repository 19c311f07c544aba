#include "core/UpdateFeed.h"

#include "core/Http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include <memory>

namespace tolvan {
namespace {

constexpr int transferTimeoutMs = 30'000;

// A version whose text is more than its numbers ("2.0beta") is not one the
// feed can promise as newer; only plain dotted numbers count.
std::optional<QVersionNumber> plainVersion(const QString& text)
{
    qsizetype suffix = 0;
    const QVersionNumber number = QVersionNumber::fromString(text.trimmed(), &suffix);
    if (number.isNull() || suffix != text.trimmed().size())
        return std::nullopt;
    return number;
}

} // namespace

int UpdateFeed::Error::code() const
{
    switch (kind) {
    case Kind::network:
    case Kind::answer: return detail;
    case Kind::unreadable: return 1000;
    case Kind::tooLarge: return 1001;
    }
    return 0;
}

QString UpdateFeed::Error::caseName() const
{
    switch (kind) {
    case Kind::network: return QStringLiteral("network");
    case Kind::answer: return QStringLiteral("answer");
    case Kind::unreadable: return QStringLiteral("unreadable");
    case Kind::tooLarge: return QStringLiteral("tooLarge");
    }
    return {};
}

UpdateFeed::UpdateFeed(QUrl url, QObject* parent)
    : QObject(parent)
    , m_url(std::move(url))
{
}

UpdateFeed::~UpdateFeed()
{
    blockSignals(true);
    cancel();
}

bool UpdateFeed::isReading() const
{
    return m_reply != nullptr;
}

void UpdateFeed::cancel()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    emit readingChanged(false);
}

UpdateFeed::Result UpdateFeed::parse(const QByteArray& feed, const QString& current)
{
    const auto running = plainVersion(current);
    QXmlStreamReader xml(feed);
    bool sawChannel = false;
    std::optional<Item> newest;
    std::optional<QVersionNumber> newestNumber;

    Item item;
    bool inItem = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"channel" && xml.namespaceUri().isEmpty()) {
                sawChannel = true;
            } else if (name == u"item") {
                inItem = true;
                item = {};
            } else if (inItem && name == u"enclosure") {
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    if (attribute.name() == u"version" && item.version.isEmpty())
                        item.version = attribute.value().toString().trimmed();
                    else if (attribute.name() == u"shortVersionString" && item.displayVersion.isEmpty())
                        item.displayVersion = attribute.value().toString().trimmed();
                }
            } else if (inItem && name == u"version") {
                item.version = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (inItem && name == u"shortVersionString") {
                item.displayVersion = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (inItem && name == u"link" && xml.namespaceUri().isEmpty()) {
                const QUrl page(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
                // Only a web page is offered to the user to open.
                if (page.isValid() && (page.scheme() == u"https" || page.scheme() == u"http"))
                    item.page = page;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"item") {
            inItem = false;
            if (item.displayVersion.isEmpty())
                item.displayVersion = item.version;
            if (item.version.isEmpty())
                item.version = item.displayVersion;
            const auto number = plainVersion(item.displayVersion);
            if (!number)
                continue;
            if (!newestNumber || *number > *newestNumber) {
                newest = item;
                newestNumber = number;
            }
        }
    }
    if (xml.hasError() || !sawChannel)
        return std::unexpected(Error{Error::Kind::unreadable, 0});
    // Without a version of our own nothing can be called newer.
    if (!newest || !running || *newestNumber <= *running)
        return std::optional<Item>();
    return newest;
}

void UpdateFeed::read(const QString& currentVersion, std::function<void(Result)> done)
{
    if (m_reply)
        return;
    QNetworkRequest request(m_url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tolvan/") + currentVersion);
    QNetworkReply* reply = Http::session().get(request);
    m_reply = reply;
    emit readingChanged(true);

    // A feed is a few kilobytes; stop reading one that is not.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, tooLarge](qint64 received, qint64) {
        if (received > maxBytes && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge, currentVersion, done = std::move(done)] {
        reply->deleteLater();
        m_reply = nullptr;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        Result result;
        if (*tooLarge || reply->bytesAvailable() > maxBytes)
            result = std::unexpected(Error{Error::Kind::tooLarge, 0});
        else if (status.isValid() && status.toInt() != 200)
            result = std::unexpected(Error{Error::Kind::answer, status.toInt()});
        else if (reply->error() != QNetworkReply::NoError)
            result = std::unexpected(Error{Error::Kind::network, int(reply->error())});
        else
            result = parse(reply->readAll(), currentVersion);
        emit readingChanged(false);
        done(std::move(result));
    });
}

} // namespace tolvan
