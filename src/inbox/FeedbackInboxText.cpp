// The texts of a received package: its general comment, its card title and
// who sent it.
#include "inbox/FeedbackInbox.h"

#include "exchange/InviteStore.h"
#include "foundation/Graphemes.h"
#include "foundation/LocalFile.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace tolvan {

namespace {
// feedback.md is the package's own text, at most what a package may carry.
constexpr qint64 feedbackCap = 26'214'400;
} // namespace

// Reads feedback.md up to feedbackCap bytes and returns the text after the "General comment:"
// heading, up to the first "\n## Image" or the end, trimmed. For example, "General comment:\n\n
// Fix the logo \n## Image 1" gives "Fix the logo". An unreadable or undecodable file, a missing
// heading or a blank comment gives nullopt.
std::optional<QString> FeedbackInbox::message(const QString& folder)
{
    const auto bytes = LocalFile::read(folder + QStringLiteral("/feedback.md"), feedbackCap);
    const auto text = bytes ? LocalFile::utf8(*bytes) : std::nullopt;
    if (!text)
        return std::nullopt;
    static const QString opening = QStringLiteral("General comment:\n\n");
    const qsizetype start = text->indexOf(opening);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + opening.size();
    const qsizetype end = text->indexOf(QStringLiteral("\n## Image"), from);
    const QString comment = text->mid(from, end < 0 ? -1 : end - from).trimmed();
    if (comment.isEmpty())
        return std::nullopt;
    return comment;
}

// The first entry note that isn't blank wins, else the comment, and only its first line is kept. A
// note like " \nfoo" is chosen yet leaves an empty first line, so the title falls to the
// screenshot count, not to the comment.
QString FeedbackInbox::title(const QList<SessionEntry>& entries, const std::optional<QString>& comment)
{
    std::optional<QString> candidate;
    for (const SessionEntry& entry : entries)
        if (entry.note && !entry.note->trimmed().isEmpty()) {
            candidate = entry.note;
            break;
        }
    if (!candidate)
        candidate = comment;
    if (candidate) {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
        QString first = candidate->section(lineBreak, 0, 0);
        // White space, not line breaks: there are none left in the first piece.
        qsizetype begin = 0;
        qsizetype end = first.size();
        while (begin < end && first.at(begin).isSpace())
            ++begin;
        while (end > begin && first.at(end - 1).isSpace())
            --end;
        first = first.mid(begin, end - begin);
        if (!first.isEmpty()) {
            const Graphemes characters(first);
            // Up to 120 graphemes pass whole; a longer line is cut where characters.offset(119)
            // points and ends in an ellipsis.
            if (characters.size() <= 120)
                return first;
            return first.left(characters.offset(119)) + QChar(0x2026);
        }
    }
    qint64 screenshots = 0;
    for (const SessionEntry& entry : entries)
        if (entry.kind != u"overview")
            ++screenshots;
    return QCoreApplication::translate("FeedbackInbox", "%n screenshots", nullptr, int(screenshots));
}

FeedbackInbox::Person FeedbackInbox::person(const Item& item, const InviteStore& invites)
{
    // Alias and role come only from an invite that the store returns for a verified package. An
    // empty alias falls back to the sender's own name, and every other package shows that name
    // with no role.
    if (item.verified && item.manifest.invite) {
        if (const auto invite = invites.invite(*item.manifest.invite)) {
            Person person;
            person.name = invite->alias && !invite->alias->isEmpty() ? *invite->alias : item.manifest.from.name;
            if (invite->role)
                person.role = fromString<ReviewerRole>(*invite->role);
            return person;
        }
    }
    return Person{item.manifest.from.name, std::nullopt};
}

} // namespace tolvan
