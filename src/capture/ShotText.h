#pragma once

#include "capture/TextRecognizer.h"
#include "platform/ScriptableBrowser.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>

namespace tolvan {

class SessionStore;

// The text and the design links of saved areas: read in the background and
// written into the entries of the session in job order on the main thread.
class ShotText : public QObject {
    Q_OBJECT

public:
    // The text of each saved area, read in the background and written into
    // its entry, hidden parts masked.
    struct TextJob {
        QImage image;         // the area as captured, without marks
        QList<QRectF> hidden; // in the image's pixels
        qint64 index = 0;
        QString directory;
    };
    // The design link of each saved area taken from a browser window of a
    // Figma design: the address of the tab the window showed, asked once per
    // browser process and window title, written into the entry.
    struct FigmaJob {
        ScriptableBrowser browser;
        QString windowTitle;
        qint64 index = 0;
        QString directory;
    };

    explicit ShotText(SessionStore& sessions, QObject* parent = nullptr);

    // What reads the text; none: nothing is read.
    void setRecognizer(std::shared_ptr<TextRecognizer> recognizer) { m_recognizer = std::move(recognizer); }
    const std::shared_ptr<TextRecognizer>& recognizer() const { return m_recognizer; }

    void readText(const QList<TextJob>& jobs);
    void readFigmaLinks(const QList<FigmaJob>& jobs);
    // How many readings are running.
    int reads() const { return m_reads; }

signals:
    void readsChanged();

private:
    void begin();
    void end();

    SessionStore& m_sessions;
    std::shared_ptr<TextRecognizer> m_recognizer;
    int m_reads = 0;
};

} // namespace tolvan
