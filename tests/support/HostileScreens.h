#pragma once

// Screens the text reader must get through within the secret step's wait
// without reading anything useful: base64 from edge to edge, and text too
// small to read. The tests check they end; the benchmark times them.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

namespace tolvan::test {

// Base64 from edge to edge, in a small monospaced face: every line one long
// candidate.
inline QImage base64Screen(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::black);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    quint32 seed = 7;
    for (int y = 14; y < size.height(); y += 15) {
        QString line;
        for (int i = 0; i < size.width() / 7; ++i) {
            seed = seed * 1664525u + 1013904223u;
            line += alphabet[int(seed >> 26)];
        }
        p.drawText(QPointF(2, y), line);
    }
    return image;
}

// Text 4 pixels high over the whole screen: ink the reader cannot read.
inline QImage tinyTextScreen(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(4);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int y = 5; y < size.height(); y += 5)
        p.drawText(QPointF(1, y), QStringLiteral("password = hunter2 token = ghp_a1B2c3D4e5F6 ").repeated(90));
    return image;
}

} // namespace tolvan::test
