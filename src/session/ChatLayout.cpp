#include "session/ChatLayout.h"

#include "session/PixelFont.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {
// Texts are measured against a plain image, so their metrics are those of
// the picture they are drawn into later (both image devices of one resolution).
QImage& measuringDevice()
{
    static QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return device;
}

double roundHalfAway(double value)
{
    return std::round(value);
}

ChatLayout::Text measure(const QString& text, const QFont& font, const QColor& colour, double lineSpacing,
                         double x, double y, double width)
{
    auto document = std::make_shared<QTextDocument>();
    document->documentLayout()->setPaintDevice(&measuringDevice());
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);

    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    if (lineSpacing > 0)
        block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat characters;
    characters.setFont(font);
    characters.setForeground(colour);
    cursor.insertText(text, characters);
    document->setTextWidth(std::max(width, 1.0));

    const double height = std::ceil(document->size().height());
    return {document, QRectF(x, y, width, height)};
}
} // namespace

void ChatLayout::Text::draw(QPainter& painter) const
{
    if (!document)
        return;
    painter.save();
    painter.translate(rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    document->documentLayout()->draw(&painter, context);
    painter.restore();
}

QColor ChatLayout::background()
{
    return QColor::fromRgbF(0.957f, 0.957f, 0.968f);
}

QColor ChatLayout::ink()
{
    return QColor::fromRgbF(0.086f, 0.086f, 0.102f);
}

QColor ChatLayout::dim()
{
    return QColor::fromRgbF(0.42f, 0.42f, 0.46f);
}

QColor ChatLayout::edge()
{
    return QColor::fromRgbF(0.85f, 0.85f, 0.88f);
}

ChatLayout ChatLayout::make(const QList<ChatPicture::Block>& blocks, const std::optional<QImage>& overview,
                            const std::optional<QString>& title, bool captions, bool labelled, double captionPixels)
{
    const double c = captionPixels;
    const QPaintDevice* device = &measuringDevice();
    const QFont captionFont = pixelFont(c, QFont::Normal, device);
    const QFont labelFont = pixelFont(roundHalfAway(0.85 * c), QFont::DemiBold, device);
    const QFont titleFont = pixelFont(roundHalfAway(1.15 * c), QFont::DemiBold, device);

    const bool hasOverview = overview && !overview->isNull();
    const double v = hasOverview ? std::min(overview->width(), 1400) : 0;
    double e = hasOverview ? v : 360;
    for (const ChatPicture::Block& block : blocks)
        e = std::max(e, double(block.image.width()));
    const double m = std::max(roundHalfAway(0.03 * e), 24.0);
    const double g = 1.5 * m;

    ChatLayout layout;
    layout.captionPixels = c;
    layout.margin = m;
    double y = m;
    if (title) {
        layout.title = measure(*title, titleFont, ink(), 0, m, m, e);
        y = m + layout.title->rect.height() + m;
    }
    if (hasOverview) {
        Slot slot;
        slot.label = measure(ChatPicture::wholeScreenLabel(), labelFont, dim(), 0, m, y, e);
        y += slot.label->rect.height() + 0.4 * m;
        const double divisor = overview->width() <= 1 ? 1 : overview->width();
        const double height = roundHalfAway(v * overview->height() / divisor);
        slot.image = QRectF(m + roundHalfAway((e - v) / 2), y, v, height);
        y += height + g;
        layout.overview = slot;
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const ChatPicture::Block& block = blocks[i];
        if (i > 0)
            y += g;
        Slot slot;
        if (labelled) {
            const int number = block.number.value_or(int(i + 1));
            slot.label = measure(ChatPicture::areaLabel(number), labelFont, dim(), 0, m, y, e);
            y += slot.label->rect.height() + 0.4 * m;
        }
        const double w = block.image.width();
        const double h = block.image.height();
        slot.image = QRectF(m + roundHalfAway((e - w) / 2), y, w, h);
        y += h;
        if (captions && !block.note.isEmpty()) {
            slot.caption = measure(block.note, captionFont, ink(), 0.25 * c, m, y + 0.5 * m, e);
            y += 0.5 * m + slot.caption->rect.height();
        }
        layout.areas.append(slot);
    }
    layout.size = QSizeF(e + 2 * m, y + m);
    return layout;
}

} // namespace tolvan
