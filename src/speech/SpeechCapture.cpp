#include "speech/SpeechCapture.h"

#include "speech/AudioConverter.h"
#include "speech/VoiceActivityDetector.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace tolvan {

QString SpeechCaptureError::message() const
{
    if (kind == Kind::noUsableInput)
        return QCoreApplication::translate("SpeechCapture", "No usable microphone input");
    return QCoreApplication::translate("SpeechCapture", "The microphone did not start: %1").arg(detail);
}

// The detection state, touched only on the worker thread.
class SpeechCapture::Worker : public QObject {
public:
    explicit Worker(QPointer<SpeechCapture> owner) : m_owner(std::move(owner)) {}

    void consume(const std::vector<float>& samples)
    {
        m_pending.insert(m_pending.end(), samples.begin(), samples.end());
        constexpr auto frame = std::size_t(VoiceActivityDetector::frameSamples);
        std::size_t offset = 0;
        for (; m_pending.size() - offset >= frame; offset += frame) {
            for (auto& event : m_detector.process(m_pending.data() + offset, qsizetype(frame))) {
                if (auto* segment = std::get_if<VoiceActivityDetector::Segment>(&event)) {
                    post([samples = std::move(segment->samples), atPause = segment->endedAtPause](SpeechCapture& capture) {
                        if (capture.onUtterance)
                            capture.onUtterance(samples, atPause);
                    });
                } else {
                    post([](SpeechCapture& capture) {
                        if (capture.onSpeechStart)
                            capture.onSpeechStart();
                    });
                }
            }
            if (++m_levelTick % 3 == 0) {
                const float level = std::min(m_detector.level() / 0.1f, 1.0f);
                post([level, inSegment = m_detector.inSegment()](SpeechCapture& capture) {
                    if (capture.onLevel)
                        capture.onLevel(level, inSegment);
                });
            }
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
    }

    // The open segment when it counts as speech; the detector starts afresh
    // and a part frame is dropped.
    std::optional<std::vector<float>> reset()
    {
        std::optional<std::vector<float>> open;
        if (m_detector.inSegment() && m_detector.soundFrames() >= m_detector.settings().minSoundFrames
            && !m_detector.openSegment().empty())
            open = m_detector.openSegment();
        m_detector = VoiceActivityDetector();
        m_pending.clear();
        return open;
    }

private:
    // Runs `call` on the main thread if the capture still exists then.
    template <typename Call>
    void post(Call call)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner = m_owner, call = std::move(call)]() mutable {
                if (SpeechCapture* capture = owner.data())
                    call(*capture);
            },
            Qt::QueuedConnection);
    }

    QPointer<SpeechCapture> m_owner; // made on the owner's thread, only copied here
    VoiceActivityDetector m_detector;
    std::vector<float> m_pending;
    quint64 m_levelTick = 0; // frames since creation; a stop does not reset it
};

SpeechCapture::SpeechCapture(std::unique_ptr<AudioInput> input, QObject* parent)
    : QObject(parent), m_input(std::move(input)), m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("app.tolvan.vad"));
    m_worker = new Worker(QPointer<SpeechCapture>(this));
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

SpeechCapture::~SpeechCapture()
{
    if (m_input)
        m_input->stop();
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

std::expected<void, SpeechCaptureError> SpeechCapture::start()
{
    if (!m_input)
        return std::unexpected(SpeechCaptureError{});
    const AudioInput::Format format = m_input->format();
    if (!format.usable())
        return std::unexpected(SpeechCaptureError{});
    // The converter keeps its state across buffers; only the input's thread
    // touches it.
    auto converter = std::make_shared<AudioConverter>(format);
    Worker* worker = m_worker;
    auto started = m_input->start([converter, worker](QByteArrayView frames) {
        std::vector<float> samples;
        converter->convert(frames, samples);
        if (samples.empty())
            return;
        QMetaObject::invokeMethod(
            worker, [worker, samples = std::move(samples)] { worker->consume(samples); }, Qt::QueuedConnection);
    });
    if (!started)
        return std::unexpected(SpeechCaptureError{SpeechCaptureError::Kind::inputFailed, started.error()});
    return {};
}

std::optional<std::vector<float>> SpeechCapture::stop(bool flush)
{
    if (m_input)
        m_input->stop();
    if (QThread::currentThread() == m_thread.get())
        return std::nullopt; // would wait for itself
    std::optional<std::vector<float>> open;
    // Queued after every buffer already handed over, so those are cut and
    // detected first.
    QMetaObject::invokeMethod(m_worker, [&] { open = m_worker->reset(); }, Qt::BlockingQueuedConnection);
    if (!flush)
        return std::nullopt;
    return open;
}

} // namespace tolvan
