// Look-alikes of secrets: stand-ins shown where a key would stand, and
// public values as random as a key (content ids, public recipients, SSH
// public key bodies, module hashes, commit hashes).
#include "secrets/SecretLookAlikes.h"

#include "foundation/Graphemes.h"
#include "secrets/CompiledPattern.h"
#include "secrets/SecretValidator.h"
#include "secrets/SecretValidatorText.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvan::SecretValidator {

using namespace text;

namespace {

bool isAsciiHexDigit(QStringView c)
{
    if (c.size() != 1)
        return false;
    const char16_t u = c[0].unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Prefixes of identifiers that are public although they look like keys:
// deployment, project and team ids of a hosting vendor; customer, price,
// product, event and account ids and publishable keys of a payment vendor; a
// database vendor's publishable key; an analytics vendor's project key.
// Folded when the table is built.
constexpr std::array<std::u16string_view, 14> publicIdSource{
    u"dpl", u"prj", u"team", u"cus", u"price", u"prod", u"evt", u"acct", u"pk", u"pk_live", u"pk_test",
    u"sb_publishable", u"phc", u"sha256",
};

// Words after which a hexadecimal string names a commit, a tree or a hash.
constexpr std::array<std::u16string_view, 10> hashWords{
    u"commit", u"tree", u"parent", u"object", u"revision", u"rev", u"merge", u"sha", u"sha1", u"hash",
};

// The Base64 openings of an SSH public key body: the length of the key type
// and its first letters ("ssh-rsa", "ssh-ed25519", "ecdsa-sha2-…",
// "sk-ssh-…", "sk-ecdsa-…").
constexpr std::array<std::u16string_view, 5> sshKeyBodies{
    u"AAAAB3NzaC1", u"AAAAC3NzaC1", u"AAAAE2VjZHNh", u"AAAAGnNrLXNzaC", u"AAAAInNrLWVjZHNh",
};

// Key types before the Base64 body of an SSH public key on its line.
constexpr std::array<std::u16string_view, 4> sshKeyTypes{u"ssh-rsa", u"ssh-ed25519", u"ssh-dss", u"ecdsa-sha2-"};

// Inside a value these mark a stand-in rather than a key.
constexpr std::array<std::u16string_view, 9> standInPieces{
    u"xxxx", u"replace-me", u"replace_me", u"replaceme", u"changeme", u"change-me", u"<your", u"your-", u"your_",
};


// Passwords out of a dictionary of the most used ones and the words of
// examples, perhaps with a few digits or a mark after them
// ("password123", "hunter2", "test_1234"): shown in documentation and
// tests, never a real credential worth hiding.
bool isDictionaryPassword(const QString& lower)
{
    constexpr qsizetype longest = 20;
    if (lower.size() > longest)
        return false;
    static const CompiledPattern dictionary(QStringLiteral(
        R"(^(?:password|passw0rd|p@ssw0rd|p@ssword|pass|passwd|secret|test|testing|admin|root|demo|example|sample|)"
        R"(guest|user|username|qwerty|letmein|welcome|hunter|changeme|dummy|default|monkey|dragon|iloveyou|abc|foo|)"
        R"(foobar|mypassword|mysecret)[_\-.!@#]?[0-9]{0,4}[!]?$)"),
        false);
    return dictionary.matchesIn(lower);
}

// Values that vendors print in their documentation, copied into many
// examples: a payment vendor's test key and the signature and payload of
// the web-token debugger's sample token.
// Pieces of the sample token: its subject "1234567890" with its name, the
// rest of its payload and its signature, since the screen may wrap it.
constexpr std::array<std::u16string_view, 5> documentedExamples{
    u"sk_test_4eC39HqLyjWDarjtT1zdp7dc", u"pk_test_TYooMQauvdEDq54NiTphI7jx",
    u"SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c", u"eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6Ikpv",
    u"IiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ",
};

// Compared as recognition may read them: any case, look-alike digits
// folded, the underscores and hyphens lost or not.
QString comparable(QStringView s)
{
    QString out = fold(s.toString().toLower());
    out.remove(u'_');
    out.remove(u'-');
    return out;
}

} // namespace

const QStringList& publicIdPrefixes()
{
    static const QStringList prefixes = [] {
        QStringList out;
        for (auto w : publicIdSource)
            out << fold(view(w).toString());
        return out;
    }();
    return prefixes;
}

bool isDocumentedExample(QStringView s)
{
    static const QStringList examples = [] {
        QStringList out;
        for (auto example : documentedExamples)
            out << comparable(view(example));
        return out;
    }();
    constexpr qsizetype shortest = 20; // below the shortest example as read
    if (s.size() < shortest)
        return false;
    const QString seen = comparable(s);
    for (const QString& example : examples)
        if (seen.contains(example))
            return true;
    return false;
}

bool isStandIn(QStringView s)
{
    if (isDocumentedExample(s))
        return true;
    // Four mask characters in a row: bullets, asterisks, middle dots.
    int masked = 0;
    for (QChar c : s) {
        masked = (c == u'*' || c == u'\u2022' || c == u'\u00B7' || c == u'\u25CF') ? masked + 1 : 0;
        if (masked >= 4)
            return true;
    }
    // Trailing marks recognition adds ("…EXAMPLE-") do not hide the word.
    while (!s.isEmpty() && !s.back().isLetterOrNumber())
        s.chop(1);
    const QString lower = s.toString().toLower();
    if (isDictionaryPassword(lower) || lower == u"username:password" || lower == u"user:password"
        || lower == u"user:pass")
        return true;
    for (auto piece : standInPieces)
        if (lower.contains(view(piece)))
            return true;
    if (lower.endsWith(u"example") || lower.endsWith(u"examplekey"))
        return true;
    // A row of bullets as recognition reads it: the last 12 characters
    // (past any vendor prefix) are one or two characters over and over, or
    // only the letters and marks a bullet is read as. A random key's last
    // twelve never are.
    if (s.size() >= 12) {
        const QStringView tail = s.last(12);
        QList<QChar> seen;
        bool bulletLike = true;
        for (QChar c : tail) {
            if (!seen.contains(c))
                seen << c;
            bulletLike = bulletLike && QStringView(u"ceos*+\u2022\u00B7").contains(c);
        }
        if (seen.size() <= 2 || bulletLike)
            return true;
    }
    return false;
}

// The hexadecimal share of a string; hashes that recognition misread a
// letter of ("t" for "f") stay near 1.
double hexShare(QStringView s)
{
    const Graphemes g(s);
    qsizetype hex = 0;
    for (qsizetype i = 0; i < g.size(); ++i)
        hex += isAsciiHexDigit(g.at(i)) ? 1 : 0;
    return g.size() ? double(hex) / double(g.size()) : 0.0;
}

// A content id of a distributed file system: version 0 ("Qm" and 44
// Base58 characters) or version 1 in lower-case Base32 ("baf…").
namespace {

bool isContentId(QStringView s)
{
    // A path inside the content ("bafy…/readme") does not make it secret.
    if (const qsizetype slash = s.indexOf(u'/'); slash > 0)
        s = s.first(slash);
    // Version 0 as read: recognition may turn a character or two into
    // ones outside Base58 or add one.
    if (s.size() >= 44 && s.size() <= 48 && s.startsWith(u"Qm"))
        return true;
    return s.size() >= 50 && s.startsWith(u"baf") && std::all_of(s.begin(), s.end(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= u'a' && u <= u'z') || (u >= u'2' && u <= u'7');
           });
}

// The public recipient of a file-encryption tool: "age1" and lower-case
// Bech32 (its secret counterpart has a rule of its own). Recognition reads
// a "0", "l", "5" or "2" of it as a capital now and then ("O", "I", "L",
// "S", "Z"): up to one such capital in ten units is still the recipient.
bool isPublicRecipient(QStringView s)
{
    constexpr qsizetype unitsPerMisread = 10;
    if (s.size() < 50 || !(s.startsWith(u"age1") || s.startsWith(u"agel")))
        return false;
    qsizetype capitals = 0;
    for (const QChar c : s) {
        if (QStringView(u"OILSZ").contains(c))
            ++capitals;
        else if (!c.isDigit() && !c.isLower())
            return false;
    }
    return capitals <= s.size() / unitsPerMisread;
}

// The line so far names an SSH key type or ends with a Go module hash's
// "h1:" (as read: "hl:", "h1 :").
bool followsPublicMarker(QStringView before)
{
    const QString lower = before.toString().toLower();
    for (auto type : sshKeyTypes)
        if (lower.contains(view(type)))
            return true;
    QString compact = fold(lower);
    compact.remove(u' ');
    return compact.endsWith(u"hl:");
}

} // namespace

bool isPublicLookAlike(QStringView s, QStringView before)
{
    if (isContentId(s) || isPublicRecipient(s) || followsPublicMarker(before))
        return true;
    for (auto opening : sshKeyBodies)
        if (s.startsWith(view(opening)))
            return true;
    return false;
}

bool endsWithHashWord(QStringView before)
{
    const QString b = trimmed(before, u" :=\t").toString().toLower();
    for (auto word : hashWords) {
        const QStringView w = view(word);
        if (b.endsWith(w) && (b.size() == w.size() || !b[b.size() - w.size() - 1].isLetter()))
            return true;
    }
    return false;
}

} // namespace tolvan::SecretValidator
