/*
 * Draws one thumbnail in a fixed-size rounded box and decodes its file lazily, on the first paint
 * only. decode() reads at the box size times the device pixel ratio, keeping the aspect, and
 * paintEvent() centres the result on a faint background.
 */
#include "review/ShotThumbnail.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace tolvan {

ShotThumbnail::ShotThumbnail(QString path, QSize size, qint64* decoded, QWidget* parent)
    : QWidget(parent),
      m_path(std::move(path)),
      m_decoded(decoded)
{
    setFixedSize(size);
}

void ShotThumbnail::paintEvent(QPaintEvent*)
{
    // m_tried is set before decoding, so a file that fails is not read again on every repaint.
    if (!m_tried) {
        m_tried = true;
        decode();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    painter.setClipPath(clip);
    QColor back = palette().color(QPalette::WindowText);
    back.setAlphaF(0.06);
    painter.fillPath(clip, back);
    if (!m_image.isNull()) {
        const QSizeF shown = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        // The image is centred, so a picture narrower or shorter than the box leaves even margins
        // on both sides.
        const QPointF at((width() - shown.width()) / 2, (height() - shown.height()) / 2);
        painter.drawImage(QRectF(at, shown), m_image);
    }
}

void ShotThumbnail::decode()
{
    if (m_path.isEmpty())
        return;
    QImageReader reader(m_path);
    const QSize full = reader.size();
    if (!full.isValid())
        return;
    const double ratio = devicePixelRatioF();
    // A 160×100 box at ratio 2 with a 4000×2000 file decodes to 320×160 pixels, shown 160×80 with
    // 10 px above and below.
    const QSize fit = full.scaled(size() * ratio, Qt::KeepAspectRatio);
    if (fit.isEmpty())
        return;
    reader.setScaledSize(fit);
    QImage image = reader.read();
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    m_image = std::move(image);
    // The shared counter is only touched after a successful decode and only when one was given.
    if (m_decoded)
        ++*m_decoded;
}

} // namespace tolvan
