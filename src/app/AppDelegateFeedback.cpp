// Writing to the developer: the delegate's window over the feedback form.
#include "app/AppDelegate.h"

#include "app/HostWindow.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/WindowFocus.h"
#include "review/DeveloperFeedback.h"
#include "review/DeveloperFeedbackView.h"
#include "speech/SpeechCapture.h"

#include <QLayout>

namespace tolvan {

bool AppDelegate::developerFeedbackAvailable()
{
    return DeveloperFeedback::available();
}

QWidget* AppDelegate::developerFeedbackWindow() const
{
    return m_feedbackWindow.get();
}

void AppDelegate::showDeveloperFeedback()
{
    if (m_feedbackWindow && m_feedbackWindow->isVisible()) {
        m_feedbackWindow->bringForward();
        return;
    }
    const QPointer<AppDelegate> weak(this);
    // Each form closes its own window only: a send that ends after its form
    // was closed and a new one opened leaves the new one alone.
    auto closer = std::make_shared<QPointer<QWidget>>();
    Platform& platform = m_platform;
    auto* view = new DeveloperFeedbackView(DeveloperFeedbackView::Services{
        .dictation = *m_dictation,
        .voice = {.makeCapture = [&platform]() -> std::unique_ptr<SpeechCapture> {
                      std::unique_ptr<AudioInput> input = platform.audioInput();
                      return input ? std::make_unique<SpeechCapture>(std::move(input)) : nullptr;
                  },
                  .microphoneAllowed = [weak] { return weak && weak->m_permissions->microphone(); }},
        .senderName = [] { return Preferences::shared().displayName(); },
        .onDone =
            [closer] {
                if (*closer)
                    (*closer)->close();
            },
    });
    view->adjustSize();
    auto window = std::make_unique<HostWindow>(view, QStringLiteral("developerFeedbackWindow"),
                                               m_platform.windowFocus());
    window->setWindowTitle(DeveloperFeedbackView::titleText());
    // The form grows by its problem line; the window follows it.
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    *closer = window.get();
    m_feedbackWindow = std::move(window);
    m_feedbackWindow->bringForward();
}

} // namespace tolvan
