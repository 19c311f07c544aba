// The test for a random-looking token that no rule names, and the lines
// (hashes, checksums, data URLs) where such tokens are not looked for.
#include "secrets/SecretValidator.h"

#include "secrets/CompiledPattern.h"
#include "secrets/SecretLookAlikes.h"
#include "secrets/SecretValidatorShapes.h"
#include "secrets/SecretValidatorText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvan::SecretValidator {

using namespace text;
using namespace shapes;

namespace {

using namespace std::string_view_literals;

// More object ids of the payment vendor: payment intents, subscriptions,
// invoices, charges.
constexpr std::array<std::u16string_view, 4> objectIdSource{u"pi", u"sub", u"in", u"ch"};

// Also the pins of a public key ("pin-sha256=") and the module hashes of a
// Go checksum file (" h1:").
// Also a domain's verification record ("google-site-verification=…").
// Also a value encrypted for the repository ("ENC[AES256_GCM,data:…,iv:…]"),
// whose pieces are as random as a key and safe to show.
constexpr std::array<std::u16string_view, 17> hashMarkers{
    u"integrity", u"sha512-", u"sha256-", u"sha384-", u"sha1-", u"base64", u"data:image", u"data:application",
    u"checksum", u"digest", u" d=\"", u"resolution:", u"pin-sha256", u" h1:", u"sha256:", u"-verification=",
    u"enc[aes256_gcm",
};

struct LooseConstants {
    QStringList objectIds;
    CompiledPattern contextWords{
        QStringLiteral(R"((?i:key|token|secret|pass(?:word|wd)?|pwd|auth(?:orization)?|bearer|credentials?)s?(?![a-z]))"),
        false};
    // The hash and blob markers in one case-insensitive search, for ASCII
    // lines, where it answers exactly what lower-casing and searching would.
    CompiledPattern asciiHashMarkers;

    LooseConstants()
    {
        for (auto w : objectIdSource)
            objectIds << fold(view(w).toString());
        QStringList markers;
        for (auto m : hashMarkers)
            markers << QRegularExpression::escape(view(m));
        asciiHashMarkers = CompiledPattern(markers.join(u'|'), true, false);
    }
};

const LooseConstants& looseConstants()
{
    static const LooseConstants c;
    return c;
}

// An action or a module pinned to a commit, its "@" perhaps read as a "0"
// ("actions/checkout0<sha>") and a mark read after it: a path of names,
// then a name and the commit's 40 hexadecimal digits (one of them maybe
// misread).
bool isPinnedToCommit(QStringView s)
{
    constexpr qsizetype commitLength = 40;
    const qsizetype slash = s.lastIndexOf(u'/');
    if (slash <= 0)
        return false;
    QStringView last = s.sliced(slash + 1);
    while (!last.isEmpty() && (last.back() == u'_' || last.back() == u'-'))
        last.chop(1);
    qsizetype name = 0;
    while (name < last.size() && (isAsciiLetter(last[name].unicode()) || isOneOf(last.sliced(name, 1), u"-_.")))
        ++name;
    if (name < 2 || name == last.size())
        return false;
    QStringView commit = last.sliced(name);
    if (commit.front() == u'@')
        commit = commit.sliced(1);
    // Without the "@" the "0" it was read as stays before the commit.
    const bool sized = commit.size() == commitLength || (commit.size() == commitLength + 1 && commit.front() == u'0');
    return sized && hexShare(commit) >= 0.9;
}

} // namespace

bool isHashOrBlobLine(QStringView line)
{
    // A hashed host of an SSH known_hosts file, "|1|salt=|hash=" (its bars
    // normalized to "l").
    static const CompiledPattern hashedHost(QStringLiteral(R"(^\s*[|l]1[|l][A-Za-z0-9+/]{20,}={0,2}[|l])"), false);
    const QStringView opening = line.trimmed();
    if (opening.size() > 3 && opening[1] == u'1' && found(hashedHost, line))
        return true;
    const bool ascii = std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && looseConstants().asciiHashMarkers.isValid())
        return looseConstants().asciiHashMarkers.matchesIn(line);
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
    const bool context = found(looseConstants().contextWords, lastCharacters(before, 40));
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
    if (isPinnedToCommit(s))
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
    const LooseConstants& c = looseConstants();
    for (const QString& w : publicIdPrefixes())
        if ((f.startsWith(w) && f.mid(w.size(), 1) == u"_") || ctx.endsWith(w))
            return false;
    for (const QString& p : c.objectIds)
        if (f.startsWith(p) && f.mid(p.size(), 1) == u"_")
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
    // Stand-ins and public look-alikes are the dearest tests: only a
    // candidate that passed the cheap ones gets them.
    const auto standsIn = [&] { return isStandIn(s) || isTypedFiller(s) || isPublicLookAlike(s, before); };
    if (allHex)
        return entropyOf(g) >= 3.0 && !standsIn();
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
    return entropyOf(g) >= threshold && !standsIn();
}

} // namespace tolvan::SecretValidator