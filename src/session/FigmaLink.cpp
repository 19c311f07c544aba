#include "session/FigmaLink.h"

#include <QList>
#include <QUrl>
#include <QUrlQuery>

namespace tolvan::FigmaLink {
namespace {

constexpr qsizetype maxLength = 2048;

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isKey(QStringView text)
{
    for (const QChar c : text)
        if (!isAsciiLetterOrDigit(c.unicode()))
            return false;
    return true;
}

bool isKeyOfLength(QStringView text)
{
    return text.size() >= 10 && text.size() <= 64 && isKey(text);
}

bool isName(QStringView text)
{
    if (text.isEmpty() || text.size() > 200)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isAsciiLetterOrDigit(u) && u != u'-' && u != u'.' && u != u'_' && u != u'~' && u != u'%')
            return false;
    }
    return true;
}

// "12:345" or "12-345" (1 to 12 digits each side) → "12-345".
std::optional<QString> nodeID(const QString& value)
{
    const QChar separator = value.contains(u':') ? u':' : u'-';
    const QList<QStringView> pieces = QStringView(value).split(separator);
    if (pieces.size() != 2)
        return std::nullopt;
    for (const QStringView piece : pieces) {
        if (piece.isEmpty() || piece.size() > 12)
            return std::nullopt;
        for (const QChar c : piece)
            if (c.unicode() < u'0' || c.unicode() > u'9')
                return std::nullopt;
    }
    return pieces[0].toString() + u'-' + pieces[1].toString();
}

// The characters RFC 3986 lets a URI hold: no spaces, no controls, nothing
// beyond ASCII (those must come percent-encoded).
bool isUriCharacter(char16_t c)
{
    if (isAsciiLetterOrDigit(c))
        return true;
    static constexpr QLatin1StringView allowed{"-._~:/?#[]@!$&'()*+,;=%"};
    return c < 0x80 && allowed.contains(QLatin1Char(char(c)));
}

} // namespace

const QSet<QString>& kinds()
{
    static const QSet<QString> set{QStringLiteral("design"), QStringLiteral("file"), QStringLiteral("board"),
                                   QStringLiteral("slides"), QStringLiteral("proto")};
    return set;
}

std::optional<QString> normalized(const std::optional<QString>& input)
{
    if (!input || input->size() > maxLength)
        return std::nullopt;
    QStringView text(*input);
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    for (const QChar c : text)
        if (!isUriCharacter(c.unicode()))
            return std::nullopt;

    const QString trimmed = text.toString();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host != webHost && host != bareDomain)
        return std::nullopt;

    // The raw pieces, taken from the text itself: QUrl would re-encode the
    // path (a name must stay exactly as it stood), and "https://@host" has
    // user information QUrl reports as empty.
    const qsizetype authorityStart = trimmed.indexOf(u"//") + 2;
    if (authorityStart < 2)
        return std::nullopt;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < trimmed.size() && trimmed[authorityEnd] != u'/' && trimmed[authorityEnd] != u'?'
           && trimmed[authorityEnd] != u'#')
        ++authorityEnd;
    if (url.port() != -1 || trimmed.mid(authorityStart, authorityEnd - authorityStart).contains(u'@'))
        return std::nullopt;
    qsizetype pathEnd = authorityEnd;
    while (pathEnd < trimmed.size() && trimmed[pathEnd] != u'?' && trimmed[pathEnd] != u'#')
        ++pathEnd;
    const QList<QStringView> pieces
        = QStringView(trimmed).mid(authorityEnd, pathEnd - authorityEnd).split(u'/', Qt::SkipEmptyParts);

    if (pieces.size() < 2 || !kinds().contains(pieces[0].toString()) || !isKeyOfLength(pieces[1]))
        return std::nullopt;
    QString result = QLatin1String("https://") + webHost + u'/' + pieces[0].toString() + u'/' + pieces[1].toString();
    qsizetype next = 2;
    if (pieces.size() > 2 && pieces[2] == u"branch") {
        if (pieces.size() < 4 || !isKeyOfLength(pieces[3]))
            return std::nullopt;
        result += QLatin1String("/branch/") + pieces[3].toString();
        next = 4;
    }
    if (next < pieces.size() && isName(pieces[next]))
        result += u'/' + pieces[next].toString();

    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [name, value] : items) {
        if (name != u"node-id")
            continue;
        if (const std::optional<QString> node = nodeID(value))
            result += QLatin1String("?node-id=") + *node;
        break;
    }
    return result;
}

} // namespace tolvan::FigmaLink
