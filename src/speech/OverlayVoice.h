#pragma once

#include "core/VoiceStatus.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tolvan {

// What the selection overlay needs of the dictation controller: spoken notes
// for the areas and the microphone switched by the trigger's single tap. The
// voice subsystem implements it; an overlay without one runs without voice.
// Main thread.
class OverlayVoice : public QObject {
    Q_OBJECT

public:
    // The area that should receive the next phrase; none: keep it pending.
    using Target = std::function<std::optional<QUuid>()>;
    // One recognised chunk: the area (or none), the chunk's number, its text.
    using Deliver = std::function<void(const std::optional<QUuid>& area, int chunk, const QString& text)>;
    // Every change of the dictation's status while it runs.
    using OnStatus = std::function<void(VoiceStatus)>;

    using QObject::QObject;

    // Dictation could start now: voice is on, the microphone allowed and the
    // speech model loaded.
    virtual bool isAvailable() const = 0;
    // What voice can do now (off, noPermission, idle, downloading, noModel):
    // what the overlay shows before any dictation starts.
    virtual VoiceStatus availability() const = 0;
    // Starts listening for this overlay; phrases come back through deliver.
    virtual void start(Target target, Deliver deliver) = 0;
    // The same, with the statuses of the dictation going to `onStatus`.
    virtual void start(Target target, Deliver deliver, OnStatus onStatus) = 0;
    // start() was called and stop() not yet: phrases are on their way.
    virtual bool isDelivering() const = 0;
    // The microphone is open or opening.
    virtual bool isMicrophoneOpen() const = 0;
    // Closes the microphone; keeps delivering what was already heard.
    virtual void pause() = 0;
    // Opens the microphone again after pause().
    virtual void openMicrophone() = 0;
    // Ends dictation. With flush the future finishes once the last phrase has
    // been delivered (or the controller's own time limit passed).
    virtual QFuture<void> stop(bool flush) = 0;
    // Speech said before any area existed goes to this area.
    virtual void adoptPending(const QUuid& area) = 0;
    // The user typed into the area's note: its dictation starts afresh.
    virtual void restart(const QUuid& area) = 0;
};

} // namespace tolvan
