/*
 * Builds the inbox's speech hook as a lambda that reaches the dictation controller through a
 * guarded pointer and turns its transcription into an optional text.
 */
#include "app/InboxTranscriber.h"

#include "speech/DictationController.h"

#include <QPointer>

#include <vector>

namespace tolvan {

FeedbackInbox::Transcriber inboxTranscriber(DictationController& dictation)
{
    // The guarded pointer becomes null if the controller is destroyed, so a late call answers with
    // no text.
    QPointer<DictationController> held(&dictation);
    return [held](const QList<float>& samples) -> QFuture<std::optional<QString>> {
        if (!held || held->modelState().kind != DictationController::ModelState::Kind::ready)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return held->transcribe(std::vector<float>(samples.begin(), samples.end())).then([](const QString& text) {
            return std::optional<QString>(text);
        });
    };
}

} // namespace tolvan
