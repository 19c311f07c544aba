#include "secrets/SecretFinding.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <utility>

namespace tolvan {

namespace {

using Kind = SecretFinding::Kind;

constexpr std::array<std::pair<Kind, const char16_t*>, 5> kindNames{{
    {Kind::apiKey, u"API key"},
    {Kind::token, u"token"},
    {Kind::password, u"password"},
    {Kind::privateKey, u"private key"},
    {Kind::connectionString, u"connection string"},
}};

} // namespace

QString SecretFinding::toString(Kind kind)
{
    for (const auto& [k, name] : kindNames)
        if (k == kind)
            return QString::fromUtf16(name);
    return {};
}

std::optional<SecretFinding::Kind> SecretFinding::fromString(const QString& text)
{
    for (const auto& [k, name] : kindNames)
        if (text == QStringView(name))
            return k;
    return std::nullopt;
}

QString SecretFinding::masked() const
{
    // Grapheme boundaries, so an emoji with a modifier is neither split nor
    // counted twice.
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        bounds.append(at);
    const qsizetype n = bounds.size();
    const QChar bullet(0x2022);
    if (n < 11)
        return QString(n, bullet);
    const qsizetype k = std::min<qsizetype>(n / 4, 6);
    const qsizetype headEnd = bounds.at(k - 1);
    const qsizetype tailStart = bounds.at(n - 5);
    return text.left(headEnd) + QString(6, bullet) + text.mid(tailStart);
}

size_t qHash(SecretFinding::Kind kind, size_t seed) noexcept
{
    return qHash(SecretFinding::toString(kind), seed);
}

} // namespace tolvan
