#include "speech/DictationController.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "platform/FileSystem.h"
#include "platform/PermissionProbe.h"
#include "platform/AudioInput.h"
#include "speech/OffMain.h"
#include "speech/SpeechCapture.h"
#include "speech/WhisperSpeechEngine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <cmath>

namespace tolvan {
namespace {

void info(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::voice, message);
}

void error(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::voice, message);
}

} // namespace

DictationController::DictationController(PlatformParts platform, QObject* parent)
    : DictationController(std::make_unique<WhisperSpeechEngine>(), Preferences::shared(), {}, {}, parent)
{
    m_services.makeCapture = [microphone = std::move(platform.microphone)] {
        return std::make_unique<SpeechCapture>(microphone());
    };
    m_services.microphoneAllowed = [this, probe = std::move(platform.permissionProbe)] {
        if (!m_probe)
            m_probe = probe();
        return m_probe && m_probe->microphone();
    };
}

DictationController::DictationController(std::unique_ptr<SpeechEngine> engine, Preferences& prefs,
                                         Services services, Limits limits, QObject* parent)
    : OverlayVoice(parent), m_engine(std::move(engine)), m_prefs(prefs), m_services(std::move(services)),
      m_limits(limits)
{
    // No way to open the microphone or to ask about it: it is not allowed.
    if (!m_services.makeCapture || !m_services.microphoneAllowed)
        m_services.microphoneAllowed = [] { return false; };
    if (!m_services.notify)
        m_services.notify = [](const QString& title, const QString& body) {
            return Notify::shared().post(Notify::Kind::speechReady, title, body);
        };
    if (!m_services.askNotifyIfNotYet)
        m_services.askNotifyIfNotYet = [] { Notify::shared().askIfNotYet(); };
    if (!m_services.toast)
        m_services.toast = [](const QString& text, double seconds) { Toast::show(text, seconds); };
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    m_modelState.kind = m_engine->modelPresent() ? ModelState::Kind::ready : ModelState::Kind::missing;
}

DictationController::~DictationController()
{
    // A microphone still open is closed off the main thread, as always.
    m_opening.reset();
    if (m_capture)
        closeLater(std::exchange(m_capture, nullptr));
}

QString DictationController::language() const
{
    return m_prefs.dictationLanguage();
}

void DictationController::setPreparing(bool preparing)
{
    if (m_preparing == preparing)
        return;
    m_preparing = preparing;
    emit preparingChanged();
}

void DictationController::setModelState(ModelState state)
{
    if (m_modelState == state)
        return;
    m_modelState = state;
    emit modelStateChanged();
}

VoiceStatus DictationController::availability() const
{
    if (!m_prefs.voiceEnabled())
        return VoiceStatus::Kind::off;
    if (!m_services.microphoneAllowed())
        return VoiceStatus::Kind::noPermission;
    if (m_engine->modelPresent())
        return VoiceStatus::Kind::idle;
    if (m_modelState.kind == ModelState::Kind::downloading)
        return VoiceStatus::downloading(int(std::lround(m_modelState.fraction * 100)));
    return VoiceStatus::Kind::noModel;
}

void DictationController::report(VoiceStatus status)
{
    using K = VoiceStatus::Kind;
    if (m_preparing
        && (status == K::listening || status == K::hearing || status == K::transcribing || status == K::finishing))
        status = K::loading;
    if (m_onStatus)
        m_onStatus(status);
}

std::shared_ptr<SpeechCapture> DictationController::makeCapture()
{
    // Whoever drops the last reference, on whatever thread, the object goes
    // on the main thread, where its callbacks run.
    return std::shared_ptr<SpeechCapture>(m_services.makeCapture().release(),
                                          [](SpeechCapture* capture) { capture->deleteLater(); });
}

void DictationController::closeLater(std::shared_ptr<SpeechCapture> capture)
{
    (void)offMain<std::optional<std::vector<float>>>(m_limits.microphoneStop,
                                                     [capture] { return capture->stop(false); });
}

void DictationController::start(Target target, Deliver deliver, OnStatus onStatus)
{
    if (!m_prefs.voiceEnabled()) {
        if (onStatus)
            onStatus(VoiceStatus::Kind::off);
        return;
    }
    // A new dictation: whatever the previous one still has in flight stays
    // with it, and a microphone it left open is closed.
    m_opening.reset();
    if (m_capture)
        closeLater(std::exchange(m_capture, nullptr));
    clearDictation();

    m_onStatus = std::move(onStatus);
    const bool allowed = m_services.microphoneAllowed();
    if (allowed && m_engine->modelPresent()) {
        m_target = std::move(target);
        m_deliver = std::move(deliver);
        openMicrophone();
        return;
    }
    report(allowed ? VoiceStatus::Kind::noModel : VoiceStatus::Kind::noPermission);
}

void DictationController::openMicrophone()
{
    const std::shared_ptr<SpeechCapture> capture = makeCapture();
    const quint64 dictation = m_dictation;
    const QPointer<DictationController> self(this);
    capture->onSpeechStart = [this, self, dictation] {
        if (!self || dictation != m_dictation)
            return;
        m_utteranceTarget = m_target ? m_target() : std::nullopt;
        m_speaking = true;
        report(VoiceStatus::Kind::hearing);
    };
    capture->onUtterance = [this, self, dictation](const std::vector<float>& samples, bool endedAtPause) {
        if (!self || dictation != m_dictation)
            return;
        if (endedAtPause)
            m_speaking = false;
        handle(samples, endedAtPause);
    };
    m_opening = capture;

    // Opening a device has no time limit: some take seconds to wake.
    QtConcurrent::run(&offMainPool(), [capture]() -> QString {
        const auto started = capture->start();
        return started ? QString() : SpeechCaptureError::domain() + QLatin1Char(' ') + QString::number(started.error().code());
    }).then(this, [this, capture, dictation](const QString& failure) {
        if (m_opening != capture) {
            // Paused, stopped or replaced while it opened: not wanted any more.
            if (failure.isEmpty())
                closeLater(capture);
            return;
        }
        m_opening.reset();
        if (!failure.isEmpty()) {
            error(QStringLiteral("microphone failed to start: ") + failure);
            report(VoiceStatus::Kind::failed);
            return;
        }
        m_capture = capture;
        info(QStringLiteral("listening · ") + language());
        if (!m_engine->isLoaded() && m_onStatus)
            m_onStatus(VoiceStatus::Kind::loading);
        ensureLoaded().then(this, [this, dictation](const Result& loaded) {
            if (dictation != m_dictation)
                return;
            if (!loaded) {
                error(QStringLiteral("load failed: ") + Log::errorText(loaded.error()));
                report(VoiceStatus::Kind::failed);
            } else if (!m_speaking && !isBusy() && isMicrophoneOpen()) {
                report(VoiceStatus::Kind::listening);
            }
        });
    });
}

void DictationController::pause()
{
    m_speaking = false;
    if (m_opening) {
        m_opening.reset(); // the start closes it when it returns
        info(QStringLiteral("microphone paused while opening"));
        if (!isBusy())
            report(VoiceStatus::Kind::muted);
        return;
    }
    if (!m_capture)
        return;
    const std::shared_ptr<SpeechCapture> capture = std::exchange(m_capture, nullptr);
    info(QStringLiteral("microphone paused"));
    const quint64 dictation = m_dictation;
    offMain<std::optional<std::vector<float>>>(m_limits.microphoneStop, [capture] { return capture->stop(true); })
        .then(this, [this, dictation](const std::optional<std::optional<std::vector<float>>>& stopped) {
            if (dictation != m_dictation)
                return;
            if (stopped && *stopped)
                handle(**stopped, true);
            if (!isBusy() && !isMicrophoneOpen())
                report(VoiceStatus::Kind::muted);
        });
}

QFuture<void> DictationController::stop(bool flush)
{
    if (!m_deliver && !m_capture && !m_opening)
        return QtFuture::makeReadyFuture();
    m_opening.reset();
    const std::shared_ptr<SpeechCapture> capture = std::exchange(m_capture, nullptr);
    const quint64 dictation = m_dictation;

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    const auto end = [this, done] {
        clearDictation();
        info(QStringLiteral("stopped"));
        done->finish();
    };
    const auto closed = [this, flush, dictation, done, end](std::optional<std::vector<float>> last) {
        if (dictation != m_dictation) {
            done->finish(); // a newer dictation began meanwhile; it is not ours to clear
            return;
        }
        m_speaking = false;
        if (flush && last)
            handle(std::move(*last), true);
        if (!flush || !isBusy())
            return end();
        report(VoiceStatus::Kind::finishing);
        QElapsedTimer waited;
        waited.start();
        auto* poll = new QTimer(this);
        poll->setInterval(m_limits.flushPoll);
        connect(poll, &QTimer::timeout, this, [this, poll, waited, dictation, done, end] {
            if (dictation != m_dictation) {
                poll->deleteLater();
                done->finish();
                return;
            }
            if (isBusy() && waited.elapsed() < m_limits.flushWait.count())
                return;
            poll->deleteLater();
            info(QStringLiteral("waited %1 ms for the last phrase").arg(waited.elapsed()));
            end();
        });
        poll->start();
    };
    if (!capture) {
        closed(std::nullopt);
        return answer;
    }
    offMain<std::optional<std::vector<float>>>(m_limits.microphoneStop,
                                               [capture, flush] { return capture->stop(flush); })
        .then(this, [closed](const std::optional<std::optional<std::vector<float>>>& stopped) {
            closed(stopped ? *stopped : std::nullopt);
        });
    return answer;
}

void DictationController::clearDictation()
{
    ++m_dictation; // late events of this dictation find it gone
    m_areas.clear();
    m_pendingAudio.clear();
    m_utteranceTarget.reset();
    m_speaking = false;
    m_deliver = nullptr;
    m_target = nullptr;
    m_onStatus = nullptr;
}

QFuture<DictationController::Result> DictationController::ensureLoaded()
{
    if (m_engine->isLoaded())
        return QtFuture::makeReadyFuture(Result{});
    if (!m_preparing) {
        setPreparing(true);
        m_preparingSince = m_services.clock->now();
        info(QStringLiteral("preparing the speech model (after an install or an update it can take minutes)"));
    }
    return m_engine->load().then(this, [this](const Result& loaded) {
        if (loaded && m_preparing && m_preparingSince
            && m_preparingSince->msecsTo(m_services.clock->now()) > m_limits.slowLoad.count()) {
            if (!m_services.notify(tr("Speech recognition is ready"), tr("You can talk while selecting an area")))
                m_services.toast(tr("Speech recognition is ready — you can talk"), 5);
        }
        setPreparing(false);
        return loaded;
    });
}

void DictationController::preload()
{
    if (!m_prefs.voiceEnabled() || !m_engine->modelPresent())
        return;
    ensureLoaded().then(this, [](const Result& loaded) {
        if (!loaded)
            error(QStringLiteral("preload failed: ") + Log::errorText(loaded.error()));
    });
}

QFuture<QString> DictationController::transcribe(std::vector<float> samples)
{
    if (m_modelState.kind != ModelState::Kind::ready)
        return QtFuture::makeReadyFuture(QString());
    return m_engine->transcribe(std::move(samples), language())
        .then(this, [](const SpeechEngine::Result<QString>& text) { return text ? *text : QString(); });
}

void DictationController::downloadModel()
{
    if (m_modelState.kind != ModelState::Kind::missing && m_modelState.kind != ModelState::Kind::failed)
        return;
    setModelState(ModelState::downloading(0));
    m_services.askNotifyIfNotYet();
    info(QStringLiteral("model download started (%1 MB)")
             .arg(std::llround(double(m_engine->downloadSize()) / (1024.0 * 1024.0))));
    const quint64 download = ++m_download;
    const QPointer<DictationController> self(this);
    m_engine
        ->download([this, self, download](double fraction) {
            if (self && download == m_download && m_modelState.kind == ModelState::Kind::downloading)
                setModelState(ModelState::downloading(fraction));
        })
        .then(this, [this, download](const Result& downloaded) {
            if (download != m_download)
                return; // deleted meanwhile: the state is already `missing`
            if (!downloaded) {
                setModelState(ModelState::failed(downloaded.error().message()));
                error(QStringLiteral("model download failed: ") + Log::errorText(downloaded.error()));
                return;
            }
            const bool present = m_engine->modelPresent();
            setModelState(present ? ModelState{ModelState::Kind::ready, 0, {}}
                                  : ModelState::failed(SpeechEngineError{SpeechEngineError::Kind::modelMissing, {}}.message()));
            info(present ? QStringLiteral("model download finished: ok")
                         : QStringLiteral("model download finished: incomplete"));
            preload();
        });
}

void DictationController::deleteModel()
{
    m_engine->unload();
    if (m_modelState.kind == ModelState::Kind::downloading) {
        ++m_download; // its answers no longer count
        m_engine->abortDownload();
    }
    // The model's folder may be a link to a disk of more room; the link goes,
    // and whatever it leads to stays.
    for (const QString& folder : m_engine->diskFolders())
        if (const FileSystem::Result removed = FileSystem::removeTree(folder); !removed)
            error(QStringLiteral("model not deleted: ") + Log::errorText(removed.error()));
    setModelState({ModelState::Kind::missing, 0, {}});
    info(QStringLiteral("model deleted"));
}

} // namespace tolvan
