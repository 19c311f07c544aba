#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

namespace tolvan {

// A shot's picture in a rounded box of a fixed size, read from its file the
// first time the box is painted (boxes scrolled out of sight read nothing)
// and decoded at the size it is shown. A file that cannot be read leaves
// the box empty.
class ShotThumbnail : public QWidget {
public:
    // `decoded` (optional) counts the pictures decoded, for the window's
    // own count.
    ShotThumbnail(QString path, QSize size, qint64* decoded = nullptr, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void decode();

    QString m_path;
    qint64* m_decoded;
    QImage m_image;
    bool m_tried = false;
};

} // namespace tolvan
