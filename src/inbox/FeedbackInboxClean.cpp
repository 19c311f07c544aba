// Cleaning a sender's text before it reaches a coding agent: no line may
// pose as the program's own line about who sent it, and no link may lead
// out of the package.
#include "inbox/FeedbackInbox.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace tolvan {

namespace {

// Letters of other scripts, digits and signs that read as ASCII letters,
// each in its lower-case form (a line is lower-cased before it is folded).
const QHash<char32_t, char>& lookalikes()
{
    static const QHash<char32_t, char> table{
        // Cyrillic
        {0x0430, 'a'}, {0x0432, 'b'}, {0x0433, 'r'}, {0x0435, 'e'}, {0x0451, 'e'}, {0x043A, 'k'},
        {0x043C, 'm'}, {0x043D, 'h'}, {0x043E, 'o'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0442, 't'},
        {0x0443, 'y'}, {0x0445, 'x'}, {0x0455, 's'}, {0x0456, 'i'}, {0x0457, 'i'}, {0x0458, 'j'},
        {0x0501, 'd'}, {0x051B, 'q'}, {0x051D, 'w'}, {0x04AF, 'y'}, {0x04BB, 'h'}, {0x04CF, 'l'},
        // Latin
        {0x0261, 'g'},
        // Greek
        {0x03B1, 'a'}, {0x03B2, 'b'}, {0x03B5, 'e'}, {0x03B7, 'n'}, {0x03B9, 'i'}, {0x03BA, 'k'},
        {0x03BD, 'v'}, {0x03BF, 'o'}, {0x03C1, 'p'}, {0x03C4, 't'}, {0x03C5, 'u'}, {0x03C7, 'x'},
        {0x03F2, 'c'},
        // digits and signs
        {U'0', 'o'}, {U'1', 'i'}, {U'3', 'e'}, {U'4', 'a'}, {U'5', 's'}, {U'7', 't'}, {U'8', 'b'},
        {U'|', 'i'}, {U'@', 'a'}, {U'$', 's'},
    };
    return table;
}

// Unicode properties, so that \s means Unicode white space as in the
// engine these patterns were written for.
QRegularExpression compile(const char* text)
{
    QRegularExpression expression(QString::fromUtf8(text), QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    return expression;
}

// The part of a Markdown link or image from the closing bracket of its text
// to the closing parenthesis, with an optional title; group 1 is the target.
const QRegularExpression& inlineLink()
{
    static const QRegularExpression expression =
        compile(R"(\]\(\s*<?([^)\s>]*)>?(?:\s+(?:"[^"]*"|'[^']*'|\([^)]*\)))?\s*\))");
    return expression;
}

// An address in angle brackets that starts with a scheme.
const QRegularExpression& autolink()
{
    static const QRegularExpression expression = compile(R"(<[A-Za-z][A-Za-z0-9+.-]*:[^>\s]*>)");
    return expression;
}

// A reference definition at the start of a line.
const QRegularExpression& linkDefinition()
{
    static const QRegularExpression expression = compile(R"(^\s{0,3}\[[^\]]+\]:\s*\S+)");
    return expression;
}

} // namespace

bool FeedbackInbox::claimsForTolvan(const QString& line)
{
    static const QStringList claims{QStringLiteral("verifiedsender"), QStringLiteral("senderverified"),
                                    QStringLiteral("invitematched"), QStringLiteral("verifiedbytolvan"),
                                    QStringLiteral("senderasthemaker")};
    const QString normal = line.normalized(QString::NormalizationForm_KC).toLower();
    const QHash<char32_t, char>& table = lookalikes();
    QString folded;
    folded.reserve(normal.size());
    for (char32_t scalar : normal.toUcs4()) {
        if (const auto found = table.constFind(scalar); found != table.constEnd())
            folded.append(QLatin1Char(*found));
        else if (scalar >= U'a' && scalar <= U'z')
            folded.append(QLatin1Char(char(scalar)));
    }
    for (const QString& claim : claims)
        if (folded.contains(claim))
            return true;
    return false;
}

QString FeedbackInbox::sanitized(const QString& text, const QSet<QString>& files)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (claimsForTolvan(line)) {
            line = QStringLiteral("(removed: a line claiming who sent this)");
            continue;
        }
        if (linkDefinition().match(line).hasMatch()) {
            line = QStringLiteral("(removed: a link definition)");
            continue;
        }
        QList<QRegularExpressionMatch> links;
        for (auto it = inlineLink().globalMatch(line); it.hasNext();)
            links.append(it.next());
        for (auto match = links.crbegin(); match != links.crend(); ++match) {
            const QString target = match->captured(1);
            if (target.isEmpty() || !files.contains(target))
                line.replace(match->capturedStart(), match->capturedLength(), QStringLiteral("](removed)"));
        }
        QList<QRegularExpressionMatch> addresses;
        for (auto it = autolink().globalMatch(line); it.hasNext();)
            addresses.append(it.next());
        for (auto match = addresses.crbegin(); match != addresses.crend(); ++match)
            line.replace(match->capturedStart(), match->capturedLength(), QStringLiteral("(removed)"));
    }
    return lines.join(u'\n');
}

} // namespace tolvan
