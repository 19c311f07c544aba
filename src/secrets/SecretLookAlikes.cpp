// Look-alikes of secrets: stand-ins shown where a key would stand, and
// public values as random as a key (content ids, public recipients, SSH
// public key bodies, module hashes, commit hashes).
#include "secrets/SecretLookAlikes.h"

#include "foundation/Graphemes.h"
#include "secrets/CompiledPattern.h"
#include "secrets/SecretValidator.h"
#include "secrets/SecretValidatorShapes.h"
#include "secrets/SecretValidatorText.h"

#include <QByteArray>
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
// Also the Base64 of a certificate's or a public key's PEM text, as a
// cluster's configuration holds them ("-----BEGIN CERTIFICATE", "-----BEGIN
// PUBLIC KEY").
constexpr std::array<std::u16string_view, 7> sshKeyBodies{
    u"AAAAB3NzaC1", u"AAAAC3NzaC1", u"AAAAE2VjZHNh", u"AAAAGnNrLXNzaC", u"AAAAInNrLWVjZHNh",
    u"LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS", u"LS0tLS1CRUdJTiBQVUJMSUMgS0VZ",
};

// Key types before the Base64 body of an SSH public key on its line.
constexpr std::array<std::u16string_view, 4> sshKeyTypes{u"ssh-rsa", u"ssh-ed25519", u"ssh-dss", u"ecdsa-sha2-"};

// Inside a value these mark a stand-in rather than a key.
constexpr std::array<std::u16string_view, 20> standInPieces{
    u"xxxx", u"replace-me", u"replace_me", u"replaceme", u"changeme", u"change-me", u"<your", u"your-", u"your_",
    u"change-this", u"change_this", u"changethis", u"replace-with", u"replace_with", u"replacewith", u"not-a-real",
    u"not_a_real", u"fake-key", u"fake_key", u"placeholder",
};


// Values that vendors print in their documentation, copied into many
// examples: a payment vendor's test keys, a cloud vendor's sample access key
// pair, a code host's, a chat vendor's and a mail vendor's sample tokens, a
// storage emulator's key, and the signature and payload of the web-token
// debugger's sample tokens.
// Pieces of the sample token: its subject "1234567890" with its name, the
// rest of its payload and its signature, since the screen may wrap it.
// The cloud vendor's sample access key id is told by its ending
// ("…EXAMPLE") alone: near readings of its twenty units are too near a key.
constexpr std::array<std::u16string_view, 12> documentedExamples{
    u"sk_test_4eC39HqLyjWDarjtT1zdp7dc", u"sk_test_BQokikJOvBiI2HlWgH4olfQ2", u"pk_test_TYooMQauvdEDq54NiTphI7jx",
    u"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
    u"ghp_16C7e42F292c6912E7710c838347Ae178B4a", u"xoxb-17653672481-19874698323-pdFZKVeTuE8sk7oOcBrzbqgy",
    u"key-3ax6xnjp29jd6fds4gc373sgvjxteol0",
    // the storage emulator's account key, the same on every machine
    u"Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==",
    u"SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c", u"eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6Ikpv",
    u"IiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ",
    // the debugger's later sample, with "admin": true
    u"IiwibmFtZSI6IkpvaG4gRG9lIiwiYWRtaW4iOnRydWUsImlhdCI6MTUxNjIzOTAyMn0",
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

// An example as compared: its text, the errors a reading of it may hold
// (a letter misread, doubled or lost: one in eight), and pieces of it one
// of which any reading within those errors holds unchanged.
struct Example {
    QString text;
    qsizetype errors = 0;
    QStringList pieces;
};

Example exampleText(const QString& text)
{
    constexpr qsizetype unitsPerError = 8;
    Example e;
    e.text = text;
    e.errors = std::max<qsizetype>(2, e.text.size() / unitsPerError);
    // errors + 1 pieces: each error spoils at most one of them.
    const qsizetype count = e.errors + 1;
    for (qsizetype p = 0; p < count; ++p) {
        const qsizetype from = e.text.size() * p / count;
        const qsizetype to = e.text.size() * (p + 1) / count;
        e.pieces << e.text.mid(from, to - from);
    }
    return e;
}

Example exampleOf(std::u16string_view source)
{
    return exampleText(comparable(view(source)));
}

// The fewest edits (a unit changed, added or dropped) that turn some part
// of `text` into `pattern`.
qsizetype editsToAnyPart(const QString& pattern, const QString& text)
{
    QList<qsizetype> column(pattern.size() + 1);
    for (qsizetype i = 0; i <= pattern.size(); ++i)
        column[i] = i;
    qsizetype best = column.back();
    for (qsizetype j = 0; j < text.size(); ++j) {
        qsizetype diagonal = 0; // a part may start anywhere
        column[0] = 0;
        for (qsizetype i = 1; i <= pattern.size(); ++i) {
            const qsizetype above = column[i];
            column[i] = std::min({column[i] + 1, column[i - 1] + 1, diagonal + (pattern[i - 1] == text[j] ? 0 : 1)});
            diagonal = above;
        }
        best = std::min(best, column.back());
    }
    return best;
}

// Counting typed in place of a key ("1234567890abcdef", "abcd1234"): its
// letters and digits are nothing but ascending runs of four or more, "0"
// going on after "9" as on a keyboard's row, and one of them counts digits
// (an app password's letter groups may run "abcd efgh" and be real).
bool isCounting(QStringView s)
{
    constexpr qsizetype shortestRun = 4;
    constexpr qsizetype shortest = 8;
    QString core = lettersAndNumbers(s);
    if (core.size() < shortest || !std::any_of(core.begin(), core.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    // A digit read as a look-alike letter beside other digits counts as
    // the digit ("l234567890", "123456789O").
    for (qsizetype i = 0; i < core.size(); ++i) {
        const bool besideDigit = (i > 0 && core[i - 1].isDigit()) || (i + 1 < core.size() && core[i + 1].isDigit());
        if (besideDigit && QStringView(u"liI").contains(core[i]))
            core[i] = u'1';
        else if (besideDigit && QStringView(u"oO").contains(core[i]))
            core[i] = u'0';
    }
    qsizetype run = 1;
    for (qsizetype i = 1; i < core.size(); ++i) {
        const char16_t previous = core[i - 1].unicode();
        const char16_t c = core[i].unicode();
        if (c == previous + 1 || (c == u'0' && previous == u'9')) {
            ++run;
        } else {
            if (run < shortestRun)
                return false;
            run = 1;
        }
    }
    return run >= shortestRun;
}

// A short unit typed three times or more in place of a key
// ("a1b2c3a1b2c3a1b2c3"): a key's characters never repeat with a period.
bool isRepeatedUnit(QStringView s)
{
    constexpr qsizetype shortest = 12;
    constexpr qsizetype longestUnit = 8;
    const QString core = lettersAndNumbers(s);
    if (core.size() < shortest)
        return false;
    for (qsizetype unit = 1; unit <= longestUnit && unit * 3 <= core.size(); ++unit) {
        qsizetype i = unit;
        while (i < core.size() && core[i] == core[i - unit])
            ++i;
        if (i == core.size())
            return true;
    }
    return false;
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
    static const QList<Example> examples = [] {
        QList<Example> out;
        for (auto example : documentedExamples)
            out << exampleOf(example);
        return out;
    }();
    constexpr qsizetype shortest = 18; // below the shortest example as read
    if (s.size() < shortest)
        return false;
    const QString seen = comparable(s);
    for (const Example& example : examples) {
        if (seen.size() < example.text.size() - example.errors)
            continue;
        if (seen.contains(example.text))
            return true;
        // Only a reading that holds one piece unchanged can be near enough.
        const bool near = std::any_of(example.pieces.begin(), example.pieces.end(),
                                      [&seen](const QString& piece) { return seen.contains(piece); });
        if (near && editsToAnyPart(example.text, seen) <= example.errors)
            return true;
    }
    // A part of an example the screen wrapped off the rest of it: long
    // enough to be no key's chance likeness, and near a part of it.
    constexpr qsizetype shortestPart = 20;
    if (seen.size() < shortestPart)
        return false;
    const Example part = exampleText(seen);
    for (const Example& example : examples) {
        if (example.text.size() < part.text.size() - part.errors)
            continue;
        const bool near = std::any_of(part.pieces.begin(), part.pieces.end(),
                                      [&example](const QString& piece) { return example.text.contains(piece); });
        if (near && editsToAnyPart(part.text, example.text) <= part.errors)
            return true;
    }
    return false;
}

namespace {

bool isStandInText(QStringView s);

// A stand-in in Base64, as a cluster's secret manifest holds its values
// ("cGFzc3dvcmQxMjM=" for "password123"): text of printable characters
// that is itself a stand-in.
bool encodesStandIn(QStringView s)
{
    constexpr qsizetype shortest = 8;
    constexpr qsizetype longest = 64;
    if (s.size() < shortest || s.size() > longest)
        return false;
    QByteArray bytes;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!(isAsciiLetter(u) || isAsciiDigit(u) || u == u'+' || u == u'/' || u == u'='))
            return false;
        bytes.append(char(u));
    }
    const auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.size() < 4)
        return false;
    for (const char b : decoded.decoded)
        if (b < 0x20 || b > 0x7E)
            return false;
    return isStandInText(QString::fromLatin1(decoded.decoded));
}

} // namespace

bool isStandIn(QStringView s)
{
    return isStandInText(s) || encodesStandIn(s);
}

bool isTypedFiller(QStringView s)
{
    return isCounting(s) || isRepeatedUnit(s);
}

namespace {

bool isStandInText(QStringView s)
{
    if (isDocumentedExample(s))
        return true;
    // A value encrypted for the repository ("ENC[AES256_GCM,data:…]") is
    // safe to show: only its key opens it.
    if (s.startsWith(u"ENC[", Qt::CaseInsensitive))
        return true;
    // Four mask characters in a row: bullets, asterisks, middle dots, some
    // perhaps read as "x" ("*x**x***"), at least half of them the marks; or
    // eight of what recognition reads bullets as ("seseeeee"), which no
    // random key's eight in a row are.
    int masked = 0;
    int marks = 0;
    int bulletLike = 0;
    for (QChar c : s) {
        const bool mark = c == u'*' || c == u'\u2022' || c == u'\u00B7' || c == u'\u25CF';
        const bool maskLike = mark || c == u'x' || c == u'X';
        masked = maskLike ? masked + 1 : 0;
        marks = maskLike ? marks + (mark ? 1 : 0) : 0;
        bulletLike = QStringView(u"ceos*+\u2022\u00B7\u25CF").contains(c) ? bulletLike + 1 : 0;
        if ((masked >= 4 && 2 * marks >= masked) || bulletLike >= 8)
            return true;
    }
    // Trailing marks recognition adds ("…EXAMPLE-") do not hide the word.
    while (!s.isEmpty() && !s.back().isLetterOrNumber())
        s.chop(1);
    const QString lower = s.toString().toLower();
    // A user and a password both named rather than given
    // ("username:password", "user:passwd"). A weak or guessable pair
    // ("admin:admin", "user:passw0rd") may be a real login: it is shown
    // only where its words are the placeholders themselves.
    if (const qsizetype colon = lower.indexOf(u':'); colon > 0 && lower.count(u':') == 1
        && shapes::isPlaceholderWord(lower.first(colon)) && shapes::isPlaceholderWord(lower.sliced(colon + 1)))
        return true;
    for (auto piece : standInPieces)
        if (lower.contains(view(piece)))
            return true;
    // The ending read with look-alikes ("EXAMP1E", "EXAMPIE") folds back.
    const QString folded = fold(lower);
    if (folded.endsWith(u"example") || folded.endsWith(u"examplekey"))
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

} // namespace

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

// A publishable key of the payment vendor, public by design, as
// recognition reads its prefix: underscores lost, an "l" or "i" doubled or
// read as a capital ("pk_lLive_", "pk_Iive_", "pklive").
bool isPublishableKey(QStringView s)
{
    constexpr qsizetype prefixRead = 12;
    QString prefix = fold(s.first(std::min(s.size(), prefixRead)).toString().toLower());
    prefix.remove(u'_');
    prefix.remove(u'-');
    static const CompiledPattern publishable(QStringLiteral(R"(^pk(?:l{2,3}ve|test))"), false);
    return publishable.matchesIn(prefix);
}

// A peer id of a peer-to-peer network: the hash of a node's public key
// ("12D3KooW…", "Qm…" for older nodes), shown to connect to it.
bool isPeerId(QStringView s)
{
    constexpr qsizetype shortest = 50;
    return s.size() >= shortest && s.startsWith(u"12D3KooW");
}

// The line so far ends with the name of a public key ("PublicKey =",
// "VAPID_PUBLIC_KEY=", "\"publishableKey\": \"", "RECAPTCHA_SITE_KEY=").
bool followsPublicKeyName(QStringView before)
{
    const QStringView name = trimmed(before, u" \t:=\"'`");
    constexpr qsizetype longestName = 48;
    return shapes::namesPublicKey(name.last(std::min(name.size(), longestName)).toString().toLower());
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
    if (isContentId(s) || isPeerId(s) || isPublicRecipient(s) || isPublishableKey(s) || followsPublicMarker(before)
        || followsPublicKeyName(before))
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
