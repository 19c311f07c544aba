#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

namespace tolvan {

// What the jobs of a shot share and the views watch: whether a capture is
// running, the error the user was last shown and the last image saved. Every
// job reports through it; the capture service republishes its changes.
// Main thread.
class ShotStatus : public QObject {
    Q_OBJECT

public:
    // The last image a shot wrote.
    struct Saved {
        QString url;          // the image file
        QSize pixelSize;      // of the encoded image
        qint64 byteCount = 0; // of the encoded image
        qint64 tokens = 0;    // image tokens of the whole shot
        bool operator==(const Saved&) const = default;
    };

    // Why a shot failed: the line for the log and the sentence for the user.
    struct Failure {
        QString logText;
        QString message;
        bool operator==(const Failure&) const = default;
    };

    static constexpr double toastSeconds = 6;

    using QObject::QObject;

    bool isCapturing() const { return m_isCapturing; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<Saved>& lastResult() const { return m_lastResult; }

    // Ending a capture hands the memory it freed back to the system.
    void setCapturing(bool capturing);
    // A new non-empty error is shown as a toast.
    void setLastError(const std::optional<QString>& error);
    void setLastResult(const std::optional<Saved>& result);
    // Logs the failure and shows its sentence.
    void reportFailure(const Failure& failure);

signals:
    void isCapturingChanged();
    void lastErrorChanged();
    void lastResultChanged();

private:
    bool m_isCapturing = false;
    std::optional<QString> m_lastError;
    std::optional<Saved> m_lastResult;
};

} // namespace tolvan
