// The value tests of the rules' checks: an assigned value, a header, a
// flag, a connection string's password, and what makes a value a
// placeholder or a reference.
#include "secrets/SecretValidator.h"

#include "secrets/CompiledPattern.h"
#include "secrets/SecretLookAlikes.h"
#include "secrets/SecretValidatorShapes.h"
#include "secrets/SecretValidatorText.h"

#include <QSet>
#include <QStringList>

#include <array>
#include <string_view>

namespace tolvan::SecretValidator {

using namespace text;
using namespace shapes;

namespace {

using namespace std::string_view_literals;

// Each prefix is tested with startsWith against the lower-cased value in acceptsValue, so
// "process.env.TOKEN" and "YourKeyHere" are both rejected, while a value that only contains one of
// these further in is not.
constexpr std::array<std::u16string_view, 29> placeholderPrefixes{
    u"your", u"<", u"{{", u"xxx", u"changeme", u"change-me", u"change_me", u"example", u"placeholder", u"dummy",
    u"todo", u"process.", u"os.environ", u"os.getenv", u"env.", u"env(", u"config.", u"settings.", u"secrets.",
    // placeholder forms of vendor keys in documentation
    u"sk-xxx", u"sk-...", u"sk_test_xxx",
    u"null", u"none", u"undefined", u"redacted", u"hidden", u"\u2022", u"***",
};

// Whole-value matches only, through the set built in ValueConstants: "token" is a placeholder, but
// "tokens" or "token1" is not.
constexpr std::array<std::u16string_view, 65> placeholderWordList{
    u"string", u"number", u"boolean", u"bool", u"any", u"str", u"int", u"float", u"true", u"false", u"required",
    u"optional", u"secret", u"token", u"password", u"passwd", u"key", u"apikey", u"api_key", u"null", u"nil",
    u"empty", u"here", u"value", u"user", u"username", u"admin@example.com", u"expired", u"valid", u"invalid",
    u"missing", u"pending", u"enabled", u"disabled", u"hidden", u"masked", u"unknown", u"default", u"error",
    u"failed", u"success", u"return", u"try", u"try!", u"try?", u"let", u"var", u"func", u"self", u"this", u"new",
    u"await", u"async", u"throw", u"break", u"continue", u"else", u"void", u"guard", u"switch", u"static", u"const",
    u"public", u"private", u"import",
};

// Exact lower-case matches. isPlaceholderOrReference and isPlaceholderWord both test these, so a
// value that is only "Bearer" or "Test" is never taken for a secret.
constexpr std::array<std::u16string_view, 11> referenceWords{
    u"changeme", u"password", u"example", u"test", u"null", u"true", u"false", u"bearer", u"basic", u"undefined",
    u"none",
};

constexpr std::array<std::u16string_view, 13> weakUriPasswords{
    u"pass", u"password", u"user", u"foo", u"test", u"admin", u"root", u"postgres", u"mysql", u"redis", u"1234",
    u"secret", u"changeme",
};

// Built once by valueConstants() and shared by every test in this file; the patterns are compiled
// only at that point.
struct ValueConstants {
    QSet<QString> placeholderWords;
    // Two or more identifier segments joined by dots: "config.auth" matches, but "a.1b" does not,
    // because a segment may not start with a digit.
    CompiledPattern dotted{QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)+$)"), false};
    // "apiKeyValue" matches; "apiKEY" does not, because each hump needs a capital followed by
    // small letters.
    CompiledPattern lowerCamel{QStringLiteral(R"(^[a-z]+(?:[A-Z][a-z]+)+$)"), false};
    CompiledPattern upperCamel{QStringLiteral(R"(^(?:[A-Z][a-z]+)+$)"), false};
    // Searched anywhere in the value: printf-style fields such as "%s", "%-8d" or "%@", and brace
    // fields such as "{0}", "{name}" or "{}".
    CompiledPattern format{QStringLiteral(R"(%[-+0-9.]*[sdif@]|\{[A-Za-z0-9_]*\})"), false};
    // A call in code ("getpass.getpass()", "os.getenv(\"DB_PASS\")") where a
    // password would stand: a name of letters, dots and underscores, then
    // an argument list that ends the value.
    CompiledPattern call{QStringLiteral(R"(^[A-Za-z_][A-Za-z_.]*\([^()]*\)$)"), false};

    ValueConstants()
    {
        // The words are copied into a hashed set so that a whole-value lookup costs the same
        // whatever the list's length.
        for (auto w : placeholderWordList)
            placeholderWords.insert(view(w).toString());
    }
};

const ValueConstants& valueConstants()
{
    // Function-local static: it is built on the first call, and C++ makes that initialisation
    // happen once even when several threads call at the same time.
    static const ValueConstants c;
    return c;
}

} // namespace

// Expects an already lower-cased word. The reference words are checked first, because several of
// them ("test", "example") are not in the placeholder set.
bool shapes::isPlaceholderWord(QStringView lower)
{
    for (auto word : referenceWords)
        if (lower == view(word))
            return true;
    return valueConstants().placeholderWords.contains(lower.toString());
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
    // Letters and numbers are counted per grapheme; "abcdefgh" fails here whatever its entropy,
    // and the entropy is computed only after both are present.
    return letter && number && entropyOf(g) >= minEntropy;
}

bool isPlaceholderOrReference(QStringView s, bool quoted)
{
    const QString lower = s.toString().toLower();
    // A mark anywhere counts, so a value shortened for display ("sk-ab…9xyz") is a placeholder,
    // not a secret.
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
    // Interpolations of shells, templates and Swift ("${X}", "{{x}}", "\(x)", "$(cmd)").
    if (s.contains(u"${") || s.contains(u"{{") || s.contains(u"\\(") || s.startsWith(u"$("))
        return true;
    if (s.contains(u'<') && s.contains(u'>'))
        return true;
    if (found(valueConstants().format, s))
        return true;

    const Graphemes g(s);
    // "$API_KEY" or "$TOKEN2" is an environment reference; "$apiKey" is not. A lone "$" also
    // passes, because the loop has nothing to check.
    if (s.startsWith(u'$')) {
        bool shouting = true;
        for (qsizetype i = 1; i < g.size() && shouting; ++i)
            shouting = (g.isLetter(i) && g.isUpper(i)) || g.isNumber(i) || g.is(i, u'_');
        if (shouting)
            return true;
    }
    // At least three dot-separated pieces made only of letters, dots and underscores:
    // "config.auth.token" is a reference, while "v1.2.3" fails because of its numbers.
    if (s.contains(u'.') && pieces(s, u".").size() > 2) {
        bool dottedWords = true;
        for (qsizetype i = 0; i < g.size() && dottedWords; ++i)
            dottedWords = (g.isLetter(i) || g.is(i, u'.') || g.is(i, u'_')) && !g.isNumber(i);
        if (dottedWords)
            return true;
    }
    if (quoted) {
        // In quotes, a call needs a space or a comma in its argument list ("getenv('X', None)"),
        // and a path needs a "/" after its leading sigil.
        if (s.contains(u'(') && s.contains(u')') && (s.contains(u' ') || s.contains(u',')))
            return true;
        if (startsWithAny(s, u"/~.@") && s.contains(u'/'))
            return true;
    } else {
        // Unquoted, any bracket means code rather than a literal.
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
    // Three graphemes or fewer are never a secret: "abc" is rejected, while "abcd" goes on.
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
    const ValueConstants& c = valueConstants();
    if (c.placeholderWords.contains(lower) || nameDenied(nameLower))
        return false;
    const QString folded = fold(lower);
    for (const QString& id : publicIdPrefixes())
        if (folded.startsWith(id))
            return false;
    const bool passwordName =
        nameLower.contains(u"pass") || nameLower.contains(u"pwd") || nameLower.contains(u"\u043F\u0430\u0440\u043E\u043B");

    // A value that only repeats its name ("password: password").
    const QString nameCore = lettersAndNumbers(nameLower);
    const QString valueCore = lettersAndNumbers(lower);
    // "password: Password!" reduces to equal cores. A value core of at least 5 graphemes inside
    // the name's core is also rejected ("db_password: password"); the floor keeps short cores such
    // as "db" from counting.
    if (nameCore == valueCore || (Graphemes::count(valueCore) >= 5 && nameCore.contains(valueCore)))
        return false;

    bool digitsAndDots = true;
    for (qsizetype i = 0; i < vc.size() && digitsAndDots; ++i)
        digitsAndDots = vc.isNumber(i) || vc.is(i, u'.');
    if (digitsAndDots && v.contains(u'.'))
        return false; // a version or an address
    // Without "@" the link has no user info, so there is no password in it.
    if (lower.startsWith(u"http") && v.contains(u"://") && !v.contains(u'@'))
        return false; // a plain link
    if (v.startsWith(u"eyJ") && !v.contains(u'.') && vc.size() <= 40)
        return false;

    const bool number = hasNumber(vc);
    bool wordShape = !number;
    // A quoted phrase is kept only if it has a number and fewer than three words of two or more
    // letters: "abc 123xyz" passes, but "my secret 42 here" has three such words and is rejected.
    if (quoted && v.contains(u' ') && !screaming) {
        int words = 0;
        for (QStringView piece : pieces(v, u" "))
            if (Graphemes::count(piece) >= 2 && allLetters(piece))
                ++words;
        if (!(number && words < 3))
            return false; // a phrase
        wordShape = false;
    }

    // Only values without any number get the name-shape tests.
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
        // Unquoted all-lowercase words such as "correcthorse" are taken for code; quoted, they may
        // be a real password.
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
        // Unquoted identifier shapes (letters and "_.-|[]?" only) count only when longer than 23
        // graphemes, unless the name is a password name.
        if (!quoted && !passwordName && looksLikeIdentifier(vc))
            return vc.size() > 23;
        return true;
    }
    // All digits: "api_key: 123456" is accepted, "password: 12345" is too short, and "pin: 123456"
    // lacks a qualifying name.
    return vc.size() > 5 && (passwordName || nameLower.contains(u"secret") || nameLower.contains(u"key"));
}

bool acceptsHeaderValue(QStringView s)
{
    const Graphemes g(s);
    // Headers need at least 6 graphemes and are read with the quoted rules.
    if (g.size() < 6 || isPlaceholderOrReference(s, true) || allMask(g) || isStandIn(s))
        return false;
    // A vendor's prefix alone, its key masked after it ("sk_live_••••"):
    // letters up to a closing "_" or "-".
    if ((s.endsWith(u'_') || s.endsWith(u'-')) && !hasNumber(g))
        return false;
    // A value with dotted-identifier shape is accepted only if it has a capital and more than 23
    // graphemes; anything else is accepted here.
    if (!found(valueConstants().dotted, s))
        return true;
    bool upper = false;
    for (qsizetype i = 0; i < g.size() && !upper; ++i)
        upper = g.isUpper(i);
    return upper && g.size() > 23;
}

bool acceptsFlagValue(QStringView s)
{
    const QStringView t = trimmed(s, u"\"'`;,");
    // No length floor beyond being non-empty; the unquoted reference rules apply, so a flag value
    // like "$TOKEN" or "(x)" is rejected.
    return !t.isEmpty() && !isPlaceholderOrReference(t, false) && !allMask(Graphemes(t)) && !isStandIn(t);
}

bool acceptsUriPassword(QStringView s)
{
    // Read with the quoted rules; the call pattern rejects code such as "os.getenv(\"DB_PASS\")"
    // standing in the password's place.
    if (isPlaceholderOrReference(s, true) || s.startsWith(u'{') || isStandIn(s) || found(valueConstants().call, s))
        return false;
    const QString lower = s.toString().toLower();
    // Exact matches only, ignoring case: "Admin" is rejected, but "admin1" is accepted.
    for (auto weak : weakUriPasswords)
        if (lower == view(weak))
            return false;
    return true;
}

} // namespace tolvan::SecretValidator
