/*
 * Wires a DeveloperFeedbackView to a dictation controller, so the form's voice button reaches the
 * scripted engine through that controller. The constructor builds the controller and sets the
 * reviewer name, and make() builds the view. say() and the widget accessors work only after
 * make(), and say() also needs a capture, which exists only once the view has asked for one. The
 * accessors find widgets by object name and dereference the result without a check, so a renamed
 * widget crashes the test rather than failing it.
 */
#pragma once

// The feedback form over a dictation controller with a scripted engine (for
// timing) and microphones that play silence: the test speaks for the
// capture through the last one made. Done closes the form as its window
// would.
#include "core/Preferences.h"
#include "review/DeveloperFeedbackView.h"
#include "speech/DictationController.h"
#include "speech/FakeAudioInput.h"
#include "speech/ScriptedEngine.h"
#include "speech/SpeechCapture.h"
#include "speech/VoiceSamples.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace tolvan::test {

struct FormRig {
    QTemporaryDir dir;
    // Declared after dir, so the temporary folder exists when the settings file path is taken;
    // moving it above dir would build prefs from an empty path.
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    // Not owning: the engine moves into the controller, and this pointer stays valid only as long
    // as dictation does.
    ScriptedEngine* engine = nullptr;
    std::unique_ptr<DictationController> dictation;
    bool allowed = true;
    SpeechCapture* capture = nullptr;
    int done = 0;
    // Declared last so it is destroyed first, before the controller it holds by reference.
    std::unique_ptr<DeveloperFeedbackView> view;

    explicit FormRig(bool modelPresent = true)
    {
        auto scripted = std::make_unique<ScriptedEngine>();
        scripted->present = modelPresent;
        engine = scripted.get();
        DictationServices services;
        services.microphoneAllowed = [] { return true; };
        services.notify = [](const QString&, const QString&) { return true; };
        services.askNotifyIfNotYet = [] {};
        services.toast = [](const QString&, double) {};
        dictation = std::make_unique<DictationController>(std::move(scripted), prefs, services);
        prefs.setReviewerName(QStringLiteral("Bo"));
    }

    DeveloperFeedbackView& make()
    {
        view = std::make_unique<DeveloperFeedbackView>(DeveloperFeedbackView::Services{
            .dictation = *dictation,
            .voice = {.makeCapture =
                          [this] {
                              // 16 kHz mono float: the same rate say() uses to turn seconds into
                              // samples.
                              const AudioInput::Format format{16000, 1, AudioInput::SampleType::float32};
                              auto made = std::make_unique<SpeechCapture>(std::make_unique<FakeAudioInput>(
                                  format, encode(silence(16000, 0.5), format)));
                              capture = made.get();
                              return made;
                          },
                      .microphoneAllowed = [this] { return allowed; }},
            .senderName = [this] { return prefs.displayName(); },
            .onDone =
                [this] {
                    // Counts every Done, including one that arrives when view is already reset.
                    ++done;
                    if (view)
                        view->hide();
                },
        });
        return *view;
    }

    // What the capture reports: a segment ended at a pause.
    void say(double seconds)
    {
        // The samples are counted at 16000 per second, so 1.5 s gives 24000 samples of constant
        // 0.1.
        capture->onUtterance(std::vector<float>(std::size_t(seconds * 16000), 0.1f), true);
    }

    QPlainTextEdit& message() const { return *view->findChild<QPlainTextEdit*>(QStringLiteral("message")); }
    QLineEdit& contact() const { return *view->findChild<QLineEdit*>(QStringLiteral("contact")); }
    QPushButton& button(const char* name) const { return *view->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QLabel& label(const char* name) const { return *view->findChild<QLabel*>(QString::fromLatin1(name)); }
};

} // namespace tolvan::test
