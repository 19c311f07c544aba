#include "session/ChatPicture.h"

#include "session/Bitmap.h"
#include "session/ChatLayout.h"
#include "session/MarkRenderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {
QImage marked(const ChatPicture::Block& block, double outputScale)
{
    if (block.marks.isEmpty())
        return block.image;
    return MarkRenderer::render(block.marks, block.image, block.pointScale, outputScale);
}

// A thin frame just outside a picture part; widened so that it survives the
// caller's shrink.
void frame(QPainter& painter, const QRectF& rect, double lineWidth)
{
    painter.setPen(QPen(ChatLayout::edge(), lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void drawPart(QPainter& painter, const QRectF& rect, const QImage& image)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const QSize size(int(rect.width()), int(rect.height()));
    if (image.size() == size)
        painter.drawImage(rect.topLeft(), image);
    else
        painter.drawImage(rect.topLeft(), image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
} // namespace

QString ChatPicture::areaLabel(int number)
{
    return tr("Area %1").arg(number);
}

QString ChatPicture::wholeScreenLabel()
{
    return tr("Whole screen");
}

double ChatPicture::budgetScale(QSizeF size, const ImageBudget& budget)
{
    const double width = size.width();
    if (!(width > 0) || !std::isfinite(width))
        return 1;
    const double scale = budget.fittedSize(size).width() / width;
    return std::isfinite(scale) ? std::min(scale, 1.0) : 1;
}

std::optional<QImage> ChatPicture::render(const QList<Block>& blocks, const std::optional<QImage>& overview,
                                          const std::optional<QString>& title, bool captions,
                                          const ImageBudget& budget)
{
    if (blocks.isEmpty())
        return std::nullopt;
    const bool hasOverview = overview && !overview->isNull();

    bool labelled = true;
    if (blocks.size() == 1) {
        const Block& block = blocks.front();
        if (captions && !block.note.isEmpty()) {
            labelled = hasOverview;
        } else if (hasOverview) {
            labelled = true;
        } else if (title) {
            labelled = false;
        } else {
            const QImage image = marked(block, budgetScale(QSizeF(block.image.size()), budget));
            if (image.isNull())
                return std::nullopt;
            return image;
        }
    }

    // Captions should read about 24 pixels after the caller's shrink, which
    // depends on the picture's size, which depends on the captions.
    ChatLayout layout = ChatLayout::make(blocks, overview, title, captions, labelled, 24);
    for (int pass = 0; pass < 3; ++pass) {
        const double s = budgetScale(layout.size, budget);
        double pixels = 26;
        if (s < 1 && 24 / s > 26)
            pixels = 24 / s;
        layout = ChatLayout::make(blocks, overview, title, captions, labelled, pixels);
    }
    const double s = budgetScale(layout.size, budget);
    const double lineWidth = std::max(1 / s, 1.0);

    const auto width = Bitmap::rounded(layout.size.width());
    const auto height = Bitmap::rounded(layout.size.height());
    if (!width || !height)
        return std::nullopt;
    auto picture = Bitmap::make({*width, *height}, ChatLayout::background());
    if (!picture)
        return std::nullopt;

    QPainter painter(&*picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (hasOverview && layout.overview) {
        drawPart(painter, layout.overview->image, *overview);
        frame(painter, layout.overview->image, lineWidth);
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        drawPart(painter, layout.areas[i].image, marked(blocks[i], s));
        frame(painter, layout.areas[i].image, lineWidth);
    }

    if (layout.title)
        layout.title->draw(painter);
    if (layout.overview && layout.overview->label)
        layout.overview->label->draw(painter);
    for (const ChatLayout::Slot& slot : layout.areas) {
        if (slot.label)
            slot.label->draw(painter);
        if (slot.caption)
            slot.caption->draw(painter);
    }
    painter.end();
    return picture;
}

std::optional<QString> ChatPicture::notesText(const QList<Block>& blocks)
{
    QStringList parts;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        if (block.note.isEmpty())
            continue;
        if (blocks.size() == 1)
            return block.note;
        parts.append(areaLabel(block.number.value_or(int(i + 1))) + QStringLiteral(": ") + block.note);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral("\n\n"));
}

bool ChatPicture::overviewHelps(const QList<QRectF>& areas, QSizeF screen)
{
    if (areas.isEmpty())
        return false;
    if (areas.size() > 1)
        return true;
    if (!(screen.width() > 0) || !(screen.height() > 0))
        return true;
    const QRectF area = areas.front().normalized();
    return area.width() * area.height() < 0.8 * screen.width() * screen.height();
}

} // namespace tolvan
