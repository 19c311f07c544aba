#include "secrets/SecretValidator.h"

#include "foundation/Graphemes.h"
#include "secrets/CompiledPattern.h"
#include "secrets/SecretLookAlikes.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUtf8StringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace tolvan::SecretValidator {

namespace {

using namespace std::string_view_literals;

// A value made only of these is masked or dotted out, never a secret.
constexpr std::u16string_view maskCharacters = u"*\u2022\u00B7xX.-_#?";

constexpr std::array<std::u16string_view, 29> placeholderPrefixes{
    u"your", u"<", u"{{", u"xxx", u"changeme", u"change-me", u"change_me", u"example", u"placeholder", u"dummy",
    u"todo", u"process.", u"os.environ", u"os.getenv", u"env.", u"env(", u"config.", u"settings.", u"secrets.",
    // placeholder forms of vendor keys in documentation
    u"sk-xxx", u"sk-...", u"sk_test_xxx",
    u"null", u"none", u"undefined", u"redacted", u"hidden", u"\u2022", u"***",
};

constexpr std::array<std::u16string_view, 65> placeholderWordList{
    u"string", u"number", u"boolean", u"bool", u"any", u"str", u"int", u"float", u"true", u"false", u"required",
    u"optional", u"secret", u"token", u"password", u"passwd", u"key", u"apikey", u"api_key", u"null", u"nil",
    u"empty", u"here", u"value", u"user", u"username", u"admin@example.com", u"expired", u"valid", u"invalid",
    u"missing", u"pending", u"enabled", u"disabled", u"hidden", u"masked", u"unknown", u"default", u"error",
    u"failed", u"success", u"return", u"try", u"try!", u"try?", u"let", u"var", u"func", u"self", u"this", u"new",
    u"await", u"async", u"throw", u"break", u"continue", u"else", u"void", u"guard", u"switch", u"static", u"const",
    u"public", u"private", u"import",
};

constexpr std::array<std::u16string_view, 11> referenceWords{
    u"changeme", u"password", u"example", u"test", u"null", u"true", u"false", u"bearer", u"basic", u"undefined",
    u"none",
};

// Prefixes of identifiers that are public although they look like keys:
// deployment, project and team ids of a hosting vendor; customer, price,
// product, event and account ids and publishable keys of a payment vendor; a
// database vendor's publishable key; an analytics vendor's project key.
// Folded when the table is built.
constexpr std::array<std::u16string_view, 14> publicIdSource{
    u"dpl", u"prj", u"team", u"cus", u"price", u"prod", u"evt", u"acct", u"pk", u"pk_live", u"pk_test",
    u"sb_publishable", u"phc", u"sha256",
};

// More object ids of the payment vendor: payment intents, subscriptions,
// invoices, charges.
constexpr std::array<std::u16string_view, 4> objectIdSource{u"pi", u"sub", u"in", u"ch"};

// Also the pins of a public key ("pin-sha256=") and the module hashes of a
// Go checksum file (" h1:").
// Also a domain's verification record ("google-site-verification=…").
constexpr std::array<std::u16string_view, 16> hashMarkers{
    u"integrity", u"sha512-", u"sha256-", u"sha384-", u"sha1-", u"base64", u"data:image", u"data:application",
    u"checksum", u"digest", u" d=\"", u"resolution:", u"pin-sha256", u" h1:", u"sha256:", u"-verification=",
};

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

constexpr std::array<std::u16string_view, 13> weakUriPasswords{
    u"pass", u"password", u"user", u"foo", u"test", u"admin", u"root", u"postgres", u"mysql", u"redis", u"1234",
    u"secret", u"changeme",
};

QStringView view(std::u16string_view s)
{
    return QStringView(s.data(), qsizetype(s.size()));
}

// Lower-cased look-alikes compare equal: 1 and i become l, 0 becomes o.
QString fold(QString s)
{
    for (QChar& c : s) {
        if (c == u'1' || c == u'i')
            c = u'l';
        else if (c == u'0')
            c = u'o';
    }
    return s;
}

struct Constants {
    QSet<QString> placeholderWords;
    QStringList publicIds;
    QStringList objectIds;
    CompiledPattern contextWords{
        QStringLiteral(R"((?i:key|token|secret|pass(?:word|wd)?|pwd|auth(?:orization)?|bearer|credentials?)s?(?![a-z]))"),
        false};
    CompiledPattern dotted{QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)+$)"), false};
    CompiledPattern lowerCamel{QStringLiteral(R"(^[a-z]+(?:[A-Z][a-z]+)+$)"), false};
    CompiledPattern upperCamel{QStringLiteral(R"(^(?:[A-Z][a-z]+)+$)"), false};
    CompiledPattern format{QStringLiteral(R"(%[-+0-9.]*[sdif@]|\{[A-Za-z0-9_]*\})"), false};
    // A call in code ("getpass.getpass()", "os.getenv(\"DB_PASS\")") where a
    // password would stand: a name of letters, dots and underscores, then
    // an argument list that ends the value.
    CompiledPattern call{QStringLiteral(R"(^[A-Za-z_][A-Za-z_.]*\([^()]*\)$)"), false};
    // The hash and blob markers in one case-insensitive search, for ASCII
    // lines, where it answers exactly what lower-casing and searching would.
    CompiledPattern asciiHashMarkers;

    Constants()
    {
        for (auto w : placeholderWordList)
            placeholderWords.insert(view(w).toString());
        for (auto w : publicIdSource)
            publicIds << fold(view(w).toString());
        for (auto w : objectIdSource)
            objectIds << fold(view(w).toString());
        QStringList markers;
        for (auto m : hashMarkers)
            markers << QRegularExpression::escape(view(m));
        asciiHashMarkers = CompiledPattern(markers.join(u'|'), true, false);
    }
};

const Constants& constants()
{
    static const Constants c;
    return c;
}

// Patterns need valid UTF-16; callers may hand in anything.
bool found(const CompiledPattern& pattern, QStringView s)
{
    if (CompiledPattern::hasLoneSurrogate(s))
        return pattern.matchesIn(CompiledPattern::withoutLoneSurrogates(s));
    return pattern.matchesIn(s);
}

QStringView trimmed(QStringView s, std::u16string_view chars)
{
    const auto strip = [chars](QChar c) { return chars.find(c.unicode()) != std::u16string_view::npos; };
    while (!s.isEmpty() && strip(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && strip(s.back()))
        s.chop(1);
    return s;
}

bool isAsciiLetter(char16_t u)
{
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isAsciiDigit(char16_t u)
{
    return u >= u'0' && u <= u'9';
}

bool isHexDigit(QStringView c)
{
    if (c.size() != 1)
        return false;
    const char16_t u = c[0].unicode();
    return isAsciiDigit(u) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')
           || (u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF26) || (u >= 0xFF41 && u <= 0xFF46);
}

bool isOneOf(QStringView c, std::u16string_view set)
{
    return c.size() == 1 && set.find(c[0].unicode()) != std::u16string_view::npos;
}

bool allMask(const Graphemes& g)
{
    if (g.size() == 0)
        return false;
    for (qsizetype i = 0; i < g.size(); ++i)
        if (!isOneOf(g.at(i), maskCharacters))
            return false;
    return true;
}

bool hasNumber(const Graphemes& g)
{
    for (qsizetype i = 0; i < g.size(); ++i)
        if (g.isNumber(i))
            return true;
    return false;
}

bool startsWithAny(QStringView s, std::u16string_view chars)
{
    return !s.isEmpty() && chars.find(s.front().unicode()) != std::u16string_view::npos;
}

// Letters and numbers only.
QString lettersAndNumbers(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
            if (QChar::isLetterOrNumber(cp))
                out.append(s.sliced(i, 2));
            ++i;
        } else if (c.isLetterOrNumber()) {
            out.append(c);
        }
    }
    return out;
}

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
    return n.endsWith(u"signingkey") || n.endsWith(u"signing_key");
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

bool allLetters(QStringView piece)
{
    const Graphemes g(piece);
    for (qsizetype i = 0; i < g.size(); ++i)
        if (!g.isLetter(i))
            return false;
    return g.size() > 0;
}

bool allNumbers(QStringView piece)
{
    const Graphemes g(piece);
    for (qsizetype i = 0; i < g.size(); ++i)
        if (!g.isNumber(i))
            return false;
    return g.size() > 0;
}

QList<QStringView> pieces(QStringView s, std::u16string_view separators)
{
    QList<QStringView> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || separators.find(s[i].unicode()) != std::u16string_view::npos) {
            if (i > start)
                out << s.sliced(start, i - start);
            start = i + 1;
        }
    }
    return out;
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

double entropyOf(const Graphemes& g)
{
    const qsizetype n = g.size();
    if (n == 0)
        return 0;
    double sum = 0;
    const auto add = [&sum, n](qsizetype count) {
        const double p = double(count) / double(n);
        sum -= p * std::log2(p);
    };
    if (g.isSimple()) {
        std::array<qsizetype, 0x300> counts{};
        for (qsizetype i = 0; i < n; ++i)
            ++counts[g.at(i)[0].unicode()];
        for (qsizetype c : counts)
            if (c)
                add(c);
    } else {
        QHash<QStringView, qsizetype> counts;
        for (qsizetype i = 0; i < n; ++i)
            ++counts[g.at(i)];
        for (qsizetype c : std::as_const(counts))
            add(c);
    }
    return sum;
}

// The last `count` characters of `text`. Only the last 400 units are looked
// at, so a line of stacked combining marks cannot make this slow; such a
// tail holds no context word anyway.
QStringView lastCharacters(QStringView text, qsizetype count)
{
    QStringView tail = text.size() > 400 ? text.last(400) : text;
    if (!tail.isEmpty() && tail.front().isLowSurrogate())
        tail = tail.sliced(1);
    const Graphemes g(tail);
    if (g.size() <= count)
        return tail;
    return tail.sliced(g.offset(g.size() - count));
}

} // namespace

double entropy(QStringView s)
{
    return entropyOf(Graphemes(s));
}

bool looksRandom(QStringView s, double minEntropy)
{
    const Graphemes g(s);
    bool letter = false;
    bool number = false;
    for (qsizetype i = 0; i < g.size(); ++i) {
        letter = letter || g.isLetter(i);
        number = number || g.isNumber(i);
    }
    return letter && number && entropyOf(g) >= minEntropy;
}

bool isPlaceholderOrReference(QStringView s, bool quoted)
{
    const QString lower = s.toString().toLower();
    for (auto piece : {u"xxxx"sv, u"..."sv, u"\u2026"sv, u"your_"sv, u"your-"sv, u"your "sv})
        if (lower.contains(view(piece)))
            return true;
    if (lower.endsWith(u"-here") || lower.endsWith(u"_here"))
        return true;
    for (auto word : referenceWords)
        if (lower == view(word))
            return true;
    if (s.startsWith(u'%') && s.endsWith(u'%'))
        return true;
    if (s.contains(u"${") || s.contains(u"{{") || s.contains(u"\\(") || s.startsWith(u"$("))
        return true;
    if (s.contains(u'<') && s.contains(u'>'))
        return true;
    if (found(constants().format, s))
        return true;

    const Graphemes g(s);
    if (s.startsWith(u'$')) {
        bool shouting = true;
        for (qsizetype i = 1; i < g.size() && shouting; ++i)
            shouting = (g.isLetter(i) && g.isUpper(i)) || g.isNumber(i) || g.is(i, u'_');
        if (shouting)
            return true;
    }
    if (s.contains(u'.') && pieces(s, u".").size() > 2) {
        bool dottedWords = true;
        for (qsizetype i = 0; i < g.size() && dottedWords; ++i)
            dottedWords = (g.isLetter(i) || g.is(i, u'.') || g.is(i, u'_')) && !g.isNumber(i);
        if (dottedWords)
            return true;
    }
    if (quoted) {
        if (s.contains(u'(') && s.contains(u')') && (s.contains(u' ') || s.contains(u',')))
            return true;
        if (startsWithAny(s, u"/~.@") && s.contains(u'/'))
            return true;
    } else {
        for (QChar c : s)
            if (QStringView(u"(){}<>").contains(c))
                return true;
        if (s.contains(u'[') && s.contains(u']'))
            return true;
        if (startsWithAny(s, u"/~.$@["))
            return true;
    }
    return false;
}

bool acceptsValue(QStringView value, std::optional<QStringView> name, bool quoted)
{
    const QStringView v = trimmed(value, u"\"'`:;,.");
    const Graphemes vc(v);
    if (vc.size() <= 3 || isPlaceholderOrReference(v, quoted))
        return false;
    const QString lower = v.toString().toLower();
    const QString nameLower = name ? trimmed(*name, u"\"'`").toString().toLower() : QString();
    const bool screaming = isScreaming(name);
    if (allMask(vc) || isStandIn(v))
        return false;
    for (auto prefix : placeholderPrefixes)
        if (lower.startsWith(view(prefix)))
            return false;
    const Constants& c = constants();
    if (c.placeholderWords.contains(lower) || nameDenied(nameLower))
        return false;
    const QString folded = fold(lower);
    for (const QString& id : c.publicIds)
        if (folded.startsWith(id))
            return false;
    const bool passwordName =
        nameLower.contains(u"pass") || nameLower.contains(u"pwd") || nameLower.contains(u"\u043F\u0430\u0440\u043E\u043B");

    // A value that only repeats its name ("password: password").
    const QString nameCore = lettersAndNumbers(nameLower);
    const QString valueCore = lettersAndNumbers(lower);
    if (nameCore == valueCore || (Graphemes::count(valueCore) >= 5 && nameCore.contains(valueCore)))
        return false;

    bool digitsAndDots = true;
    for (qsizetype i = 0; i < vc.size() && digitsAndDots; ++i)
        digitsAndDots = vc.isNumber(i) || vc.is(i, u'.');
    if (digitsAndDots && v.contains(u'.'))
        return false; // a version or an address
    if (lower.startsWith(u"http") && v.contains(u"://") && !v.contains(u'@'))
        return false; // a plain link
    if (v.startsWith(u"eyJ") && !v.contains(u'.') && vc.size() <= 40)
        return false;

    const bool number = hasNumber(vc);
    bool wordShape = !number;
    if (quoted && v.contains(u' ') && !screaming) {
        int words = 0;
        for (QStringView piece : pieces(v, u" "))
            if (Graphemes::count(piece) >= 2 && allLetters(piece))
                ++words;
        if (!(number && words < 3))
            return false; // a phrase
        wordShape = false;
    }

    if (wordShape) {
        const QStringView t = trimmed(v, u"?!");
        const Graphemes tc(t);
        bool upperOrUnderscore = true;
        bool lowerOrUnderscore = true;
        for (qsizetype i = 0; i < tc.size(); ++i) {
            const bool underscore = tc.is(i, u'_');
            upperOrUnderscore = upperOrUnderscore && (underscore || (tc.isLetter(i) && tc.isUpper(i)));
            lowerOrUnderscore = lowerOrUnderscore && (underscore || (tc.isLetter(i) && tc.isLower(i)));
        }
        if (tc.size() >= 4 && t.contains(u'_') && upperOrUnderscore)
            return false; // a constant's name
        if (!quoted && tc.size() > 3 && lowerOrUnderscore)
            return false;
        if (t.startsWith(u"__") && t.endsWith(u"__"))
            return false;
        if (t.contains(u'_') && lowerOrUnderscore)
            return false;
        if (!quoted && (found(c.dotted, t) || found(c.lowerCamel, t)))
            return false;
        if (!nameLower.isEmpty() && !screaming && found(c.upperCamel, t))
            return false;
    }

    bool allDigits = true;
    for (qsizetype i = 0; i < vc.size() && allDigits; ++i)
        allDigits = vc.isNumber(i);
    if (!allDigits) {
        if (!quoted && !passwordName && looksLikeIdentifier(vc))
            return vc.size() > 23;
        return true;
    }
    return vc.size() > 5 && (passwordName || nameLower.contains(u"secret") || nameLower.contains(u"key"));
}

bool acceptsHeaderValue(QStringView s)
{
    const Graphemes g(s);
    if (g.size() < 6 || isPlaceholderOrReference(s, true) || allMask(g) || isStandIn(s))
        return false;
    if (!found(constants().dotted, s))
        return true;
    bool upper = false;
    for (qsizetype i = 0; i < g.size() && !upper; ++i)
        upper = g.isUpper(i);
    return upper && g.size() > 23;
}

bool acceptsFlagValue(QStringView s)
{
    const QStringView t = trimmed(s, u"\"'`;,");
    return !t.isEmpty() && !isPlaceholderOrReference(t, false) && !allMask(Graphemes(t)) && !isStandIn(t);
}

bool acceptsUriPassword(QStringView s)
{
    if (isPlaceholderOrReference(s, true) || s.startsWith(u'{') || isStandIn(s) || found(constants().call, s))
        return false;
    const QString lower = s.toString().toLower();
    for (auto weak : weakUriPasswords)
        if (lower == view(weak))
            return false;
    return true;
}

bool isHashOrBlobLine(QStringView line)
{
    // A hashed host of an SSH known_hosts file, "|1|salt=|hash=" (its bars
    // normalized to "l").
    static const CompiledPattern hashedHost(QStringLiteral(R"(^\s*[|l]1[|l][A-Za-z0-9+/]{20,}={0,2}[|l])"), false);
    const QStringView opening = line.trimmed();
    if (opening.size() > 3 && opening[1] == u'1' && found(hashedHost, line))
        return true;
    const bool ascii = std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && constants().asciiHashMarkers.isValid())
        return constants().asciiHashMarkers.matchesIn(line);
    const QString lower = line.toString().toLower();
    for (auto marker : hashMarkers)
        if (lower.contains(view(marker)))
            return true;
    return false;
}

bool looksLikeRandomToken(QStringView candidate, QStringView before)
{
    QStringView s = candidate;
    while (s.endsWith(u'='))
        s.chop(1);
    if (isStandIn(s) || isPublicLookAlike(s, before))
        return false;
    const Graphemes g(s);
    const qsizetype n = g.size();

    int odd = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QStringView c = g.at(i);
        const char16_t u = c.size() == 1 ? c[0].unicode() : 0xFFFF;
        if (u >= 0x80 || !(isAsciiLetter(u) || isAsciiDigit(u) || u == u'+' || u == u'/' || u == u'_' || u == u'-'))
            ++odd;
    }
    if (odd >= 3)
        return false;
    for (QChar c : s)
        if (QStringView(u"#?%\\*^~`").contains(c))
            return false;

    if (n < 16 || n > 64)
        return false;
    const bool context = found(constants().contextWords, lastCharacters(before, 40));
    if (n < 24 && !context)
        return false;

    bool allHex = true;
    for (qsizetype i = 0; i < n && allHex; ++i)
        allHex = isHexDigit(g.at(i));
    if (allHex && !(context && (n == 32 || n == 40 || n == 64)))
        return false;
    // A hash after the word that names it, or one with a misread letter.
    if (hexShare(s) >= 0.85 && (!context || endsWithHashWord(before)))
        return false;
    if (isUUID(s))
        return false;
    if (s.contains(u'-')) {
        qsizetype hexish = 0;
        for (qsizetype i = 0; i < n; ++i)
            if (isHexDigit(g.at(i)) || g.is(i, u'-'))
                ++hexish;
        if (double(hexish) / double(n) >= 0.75)
            return false;
    }

    const QString lower = s.toString().toLower();
    for (auto p : {u"sha1-"sv, u"sha256-"sv, u"sha384-"sv, u"sha512-"sv, u"md5-"sv, u"sha256:"sv})
        if (lower.startsWith(view(p)))
            return false;
    if (startsWithAny(s, u"/~.@"))
        return false;
    // An OpenPGP key id or fingerprint, printed in capitals (a letter of
    // it may be misread).
    if ((n == 16 || n == 40) && hexShare(s) >= 0.9 && s.toString().toUpper() == s)
        return false;
    // A reference pinned to a commit or a digest ("actions/checkout@<sha>").
    if (const qsizetype at = s.lastIndexOf(u'@'); at > 0 && s.size() - at - 1 >= 7 && hexShare(s.sliced(at + 1)) >= 0.9)
        return false;
    // An object id of an AI vendor's API ("file-…", "org-…"), public.
    for (auto p : {u"file-"sv, u"org-"sv, u"batch_"sv, u"asst_"sv, u"thread_"sv, u"msg_"sv, u"run_"sv})
        if (lower.startsWith(view(p)))
            return false;
    if (isPodName(s))
        return false;

    // Public ids: the token starts with such a prefix and "_", or directly
    // follows one on the line. Only the end of the context matters here.
    QStringView ctxView = trimmed(before, u" _-:");
    if (ctxView.size() > 32)
        ctxView = ctxView.last(32);
    const QString ctx = fold(ctxView.toString().toLower());
    const QString f = fold(lower);
    const Constants& c = constants();
    for (const QString& w : c.publicIds)
        if ((f.startsWith(w) && f.mid(w.size(), 1) == u"_") || ctx.endsWith(w))
            return false;
    for (const QString& p : c.objectIds)
        if (f.startsWith(p) && f.mid(p.size(), 1) == u"_")
            return false;
    // A publishable key read without its underscores ("pkliveJuRg…").
    if (f.startsWith(u"pkllve") || f.startsWith(u"pktest"))
        return false;

    if (isSequence(s) || looksLikePath(s) || looksLikeIdentifierWithNumbers(g, s))
        return false;
    if (s.startsWith(u"eyJ") && !s.contains(u'.') && n <= 40)
        return false;
    if (decodesToWords(s))
        return false;

    qsizetype upper = 0;
    qsizetype digits = 0;
    for (qsizetype i = 0; i < n; ++i) {
        upper += g.isUpper(i) ? 1 : 0;
        digits += g.isNumber(i) ? 1 : 0;
    }
    const double digitShare = double(digits) / double(n);
    if (digitShare > 0.6)
        return false;
    if (allHex)
        return entropyOf(g) >= 3.0;
    if (isWordyIdentifier(s) || wordCoverage(g) >= 0.5)
        return false;
    qsizetype lowerRun = 0;
    for (qsizetype i = 0; i < n; ++i) {
        lowerRun = g.isLower(i) ? lowerRun + 1 : 0;
        if (lowerRun > 9)
            return false;
    }

    double threshold = 0;
    if (upper == 0) {
        if (digits < 3 || digitShare < 0.12)
            return false;
        threshold = n <= 27 ? 3.4 : n <= 39 ? 3.7 : 4.0;
    } else {
        if (digits < 2)
            return false;
        threshold = n <= 27 ? 3.8 : n <= 39 ? 4.1 : n <= 51 ? 4.3 : 4.5;
    }
    if (context)
        threshold -= 0.3;
    return entropyOf(g) >= threshold;
}

} // namespace tolvan::SecretValidator
