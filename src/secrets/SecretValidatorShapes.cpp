// Shapes of names and of harmless strings: identifiers, UUIDs, pod names,
// paths, sequences, Base64 prose.
#include "secrets/SecretValidatorShapes.h"

#include "secrets/CompiledPattern.h"
#include "secrets/SecretValidatorText.h"

#include <QByteArray>
#include <QUtf8StringView>

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvan::SecretValidator::shapes {

using namespace text;

namespace {

constexpr std::array<std::u16string_view, 13> countedTokenWords{
    u"max", u"min", u"input", u"output", u"total", u"prompt", u"completion", u"cache", u"num", u"count", u"context",
    u"reasoning", u"thinking",
};

constexpr std::array<std::u16string_view, 45> deniedEndings{
    u"_count", u"_limit", u"_used", u"_usage", u"_budget", u"_type", u"_url", u"_uri", u"_endpoint", u"_expires",
    u"_expires_in", u"_expiry", u"_ttl", u"_name", u"_id", u"_length", u"_field", u"_label", u"_placeholder",
    u"_input", u"_path", u"_file", u"_header", u"_prefix", u"_algorithm", u"_enabled", u"_hint", u"_text",
    u"_message", u"_msg", u"_title", u"_description", u"_regex", u"_pattern", u"_error", u"_min", u"_max",
    u"_policy", u"_strength", u"_rule", u"_rules", u"_visible", u"_hidden", u"_required", u"_format",
};

} // namespace

bool isScreaming(std::optional<QStringView> name)
{
    if (!name)
        return false;
    const QStringView n = trimmed(*name, u"\"'`");
    const Graphemes g(n);
    bool letter = false;
    for (qsizetype i = 0; i < g.size() && !letter; ++i)
        letter = g.isLetter(i);
    return letter && n == n.toString().toUpper();
}

bool nameDenied(const QString& nameLower)
{
    QString n = nameLower;
    n.replace(u'-', u'_');
    if (n.contains(u"tokenize") || n.endsWith(u"tokens") || n.endsWith(u"_token_count") || n.endsWith(u"tokencount"))
        return true;
    for (auto word : countedTokenWords)
        if (n.startsWith(view(word).toString() + QStringLiteral("_token")))
            return true;
    for (auto ending : deniedEndings)
        if (n.endsWith(view(ending)))
            return true;
    // The id of the key a tool signs with (git's "signingkey"), not a key.
    return n.endsWith(u"signingkey") || n.endsWith(u"signing_key") || namesPublicKey(n);
}

bool namesPublicKey(const QString& nameLower)
{
    QString n = nameLower;
    n.remove(u'_');
    n.remove(u'-');
    n.remove(u'.');
    // A cluster's certificates ("certificate-authority-data") are public too.
    for (auto ending : {u"publickey", u"pubkey", u"publishablekey", u"sitekey", u"certificatedata", u"authoritydata"})
        if (n.endsWith(ending))
            return true;
    return false;
}

bool looksLikeIdentifier(const Graphemes& g)
{
    for (qsizetype i = 0; i < g.size(); ++i) {
        if (g.isNumber(i))
            return false;
        if (!g.isLetter(i) && !isOneOf(g.at(i), u"_.-|[]?"))
            return false;
    }
    return true;
}

bool isUUID(QStringView s)
{
    if (s.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t u = s[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (u != u'-')
                return false;
        } else if (!(isAsciiDigit(u) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) {
            return false;
        }
    }
    return true;
}

// A pod that a Kubernetes deployment made: its name, the hash of its
// template and a suffix, both in the alphabet the controller draws from
// (no vowels, no 0, 1 or 3): "api-f23785c7ba-z41aq" as read.
bool isPodName(QStringView s)
{
    constexpr qsizetype suffix = 5;
    if (s.size() < 3 * suffix || s[s.size() - suffix - 1] != u'-')
        return false;
    static const CompiledPattern pod(
        QStringLiteral(R"(^[a-z0-9]+(?:-[a-z0-9]+)*-[bcdfghjklmnpqrstvwxz2456789]{8,10}-[bcdfghjklmnpqrstvwxz2456789]{5}$)"),
        false);
    // Recognition reads an "l" of the hash as "1" or "I" now and then.
    QString folded = s.toString();
    folded.replace(u'1', u'l').replace(u'I', u'l');
    return found(pod, folded);
}

// Ten or more code points in a row, each one above the one before.
bool isSequence(QStringView s)
{
    int run = 1;
    int longest = 0;
    char32_t previous = 0;
    bool first = true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        // "0" after "9" goes on as on a keyboard's row ("1234567890").
        run = (!first && (cp == previous + 1 || (cp == U'0' && previous == U'9'))) ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = cp;
        first = false;
    }
    return longest >= 10;
}

bool looksLikePath(QStringView s)
{
    const QList<QStringView> parts = pieces(s, u"/");
    if (parts.size() < 2)
        return false;
    qsizetype plain = 0;
    for (QStringView p : parts)
        if (allLetters(p) || allNumbers(p))
            ++plain;
    return double(plain) / double(parts.size()) >= 0.6;
}

bool looksLikeIdentifierWithNumbers(const Graphemes& g, QStringView s)
{
    int run = 0;
    for (qsizetype i = 0; i < g.size(); ++i) {
        run = g.isNumber(i) ? run + 1 : 0;
        if (run > 5)
            return true;
    }
    int numeric = 0;
    for (QStringView p : pieces(s, u"-_"))
        if (Graphemes::count(p) >= 3 && allNumbers(p))
            ++numeric;
    return numeric > 1;
}

// Base64 (either alphabet) of more than 11 bytes of text that is nearly all
// letters and spaces: prose, not a key.
bool decodesToWords(QStringView s)
{
    QByteArray bytes;
    bytes.reserve(s.size() + 3);
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
        const char a = char(c.unicode());
        bytes.append(a == '-' ? '+' : a == '_' ? '/' : a);
    }
    while (bytes.size() % 4 != 0)
        bytes.append('=');
    const auto decoded =
        QByteArray::fromBase64Encoding(bytes, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.size() <= 11)
        return false;
    if (!QUtf8StringView(decoded.decoded).isValidUtf8())
        return false;
    const QString text = QString::fromUtf8(decoded.decoded);
    const Graphemes g(text);
    qsizetype wordy = 0;
    for (qsizetype i = 0; i < g.size(); ++i)
        if (g.isLetter(i) || QChar::isSpace(g.first(i)))
            ++wordy;
    return g.size() > 0 && double(wordy) / double(g.size()) > 0.85;
}

bool isWordyIdentifier(QStringView s)
{
    const QList<QStringView> parts = pieces(s, u"_-");
    if (parts.size() < 3)
        return false;
    int words = 0;
    for (QStringView p : parts)
        if (Graphemes::count(p) >= 3 && allLetters(p))
            ++words;
    return words > 1;
}

// Share of the characters that belong to runs of four or more letters, a
// run also ending where a capital follows a small letter (camel case). Only
// a run shaped like a word counts: small letters after at most one capital
// ("user", "Profile"), or capitals only ("HTTP"). A random key's runs mix
// cases the way no word does ("OHKq", "JJgee").
double wordCoverage(const Graphemes& g)
{
    qsizetype covered = 0;
    qsizetype run = 0;
    qsizetype runStart = 0;
    const auto wordShaped = [&](qsizetype from, qsizetype length) {
        qsizetype upper = 0;
        for (qsizetype k = from; k < from + length; ++k)
            upper += g.isUpper(k) ? 1 : 0;
        return upper == length || upper == 0 || (upper == 1 && g.isUpper(from));
    };
    const auto close = [&] {
        if (run >= 4 && wordShaped(runStart, run))
            covered += run;
        run = 0;
    };
    for (qsizetype i = 0; i < g.size(); ++i) {
        if (g.isLetter(i)) {
            if (run > 0 && g.isLower(i - 1) && g.isUpper(i))
                close();
            if (run == 0)
                runStart = i;
            ++run;
        } else {
            close();
        }
    }
    close();
    return double(covered) / double(std::max<qsizetype>(g.size(), 1));
}

} // namespace tolvan::SecretValidator::shapes
