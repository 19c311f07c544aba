// The agent's ".status" reports, the reopening of a folder the reviewer sent
// back, and the reviewer's verdicts.
#include "inbox/BoardStore.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "foundation/Graphemes.h"
#include "foundation/JsonNode.h"
#include "foundation/LocalFile.h"
#include "foundation/StoreFile.h"
#include "inbox/InboxFiles.h"

#include <QDir>
#include <QFile>

namespace tolvan {

namespace {

// feedback.md of an accepted package, with room for the sections appended.
constexpr qint64 feedbackCap = 64 * 1024 * 1024;

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

namespace {

std::optional<BoardStore::Status> parseStatus(const InboxFiles::Regular& file)
{
    using Status = BoardStore::Status;
    const auto text = LocalFile::utf8(file.bytes);
    if (!text)
        return std::nullopt;
    // Every line break is a separator of its own: CR LF makes an empty line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text->size(); ++i)
        if (isLineBreak(text->at(i))) {
            lines.append(text->mid(start, i - start));
            start = i + 1;
        }
    lines.append(text->mid(start));

    QStringView first(lines.first());
    while (!first.isEmpty() && isHorizontalSpace(first.front()))
        first = first.sliced(1);
    while (!first.isEmpty() && isHorizontalSpace(first.back()))
        first.chop(1);
    const QString word = first.toString().toLower();
    std::optional<EditState> state;
    if (word == u"working")
        state = EditState::working;
    else if (word == u"done")
        state = EditState::done;
    else if (word == u"declined")
        state = EditState::declined;
    if (!state)
        return std::nullopt;

    lines.removeFirst();
    QString note = lines.join(u'\n').trimmed();
    Status status{*state, std::nullopt, file.modified};
    if (!note.isEmpty()) {
        const Graphemes characters(note);
        if (characters.size() > BoardStore::maxNoteLength)
            note.truncate(characters.offset(BoardStore::maxNoteLength));
        status.note = note;
    }
    return status;
}

// Only a regular file of that name counts: a link there could make the
// program read any file of the user's and send its text to the reviewer.
std::optional<InboxFiles::Regular> statusFile(const QString& folder)
{
    return InboxFiles::readRegularIn(folder, QStringLiteral(".status"), BoardStore::maxStatusBytes);
}

} // namespace

std::optional<BoardStore::Status> BoardStore::status(const QString& folder)
{
    const auto file = statusFile(folder);
    return file ? parseStatus(*file) : std::nullopt;
}

void BoardStore::readStatuses()
{
    bool changed = false;
    const qsizetype count = m_cards.size();
    for (qsizetype i = 0; i < count && i < m_cards.size(); ++i) {
        Card& card = m_cards[i];
        if (!card.folder || card.state == EditState::confirmed)
            continue;
        // Whole seconds on both sides: the file keeps statusAt to the
        // second, so a finer mtime would look newer after every restart and
        // undo a move by hand. A file that is not newer is not parsed, but
        // for one rewritten since this run applied it within that same
        // second ("working", then "done" at once): that one would be lost.
        const auto file = statusFile(*card.folder);
        if (!file)
            continue;
        const auto seen = m_statusSeen.constFind(card.id);
        const bool rewritten = card.statusAt && file->modified == *card.statusAt && seen != m_statusSeen.cend()
                               && file->modifiedNs > *seen;
        if (card.statusAt && file->modified <= *card.statusAt && !rewritten)
            continue;
        const std::optional<Status> found = parseStatus(*file);
        if (!found)
            continue;
        card.statusAt = found->at;
        m_statusSeen.insert(card.id, file->modifiedNs);
        if (found->state != card.state || found->note != card.note) {
            card.state = found->state;
            card.note = found->note;
            card.updatedAt = m_clock.now();
            changed = true;
            Log::write(Log::Level::info, Log::Category::output,
                       QStringLiteral("board: the agent set ") + toString(found->state));
        }
    }
    if (changed) {
        persist();
        emit cardsChanged();
    }
}

void BoardStore::reopen(const QString& folder, const QString& comment)
{
    const QString path = folder + QStringLiteral("/feedback.md");
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const QString cleaned = FeedbackInbox::sanitized(comment, QSet<QString>(names.begin(), names.end()));
    QStringList quoted = cleaned.split(u'\n');
    for (QString& line : quoted)
        line.prepend(QStringLiteral("> "));

    const auto file = InboxFiles::readRegularIn(folder, QStringLiteral("feedback.md"), feedbackCap);
    if (const auto text = file ? LocalFile::utf8(file->bytes) : std::nullopt) {
        const QString section = QStringLiteral("\n\n## Returned by the sender — ")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
            + QStringLiteral("\n\nThe earlier change was not what they asked for:\n\n") + quoted.join(u'\n')
            + QStringLiteral("\n");
        if (const std::error_code error = StoreFile::replace(path, (*text + section).toUtf8()))
            Log::write(Log::Level::error, Log::Category::output,
                       QStringLiteral("board: feedback.md not reopened: ") + Log::errorText(error));
    }
    QFile::remove(folder + QStringLiteral("/.read"));
    QFile::remove(folder + QStringLiteral("/.status"));
}

// ---- verdicts

std::optional<BoardStore::Verdict> BoardStore::Verdict::read(const JsonNode& json)
{
    if (json.type != JsonNode::Type::object)
        return std::nullopt;
    const JsonNode* refersTo = json.member(QLatin1StringView("refersTo"));
    const JsonNode* verdict = json.member(QLatin1StringView("verdict"));
    if (!refersTo || !verdict || refersTo->type != JsonNode::Type::string || verdict->type != JsonNode::Type::string)
        return std::nullopt;
    return Verdict{refersTo->string, verdict->string};
}

std::optional<BoardStore::Applied> BoardStore::apply(const Verdict& verdict, const std::optional<QString>& comment,
                                                     const QString& fingerprint)
{
    const std::optional<Card> found = card(verdict.refersTo);
    const auto state = fromString<EditState>(verdict.verdict);
    if (!found || found->fingerprint != fingerprint
        || (state != EditState::returned && state != EditState::confirmed)) {
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("board: a verdict was ignored: no such card from that sender"));
        return std::nullopt;
    }
    const bool returned = *state == EditState::returned;
    // statusAt is kept to the second only, so a report the agent writes in
    // the same second as the one before the send-back would look old and be
    // lost. With the old .status gone nothing can be applied twice, and the
    // next file counts whenever it is written. Should the file have stayed
    // (a folder that may not be written), statusAt stays too, lest the old
    // report undo the send-back.
    bool statusGone = false;
    if (returned && found->folder) {
        reopen(*found->folder, comment.value_or(QString()));
        statusGone = !LocalFile::exists(*found->folder + QStringLiteral("/.status"));
    }
    update(found->id, [&](Card& card) {
        card.state = *state;
        card.told = *state;
        card.returned = returned ? comment : std::nullopt;
        if (statusGone)
            card.statusAt.reset();
    });
    Log::write(Log::Level::info, Log::Category::output,
               returned ? QStringLiteral("board: the reviewer returned an edit")
                        : QStringLiteral("board: the reviewer accepted an edit"));
    return Applied{found->from, returned};
}

} // namespace tolvan
