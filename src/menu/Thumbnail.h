#pragma once

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QWidget>

namespace tolvan {

// A 90 × 58 preview of an image file, scaled to fill. The file is decoded
// on a worker thread; until then, and for a missing or unreadable file, a
// faint placeholder shows.
class Thumbnail : public QWidget {
    Q_OBJECT

public:
    static constexpr int previewWidth = 90;
    static constexpr int previewHeight = 58;

    explicit Thumbnail(QWidget* parent = nullptr);
    ~Thumbnail() override;

    // The file to show. The same file unchanged keeps its image; a new path,
    // or the same path holding another file (a shot number used again),
    // loads anew.
    void setPath(const QString& path);
    QString path() const { return m_key.path; }
    QImage image() const { return m_image; }

    QSize sizeHint() const override { return {previewWidth, previewHeight}; }

signals:
    // A decode finished for the file shown now (the image may be null).
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What identifies the bytes of a file without reading them.
    struct Key {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Key&) const = default;
    };
    static Key keyOf(const QString& path);

    Key m_key;
    QImage m_image;
    QFuture<QImage> m_decode;
    quint64 m_generation = 0;
};

} // namespace tolvan
