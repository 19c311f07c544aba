/*
 * Computes the counts and texts that the menu's session, draft, capture and recipient sections
 * show, from the values passed in. The only state is the bundled instructions text, which
 * instructionsTokens caches. shots is the filter that notes, lastShots and countsLine build on,
 * and sameProject is the comparison moveTargets filters with. Some of these texts use the menu
 * model's translation context, so they keep its wording.
 */
#include "menu/SectionFacts.h"

#include "core/HotKeyChoice.h"
#include "exchange/Identity.h"
#include "foundation/Encodings.h"
#include "session/SessionFormat.h"
#include "session/SkillWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tolvan::SectionFacts {

namespace {

// Translates under this namespace's context. Callers pass strings marked with QT_TRANSLATE_NOOP so
// the translation extractor still finds them.
QString text(const char* source)
{
    return QCoreApplication::translate("tolvan::SectionFacts", source);
}

} // namespace

QList<SessionEntry> shots(const Session& session)
{
    QList<SessionEntry> out;
    for (const SessionEntry& entry : session.entries)
        if (!entry.isOverview())
            out.append(entry);
    return out;
}

qint64 notes(const Session& session)
{
    // Text notes count first, and a session with no notes list adds zero. Overview entries are
    // skipped below even when they carry a note.
    qint64 count = session.notes ? session.notes->size() : 0;
    for (const SessionEntry& entry : session.entries)
        if (!entry.isOverview() && entry.note && !entry.note->isEmpty())
            ++count;
    return count;
}

QList<SessionEntry> lastShots(const Session& session, qsizetype count)
{
    const QList<SessionEntry> all = shots(session);
    // The slice starts at max(0, size − count). With 5 shots and count 3 it starts at 2 and
    // returns shots 2, 3 and 4. With 2 shots the start clamps to 0 and both are returned.
    return all.mid(std::max<qsizetype>(0, all.size() - count));
}

QString imagePath(const QString& sessionDir, const SessionEntry& entry)
{
    const QString& name = entry.file;
    // Rejects an empty name, the two dot names, either platform's separator and an embedded NUL,
    // so the joined path stays a direct child of sessionDir.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
        || name.contains(u'\\') || name.contains(QChar(0)))
        return {};
    const QString path = QDir(sessionDir).filePath(name);
    // A link is refused even inside the folder, because its target can lie anywhere. A name whose
    // file does not exist still returns its path.
    return QFileInfo(path).isSymLink() ? QString() : path;
}

bool sameProject(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // One present and one absent are different projects, while both absent count as the same.
    if (!a || !b)
        return !a && !b;
    // cleanPath drops trailing separators and dot segments, so "/a/b/" and "/a/./b" match.
    // Symbolic links are not resolved.
    return QDir::cleanPath(*a) == QDir::cleanPath(*b);
}

QStringList moveTargets(const QStringList& recents, const std::optional<QString>& sessionProject)
{
    QStringList out;
    // Each folder is wrapped in an optional that is present. With no session project, every recent
    // folder therefore becomes a target.
    for (const QString& folder : recents)
        if (!sameProject(folder, sessionProject))
            out.append(folder);
    return out;
}

QString folderName(const QString& path)
{
    // cleanPath first drops a trailing slash, so "/home/a/proj/" gives "proj". For "/" the file
    // name is empty, so the path itself is returned.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? path : name;
}

QString shotsAndNotes(qint64 shotCount, qint64 noteCount)
{
    // The menu's own words for these counts, shared with the earlier-shots row.
    return QCoreApplication::translate("tolvan::MenuModel", "%n screenshots", nullptr, int(shotCount))
        + QStringLiteral(" · ") + QCoreApplication::translate("tolvan::MenuModel", "%n notes", nullptr, int(noteCount));
}

QString readCommand(const QString& agentRaw)
{
    // An agent name that does not parse falls back to claudeCode's command.
    return tolvan::readCommand(fromString<Agent>(agentRaw).value_or(Agent::claudeCode));
}

qint64 instructionsTokens(const TextTokens::Rates& rates)
{
    // The template ships inside the program and never changes while it runs.
    static const QString instructions = SkillWriter::bundled(QStringLiteral("tolvan-SKILL")).value_or(QString());
    // A template that fails to load is counted as an empty text. The static is initialised on the
    // first call only.
    return TextTokens::estimate(instructions, rates);
}

QString countsLine(const Session& session, bool priced, const TextTokens::Rates& rates)
{
    const qint64 shotCount = shots(session).size();
    QString tokens;
    // The priced form asks SessionFormat for the series price, including the instructions' tokens.
    // The plain form adds the stored tokens of every entry, overviews included, although the shot
    // count leaves them out.
    if (priced) {
        const qint64 price = SessionFormat::seriesPrice(session, rates, instructionsTokens(rates));
        tokens = QCoreApplication::translate("tolvan::SectionFacts", "≈%n tokens", nullptr, int(price));
    } else {
        qint64 sum = 0;
        for (const SessionEntry& entry : session.entries)
            sum += entry.tokens;
        tokens = QCoreApplication::translate("tolvan::SectionFacts", "%n tokens", nullptr, int(sum));
    }
    // Uses the same MenuModel-context source texts as shotsAndNotes, so the two lines translate
    // alike.
    return QCoreApplication::translate("tolvan::MenuModel", "%n screenshots", nullptr, int(shotCount))
        + QStringLiteral(" · ") + tokens + QStringLiteral(" · ")
        + QCoreApplication::translate("tolvan::MenuModel", "%n notes", nullptr, int(notes(session)));
}

QString captureHint(bool pinned, bool clickTakesWindow, ModifierKey trigger)
{
    if (pinned) {
        // The selection modifier named is Shift for an Option trigger and Alt for any other
        // trigger, so the hint never names the trigger key itself.
        const bool optionKey = trigger == ModifierKey::leftOption || trigger == ModifierKey::rightOption;
        return optionKey ? text(QT_TRANSLATE_NOOP("tolvan::SectionFacts", "the pinned area is taken · with Shift — selection"))
                         : text(QT_TRANSLATE_NOOP("tolvan::SectionFacts", "the pinned area is taken · with Alt — selection"));
    }
    return clickTakesWindow ? text(QT_TRANSLATE_NOOP("tolvan::SectionFacts", "click without dragging — the window"))
                            : text(QT_TRANSLATE_NOOP("tolvan::SectionFacts", "click without dragging — whole screen"));
}

std::optional<QString> noteKeyText(const QString& noteHotKeyRaw)
{
    // An unknown or empty stored value parses to nothing and takes optionCommandN.
    switch (fromString<HotKeyChoice>(noteHotKeyRaw).value_or(HotKeyChoice::optionCommandN)) {
    case HotKeyChoice::optionCommandN: return QStringLiteral("Super+Alt+N");
    case HotKeyChoice::controlOptionCommandN: return QStringLiteral("Ctrl+Super+Alt+N");
    case HotKeyChoice::controlCommandN: return QStringLiteral("Ctrl+Super+N");
    case HotKeyChoice::off: return std::nullopt;
    }
    return std::nullopt;
}

RecipientForm recipientForm(qsizetype recipients, bool hasCurrent)
{
    // Two or more recipients with a current one give the list. Without a current one the add form
    // shows whatever the count, so (3, false) gives add. Exactly one recipient that is current
    // gives the menu.
    if (recipients >= 2 && hasCurrent)
        return RecipientForm::list;
    if (!hasCurrent)
        return RecipientForm::add;
    return RecipientForm::menu;
}

QString keyFingerprint(const QString& signKey)
{
    const std::optional<QByteArray> key = fromBase64url(signKey);
    // Text that does not decode and an empty decoded key both give an empty fingerprint, so
    // Identity::fingerprint never receives zero bytes.
    if (!key || key->isEmpty())
        return {};
    return Identity::fingerprint(*key);
}

} // namespace tolvan::SectionFacts
