#include "menu/Thumbnail.h"

#include "island/LauncherSeries.h"
#include "menu/MenuLook.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

namespace tolvan {

Thumbnail::Thumbnail(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(previewWidth, previewHeight);
}

Thumbnail::~Thumbnail()
{
    // The worker holds no pointer to this widget; waiting only keeps the
    // decode owned until it ends.
    m_decode.waitForFinished();
}

Thumbnail::Key Thumbnail::keyOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {path, -1, {}};
    return {path, info.size(), info.lastModified()};
}

void Thumbnail::setPath(const QString& path)
{
    const Key key = keyOf(path);
    if (key == m_key)
        return;
    m_key = key;
    m_image = QImage();
    const quint64 generation = ++m_generation;
    update();
    if (key.size < 0) {
        emit loaded();
        return;
    }
    // Decoded straight to the preview's pixels: a full-size shot is neither
    // held nor scaled down again at every paint.
    const QSize cell = (QSizeF(previewWidth, previewHeight) * devicePixelRatioF()).toSize();
    m_decode = QtConcurrent::run([path, cell] { return LauncherSeries::thumbnail(path, cell); });
    // Delivered on the main thread, and not at all once this widget is gone.
    m_decode.then(this, [this, generation](const QImage& image) {
        // A decode of a file no longer shown (or of an older version of it)
        // must not replace the newer picture.
        if (generation != m_generation)
            return;
        m_image = image;
        update();
        emit loaded();
    });
}

void Thumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPalette& pal = palette();
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    p.fillPath(shape, MenuLook::primary(pal, 0.06));
    if (!m_image.isNull()) {
        p.save();
        p.setClipPath(shape);
        // Scaled to fill: the aspect kept, the overflow cut.
        const QSizeF size = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), size),
                    m_image);
        p.restore();
    }
    QPainterPath edge;
    edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    p.setPen(QPen(MenuLook::primary(pal, 0.08), 1));
    p.drawPath(edge);
}

} // namespace tolvan
