#pragma once

#include "core/VoiceStatus.h"
#include "speech/AreaAudio.h"
#include "speech/OverlayVoice.h"
#include "speech/SpeechEngine.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvan {

class AudioInput;
class Clock;
class PermissionProbe;
class Preferences;
class SpeechCapture;

// The waits, as the product states them; tests shorten them.
struct DictationLimits {
    std::chrono::milliseconds microphoneStop{7000}; // a stop that takes longer is abandoned
    std::chrono::milliseconds flushWait{5000};      // stop(flush) waits at most this for the last phrase
    std::chrono::milliseconds flushPoll{50};
    std::chrono::milliseconds slowLoad{10000};      // a load longer than this is announced
};

// What the controller reaches outside itself; empty members take the
// program's own (Notify, Toast, the wall clock). Without makeCapture or
// microphoneAllowed the microphone counts as not allowed.
struct DictationServices {
    std::function<std::unique_ptr<SpeechCapture>()> makeCapture;
    std::function<bool()> microphoneAllowed;
    // Posts "ready" as a notification; false when notifications are not allowed.
    std::function<bool(const QString& title, const QString& body)> notify;
    std::function<void()> askNotifyIfNotYet;
    std::function<void(const QString& text, double seconds)> toast;
    Clock* clock = nullptr;
};

// The one way the rest of the program uses speech: the model on disk, its
// download and load, the microphone of a running dictation, and each area's
// audio, transcribed again whenever it grows, delivered per area and chunk.
//
// Main thread only. Blocking work (starting and stopping the microphone,
// the engine) runs elsewhere and comes back here. Every dictation carries a
// number of its own: work that returns after a newer dictation began touches
// nothing of the newer one.
class DictationController final : public OverlayVoice {
    Q_OBJECT
    Q_PROPERTY(tolvan::DictationController::ModelState modelState READ modelState NOTIFY modelStateChanged)
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)

public:
    // The speech model on disk.
    struct ModelState {
        enum class Kind { downloading, missing, ready, failed };
        Kind kind = Kind::missing;
        double fraction = 0; // only meaningful for `downloading`: 0…1
        QString reason;      // only meaningful for `failed`: why, as the user reads it

        static ModelState downloading(double fraction) { return {Kind::downloading, fraction, {}}; }
        static ModelState failed(QString reason) { return {Kind::failed, 0, std::move(reason)}; }
        bool operator==(const ModelState& other) const
        {
            return kind == other.kind && (kind != Kind::downloading || fraction == other.fraction)
                   && (kind != Kind::failed || reason == other.reason);
        }
    };

    using OnStatus = OverlayVoice::OnStatus;

    using Limits = DictationLimits;
    using Services = DictationServices;

    // The platform pieces the program's controller opens: the microphone of
    // each dictation, and the probe asked whether it may be used (made at
    // the first ask and kept).
    struct PlatformParts {
        std::function<std::unique_ptr<AudioInput>()> microphone;
        std::function<std::unique_ptr<PermissionProbe>()> permissionProbe;
    };
    // The program's controller: the Whisper engine with the standard model.
    explicit DictationController(PlatformParts platform, QObject* parent = nullptr);
    DictationController(std::unique_ptr<SpeechEngine> engine, Preferences& prefs, Services services,
                        Limits limits = Limits(), QObject* parent = nullptr);
    ~DictationController() override;

    ModelState modelState() const { return m_modelState; }
    bool preparing() const { return m_preparing; }
    SpeechEngine& engine() { return *m_engine; }

    // Counts newly dictated characters for the day's statistics.
    void setCharsCounter(std::function<void(qint64)> count) { m_addChars = std::move(count); }

    // Whether a dictation could start now, and why not: off, noPermission,
    // idle, downloading(percent) or noModel, in this order.
    VoiceStatus availability() const override;

    // OverlayVoice
    bool isAvailable() const override { return availability() == VoiceStatus::Kind::idle; }
    void start(Target target, Deliver deliver) override { start(std::move(target), std::move(deliver), {}); }
    bool isDelivering() const override { return bool(m_deliver); }
    bool isMicrophoneOpen() const override { return m_capture || m_opening; }
    void pause() override;
    void openMicrophone() override;
    QFuture<void> stop(bool flush) override;
    void adoptPending(const QUuid& area) override;
    void restart(const QUuid& area) override;

    // Begins a dictation whose statuses go to `onStatus`. Voice off: `off`
    // once and nothing kept; no permission or no model: that status, the
    // listener kept, nothing started.
    void start(Target target, Deliver deliver, OnStatus onStatus) override;

    // The text of recorded 16 kHz mono samples; "" unless the model is ready
    // and the engine succeeds. Touches no dictation.
    QFuture<QString> transcribe(std::vector<float> samples);
    // Loads the model in the background when voice is on and the model is on disk.
    void preload();
    // Downloads the model when it is missing or a download failed.
    void downloadModel();
    // Removes the model from disk, ending a download in progress.
    void deleteModel();

    // Some area's chunk waits for or is in transcription.
    bool isBusy() const;

signals:
    void modelStateChanged();
    void preparingChanged();

private:
    using Result = SpeechEngine::Result<void>;

    void report(VoiceStatus status);
    void setPreparing(bool preparing);
    void setModelState(ModelState state);
    QFuture<Result> ensureLoaded();
    QString language() const;
    std::shared_ptr<SpeechCapture> makeCapture();
    void closeLater(std::shared_ptr<SpeechCapture> capture);
    void clearDictation();

    // Per-area audio (DictationControllerAreas.cpp).
    void handle(std::vector<float> samples, bool endedAtPause);
    void handle(std::vector<float> samples, bool endedAtPause, const QUuid& area);
    void pump(const QUuid& area);

    std::unique_ptr<SpeechEngine> m_engine;
    Preferences& m_prefs;
    Services m_services;
    Limits m_limits;
    std::unique_ptr<PermissionProbe> m_probe;
    std::function<void(qint64)> m_addChars;

    ModelState m_modelState;
    bool m_preparing = false;
    std::optional<QDateTime> m_preparingSince;
    quint64 m_download = 0; // the download whose answers still count

    quint64 m_dictation = 0; // the running dictation's number
    std::shared_ptr<SpeechCapture> m_capture;
    std::shared_ptr<SpeechCapture> m_opening;
    OnStatus m_onStatus;
    Deliver m_deliver;
    Target m_target;
    std::optional<QUuid> m_utteranceTarget;
    bool m_speaking = false;
    QHash<QUuid, std::shared_ptr<AreaAudio>> m_areas;
    std::vector<float> m_pendingAudio;
};

} // namespace tolvan
