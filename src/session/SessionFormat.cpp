#include "session/SessionFormat.h"

#include "session/FigmaLink.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <limits>

namespace tolvan::SessionFormat {
namespace {

// Every literal of the layout is UTF-8 source text.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString number(qint64 value)
{
    return QString::number(value);
}

// "s" after a word unless the count is exactly one (zero takes it too).
QString counted(qint64 count, const char* word)
{
    return number(count) + u' ' + QLatin1String(word) + (count == 1 ? QString() : QStringLiteral("s"));
}

QString plural(const char* word, qint64 count)
{
    return QLatin1String(word) + (count == 1 ? QString() : QStringLiteral("s"));
}

// 1234567 → "1 234 567".
QString grouped(qint64 value)
{
    // The magnitude in unsigned arithmetic: negating the lowest value overflows.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    const QString digits = QString::number(magnitude);
    QString result;
    result.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0)
        result += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += u' ';
        result += digits[i];
    }
    return result;
}

// [2,3,4,5] → "2–5"; anything that is not such a run (one number included)
// → "3, 2".
QString span(const QList<qint64>& numbers)
{
    if (numbers.isEmpty())
        return {};
    bool run = numbers.size() >= 2;
    for (qsizetype i = 1; run && i < numbers.size(); ++i)
        run = numbers[i - 1] != std::numeric_limits<qint64>::max() && numbers[i] == numbers[i - 1] + 1;
    if (run)
        return number(numbers.first()) + u'\u2013' + number(numbers.last());
    QString joined;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            joined += QLatin1String(", ");
        joined += number(numbers[i]);
    }
    return joined;
}

// 2.0 → "2", 1.5 → "1.5", 1.25 → "1.2": C's printf, which rounds the exact
// binary value (Qt's own formatting would give 1.3).
QString scale(double value)
{
    char buffer[400]; // room for the digits of the largest double
    const bool whole = std::isfinite(value) && value == std::trunc(value);
    std::snprintf(buffer, sizeof buffer, whole ? "%.0f" : "%.1f", value);
    return QString::fromLatin1(buffer);
}

QString linked(const SessionEntry& entry)
{
    return QLatin1String("![") + QString::asprintf("%02lld", static_cast<long long>(entry.index)) + QLatin1String("](")
           + entry.file + QLatin1String(")\n\n");
}

QString withoutBackticks(QString line)
{
    return line.replace(u'`', u'\'');
}

QString clockTime(const QDateTime& time)
{
    return QLocale::c().toString(time.toLocalTime(), u"HH:mm");
}

void appendHidden(QString& out, const SessionEntry& entry)
{
    if (const std::optional<QString> line = hiddenLine(entry))
        out += u'\n' + *line + u'\n';
}

QString overviewText(const SessionEntry& entry, const QList<SessionEntry>& among)
{
    const QList<qint64> covers = entry.covers.value_or(QList<qint64>());
    QList<qint64> frames;
    frames.reserve(covers.size());
    for (qsizetype i = 0; i < covers.size(); ++i) {
        std::optional<qint64> frame;
        for (const SessionEntry& other : among) {
            if (other.index == covers[i]) {
                frame = other.area;
                break;
            }
        }
        frames.append(frame.value_or(i + 1));
    }
    const bool pageLike = entry.page || entry.alongPage;
    const char* frameWord = entry.page ? "part" : "area";

    QString out = QLatin1String("\n## Image ") + number(entry.index) + text(" — overview of ")
                  + (pageLike ? QLatin1String("the page") : QLatin1String("this shot"));
    if (entry.overviewPart)
        out += QLatin1String(", part ") + number(*entry.overviewPart) + QLatin1String(" of ")
               + number(entry.parts.value_or(*entry.overviewPart));
    if (!covers.isEmpty())
        out += QLatin1String(", ") + plural(frameWord, covers.size()) + u' ' + span(frames);
    out += QLatin1String("\n\n");
    out += linked(entry);
    out += u'`' + contextLine(entry) + QLatin1String("`\n\n");

    if (entry.alongPage) {
        out += entry.overviewPart ? QLatin1String("Part ") + number(*entry.overviewPart)
                                        + QLatin1String(" of the page, top to bottom, scaled down")
                                  : QStringLiteral("The page, scaled down");
        out += QLatin1String("; the user scrolled it and stopped to mark each area, so each area below is what "
                             "they saw there. A grey strip stands for a stretch the capture did not reach.");
    } else {
        out += entry.page ? QLatin1String("The whole page, scaled down.")
                          : QLatin1String("The whole screen, scaled down.");
    }
    if (covers.isEmpty())
        out += QLatin1String(" No area was marked in this part.\n");
    else if (covers.size() == 1)
        out += QLatin1String(" Frame ") + span(frames) + QLatin1String(" marks the ") + QLatin1String(frameWord)
               + QLatin1String(" shown next as image ") + span(covers) + QLatin1String(".\n");
    else
        out += QLatin1String(" Frames ") + span(frames) + QLatin1String(" mark the ") + QLatin1String(frameWord)
               + QLatin1String("s shown next as images ") + span(covers) + QLatin1String(".\n");
    appendHidden(out, entry);
    return out;
}

QString imageText(const SessionEntry& entry)
{
    QString out = QLatin1String("\n## Image ") + number(entry.index);
    if (entry.page && entry.area) {
        out += text(" — page, part ") + number(*entry.area);
        if (entry.parts)
            out += QLatin1String(" of ") + number(*entry.parts);
    } else if (entry.area) {
        out += text(" — area ") + number(*entry.area);
    }
    out += QLatin1String("\n\n");
    out += linked(entry);
    out += u'`' + contextLine(entry) + QLatin1String("`\n");

    if (const std::optional<QString> link = FigmaLink::normalized(entry.figma))
        out += QLatin1String("\nFigma ")
               + (link->contains(QLatin1String("?node-id=")) ? QLatin1String("layer") : QLatin1String("file"))
               + QLatin1String(": ") + *link + u'\n';

    if (entry.markShapes && !entry.markShapes->isEmpty()) {
        out += QLatin1String("\nMarks on the image: ");
        for (qsizetype i = 0; i < entry.markShapes->size(); ++i) {
            if (i > 0)
                out += QLatin1String(", ");
            out += markDescription(entry.markShapes->at(i));
        }
        out += QLatin1String(".\n");
    } else if (entry.marks && !entry.marks->isEmpty()) {
        out += QLatin1String("\nMarks on the image: ");
        for (qsizetype i = 0; i < entry.marks->size(); ++i) {
            if (i > 0)
                out += QLatin1String(", ");
            out += number(entry.marks->at(i));
        }
        out += QLatin1String(".\n");
    }
    if (entry.covered && *entry.covered >= 1)
        out += QLatin1String("\nHidden by the user: ") + counted(*entry.covered, "area") + QLatin1String(".\n");
    appendHidden(out, entry);
    return out;
}

QString noteSection(const TextNote& note)
{
    QString context;
    if (note.app)
        context = withoutBackticks(*note.app) + text(" · ");
    context += clockTime(note.createdAt);
    return QLatin1String("\n## Note ") + number(note.number) + text(" — no screenshot\n\n`") + context
           + QLatin1String("`\n\n") + note.text + u'\n';
}

// The sections after the counts line: notes that belong before any image,
// then each image with its note, its read text and the notes written after
// it.
void appendBody(QString& out, const Session& session)
{
    const QList<TextNote> notes = session.notes.value_or(QList<TextNote>());
    QSet<qint64> indices;
    indices.reserve(session.entries.size());
    for (const SessionEntry& entry : session.entries)
        indices.insert(entry.index);
    QHash<qint64, QList<qsizetype>> notesAfter;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const qint64 after = notes[i].afterImage;
        if (after == 0 || !indices.contains(after))
            out += noteSection(notes[i]);
        else
            notesAfter[after].append(i);
    }
    const auto appendNotesAfter = [&](qint64 index) {
        const auto found = notesAfter.constFind(index);
        if (found == notesAfter.cend())
            return;
        for (const qsizetype i : *found)
            out += noteSection(notes[i]);
    };

    for (const SessionEntry& entry : session.entries) {
        out += serviceText(entry, session.entries);
        if (entry.isOverview()) {
            appendNotesAfter(entry.index);
            continue;
        }
        const QString note = entry.note.value_or(QString()).trimmed();
        if (!note.isEmpty()) {
            if (entry.page && entry.parts.value_or(0) >= 2)
                out += QLatin1String("\nNote about the whole page:\n");
            out += u'\n' + note + u'\n';
        }
        if (entry.text && !entry.text->isEmpty())
            out += u'\n' + textBlock(*entry.text) + u'\n';
        appendNotesAfter(entry.index);
    }
}

qsizetype expectedSize(const Session& session)
{
    qsizetype size = 256;
    for (const SessionEntry& entry : session.entries)
        size += 512 + entry.text.value_or(QString()).size() + entry.note.value_or(QString()).size();
    for (const TextNote& note : session.notes.value_or(QList<TextNote>()))
        size += 64 + note.text.size();
    return size;
}

// The image tokens of every entry, overview images included. A hostile
// file's huge counts stop at the 64-bit limit instead of overflowing.
qint64 tokenTotal(const Session& session)
{
    qint64 total = 0;
    for (const SessionEntry& entry : session.entries)
        if (__builtin_add_overflow(total, entry.tokens, &total))
            total = entry.tokens < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return total;
}

qsizetype noteCount(const Session& session)
{
    return session.notes ? session.notes->size() : 0;
}

} // namespace

QString headerDate(const QDateTime& time)
{
    return QLocale::c().toString(time.toLocalTime(), u"yyyy-MM-dd HH:mm");
}

QString render(const Session& session)
{
    QString out;
    out.reserve(expectedSize(session));
    out += text("# Screenshots · ") + headerDate(session.createdAt);
    if (session.project)
        out += text(" · ") + *session.project;
    out += QLatin1String("\n\n");
    out += counted(session.entries.size(), "image");
    if (const qsizetype notes = noteCount(session); notes > 0)
        out += text(" · ") + counted(notes, "note") + QLatin1String(" without a screenshot");
    out += text(" · ") + grouped(tokenTotal(session)) + QLatin1String(" visual tokens total.\n");
    appendBody(out, session);
    return out;
}

QString renderFeedback(const Session& session, const QString& from, const std::optional<QString>& label,
                       const std::optional<QString>& comment)
{
    QString out;
    out.reserve(expectedSize(session));
    out += QLatin1String("# Feedback from ") + from;
    if (label && !label->isEmpty())
        out += text(" · ") + *label;
    out += text(" · ") + headerDate(session.createdAt) + QLatin1String("\n\n");
    out += counted(session.entries.size(), "image");
    if (const qsizetype notes = noteCount(session); notes > 0)
        out += text(" · ") + counted(notes, "note") + QLatin1String(" without a screenshot");
    out += QLatin1String(".\n");
    const QString general = comment.value_or(QString()).trimmed();
    if (!general.isEmpty())
        out += QLatin1String("\nGeneral comment:\n\n") + general + u'\n';
    appendBody(out, session);
    return out;
}

QString serviceText(const SessionEntry& entry, const QList<SessionEntry>& among)
{
    return entry.isOverview() ? overviewText(entry, among) : imageText(entry);
}

qint64 seriesPrice(const Session& session, const TextTokens::Rates& rates, qint64 instructions)
{
    qint64 price = tokenTotal(session);
    for (const qint64 part : {qint64(TextTokens::estimate(render(session), rates)), instructions})
        if (__builtin_add_overflow(price, part, &price))
            price = part < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return price;
}

QString textBlock(const QString& readText)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : readText) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(std::max<qsizetype>(3, longest + 1), u'`');
    return text("Text read from the image (OCR — it can contain mistakes; the image is the truth):\n\n") + fence
           + QLatin1String("text\n") + readText + u'\n' + fence;
}

QString contextLine(const SessionEntry& entry)
{
    QString line;
    if (entry.app)
        line += *entry.app + text(" · ");
    if (entry.windowTitle)
        line += *entry.windowTitle + text(" · ");
    line += number(entry.pixelWidth) + u'\u00D7' + number(entry.pixelHeight) + QLatin1String(" @")
            + scale(entry.sourceScale) + u'x';
    return withoutBackticks(std::move(line));
}

std::optional<QString> hiddenLine(const SessionEntry& entry)
{
    if (!entry.hidden || entry.hidden->isEmpty())
        return std::nullopt;
    QStringList labels;
    for (const QString& label : *entry.hidden)
        if (!labels.contains(label))
            labels.append(label);
    return QLatin1String("Hidden on the image: ") + counted(entry.hidden->size(), "area")
           + QLatin1String(" that looked like secrets (") + labels.join(QLatin1String(", "))
           + QLatin1String("). Their text is not available.");
}

QString markDescription(const MarkShape& shape)
{
    const bool sized = shape.width && shape.height;
    const QString size = sized ? number(*shape.width) + u'\u00D7' + number(*shape.height) : QString();
    QString out = number(shape.number) + QLatin1String(" (");
    if (shape.kind == u"line")
        out += sized ? QLatin1String("hand-drawn line within ") + size : QStringLiteral("line");
    else
        out += sized ? shape.kind + u' ' + size : shape.kind;
    out += QLatin1String(" at ") + number(shape.x) + u',' + number(shape.y);
    if (shape.badgeX && shape.badgeY)
        out += QLatin1String(", arrow from ") + number(*shape.badgeX) + u',' + number(*shape.badgeY);
    if (shape.element) {
        const ElementInfo& element = *shape.element;
        out += QLatin1String(", ") + element.role;
        if (!element.name.isEmpty())
            out += QLatin1String(" \"") + element.name + u'"';
        if (!element.id.isEmpty())
            out += QLatin1String(", id=") + element.id;
        if (!element.classes.isEmpty())
            out += QLatin1String(", class=\"") + element.classes + u'"';
    }
    return out + u')';
}

} // namespace tolvan::SessionFormat
