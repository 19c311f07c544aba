// The reviewer's verdict on an edit: applied to the board after receive()
// has returned, with the spoken comment turned into text first, and the
// maker told.
#include "inbox/FeedbackInbox.h"

#include "core/Log.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "inbox/BoardStore.h"
#include "inbox/InboxFiles.h"
#include "session/Agent.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tolvan {

namespace {
// How long, in seconds, the toast stays up for a returned edit and for an accepted one.
constexpr double sentBackSeconds = 8;
constexpr double acceptedSeconds = 5;

// Adds the spoken part after a blank line, or a note that it couldn't be turned into text when the
// transcript is missing or blank. "Too dark" with " make it lighter " gives "Too dark\n\n(said
// aloud) make it lighter", and empty typed text gets no blank line.
QString withVoice(QString text, const std::optional<QString>& transcript)
{
    const QString said = transcript ? transcript->trimmed() : QString();
    if (!text.isEmpty())
        text += QStringLiteral("\n\n");
    if (!said.isEmpty())
        return text + QStringLiteral("(said aloud) ") + said;
    return text + QStringLiteral("(a spoken comment came with this, but Tolvan could not turn it into text)");
}
} // namespace

// Deferred by a zero timer with this as context. A verdict without samples finishes with the typed
// text alone, and one with samples but no transcriber gets the note. Otherwise the transcript
// arrives asynchronously and finishes it on this object.
void FeedbackInbox::startVerdict(VerdictWork work)
{
    // The verdict is applied once receive() has returned, on the main thread.
    QTimer::singleShot(0, this, [this, work = std::move(work)] {
        const QString typed = work.comment.value_or(QString());
        if (!work.samples) {
            finishVerdict(work, typed);
            return;
        }
        if (!transcribe) {
            finishVerdict(work, withVoice(typed, std::nullopt));
            return;
        }
        // Captured for the log, which reads the sample count at 16000 per second: 48000 samples
        // show as "3.0 s".
        const qsizetype count = work.samples->size();
        transcribe(*work.samples).then(this, [this, work, typed, count](std::optional<QString> transcript) {
            const QString said = transcript ? transcript->trimmed() : QString();
            if (!said.isEmpty())
                Log::write(Log::Level::info, Log::Category::voice,
                           QStringLiteral("browser verdict: %1 s of voice → %2 chars")
                               .arg(double(count) / 16000.0, 0, 'f', 1)
                               .arg(said.size()));
            finishVerdict(work, withVoice(typed, transcript));
        });
    });
}

QString FeedbackInbox::sentBackText(const QString& name) const
{
    // An unknown or unparsable agent preference counts as Agent::claudeCode. Agent::codex takes
    // "$fixes", every other named agent takes "/fixes", and Agent::other gets a generic line with
    // no agent title.
    const Agent agent = fromString<Agent>(preferences().agentRaw()).value_or(Agent::claudeCode);
    if (agent == Agent::other)
        return QCoreApplication::translate("FeedbackInbox",
                                           "%1 sent an edit back with a comment — type /fixes in your editor to "
                                           "make it again")
            .arg(name);
    const QString command = agent == Agent::codex ? QStringLiteral("$fixes") : QStringLiteral("/fixes");
    return QCoreApplication::translate("FeedbackInbox",
                                       "%1 sent an edit back with a comment — type %2 in %3 to make it again")
        .arg(name, command, tolvan::title(agent));
}

void FeedbackInbox::finishVerdict(const VerdictWork& work, const QString& comment)
{
    // An empty comment reaches the board as no comment.
    const std::optional<QString> text = comment.isEmpty() ? std::nullopt : std::optional<QString>(comment);
    const auto applied = board().apply(work.verdict, text, work.fingerprint);
    // When the board applies nothing, the maker isn't told and verdictTold isn't emitted.
    if (!applied)
        return;
    if (applied->returned) {
        const QString body = sentBackText(applied->name);
        // A returned edit goes to a system notification first; when posting fails, the same body
        // shows as a toast.
        if (notify().post(Notify::Kind::edits, QCoreApplication::translate("FeedbackInbox", "An edit came back"),
                          body)) {
            Log::write(Log::Level::info, Log::Category::output, QStringLiteral("maker told: sent back · notification"));
        } else {
            Toast::show(body, sentBackSeconds);
            Log::write(Log::Level::info, Log::Category::output, QStringLiteral("maker told: sent back · island line"));
        }
    } else {
        Toast::show(
            QCoreApplication::translate("FeedbackInbox", "%1 accepted an edit — it is closed").arg(applied->name),
            acceptedSeconds);
        Log::write(Log::Level::info, Log::Category::output, QStringLiteral("maker told: accepted · island line"));
    }
    emit verdictTold();
}

} // namespace tolvan
