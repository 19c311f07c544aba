/*
 * Builds the numbered list of screenshot rows: setEntries() deletes every existing row, keeps the
 * entries that shown() lets through and makes one row per entry with row(). Each row is a RowFrame
 * holding a NumberBadge, a ShotPreview when decodePreview() yields an image, and a label with the
 * trimmed note. Previews open their file through the list's current opener, so the opener can be
 * changed after the rows exist. s_decoded counts every successful preview decode in the process
 * and is read through previewsDecoded().
 */
#include "review/ShotList.h"

#include "exchange/ZipReader.h"
#include "ui/Symbols.h"

#include <QDesktopServices>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// Only bumped after a read that produced an image, so missing, unreadable or rejected files never
// count.
qint64 s_decoded = 0;

// The colour is taken by value, so the caller's colour keeps its alpha.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// The running number on an accent circle.
class NumberBadge : public QWidget {
public:
    explicit NumberBadge(int number, QWidget* parent = nullptr)
        : QWidget(parent),
          m_number(number)
    {
        setFixedSize(ShotList::badge, ShotList::badge);
        setObjectName(QStringLiteral("shotNumber"));
        // The accessible name is the bare number, so assistive tools read the row's position.
        setAccessibleName(QString::number(number));
    }
    int number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Highlight));
        p.drawEllipse(QRectF(rect()));
        // Starts from the system fixed-pitch font, then switches to the application's default
        // family drawn at 13 px bold.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setFamily(QFont().family());
        font.setPixelSize(13);
        font.setBold(true);
        font.setStyleHint(QFont::Monospace);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
};

// A shot's picture, decoded at the size it is shown, framed, with the open
// badge over its top-right corner; a click opens the file.
class ShotPreview : public QWidget {
public:
    ShotPreview(QImage image, QString file, ShotList::Opener opener, QWidget* parent = nullptr)
        : QWidget(parent),
          m_image(std::move(image)),
          m_file(std::move(file)),
          m_opener(std::move(opener))
    {
        setObjectName(QStringLiteral("shotPreview"));
        // The logical size is the decoded pixel size divided by the device pixel ratio: an
        // 1200×840 image at ratio 2 gives a 600×420 widget.
        setFixedSize((QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize());
        setToolTip(ShotList::tr("Open full size"));
        setAccessibleName(ShotList::tr("Open full size"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        // save()/restore() limit the rounded clip to the picture, so the outline drawn afterwards
        // is not clipped.
        p.save();
        p.setClipPath(clip);
        p.drawImage(box, m_image);
        p.restore();
        p.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.10), 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px line on pixel centres inside the widget, so its edge
        // is not cut off.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

        // The open badge: the symbol on a dark circle, 8 in from the corner.
        const double glyph = 11;
        const double side = glyph + 12;
        // The circle is 23 px across, 8 px in from the right and top edges: on a 600-wide preview
        // it spans x 569 to 592.
        const QRectF circle(box.right() - 8 - side, box.top() + 8, side, side);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(circle);
        const double ratio = devicePixelRatioF();
        // The symbol is rendered at the device pixel ratio, so it stays sharp on high-density
        // screens.
        const QImage symbol
            = Symbols::glyph(Symbols::named("arrow.up.left.and.arrow.down.right"), glyph, Qt::white, ratio);
        p.drawImage(QRectF(circle.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), symbol);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left-button release that lands inside the widget opens the file, so dragging off
        // the preview before releasing opens nothing; without an opener nothing happens.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_opener)
            m_opener(QUrl::fromLocalFile(m_file));
        QWidget::mouseReleaseEvent(event);
    }

private:
    QImage m_image;
    QString m_file;
    ShotList::Opener m_opener;
};

// The file decoded at the preview's size; a null image when it is missing,
// no image, or its name could reach outside the folder.
QImage decodePreview(const QString& dir, const QString& file, double ratio)
{
    // The name is checked before the path is built, so a rejected name never reaches the disk.
    if (!ZipReader::safeName(file))
        return {};
    QImageReader reader(QDir(dir).filePath(file));
    // reader.size() comes from the image header; a missing or undecodable file gives an invalid
    // size, which fitted() turns into an empty one.
    const QSize shown = ShotList::fitted(reader.size());
    if (shown.isEmpty())
        return {};
    // The decode happens at physical pixels: a fitted 600×420 at ratio 1.5 is read as 900×630.
    reader.setScaledSize((QSizeF(shown) * ratio).toSize());
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Recording the ratio lets ShotPreview divide the pixel size back to the logical size it was
    // fitted to.
    image.setDevicePixelRatio(ratio);
    ++s_decoded;
    return image;
}

// A row's rounded background with its hairline outline.
class RowFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(ink, 0.08), 1));
        p.setBrush(withAlpha(ink, 0.04));
        p.drawRoundedRect(box, 12, 12);
    }
};

} // namespace

ShotList::ShotList(const QList<SessionEntry>& entries, const QString& dir, QWidget* parent)
    : QWidget(parent),
      m_opener([](const QUrl& file) { QDesktopServices::openUrl(file); })
{
    setObjectName(QStringLiteral("shotList"));
    // The layout must exist before setEntries(), which empties it first.
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    setEntries(entries, dir);
}

ShotList::~ShotList() = default;

void ShotList::setOpener(Opener opener)
{
    m_opener = std::move(opener);
}

void ShotList::setEntries(const QList<SessionEntry>& entries, const QString& dir)
{
    m_dir = dir;
    // takeAt(0) returns null once the layout is empty; the widget is deleted separately because
    // deleting the layout item alone leaves the row widget alive.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<SessionEntry> rows = shown(entries);
    for (qsizetype i = 0; i < rows.size(); ++i)
        m_rows->addWidget(row(rows[i], int(i) + 1));
    // The row count changed, so the parent layout is told to ask for a new size hint.
    updateGeometry();
}

QList<SessionEntry> ShotList::shown(const QList<SessionEntry>& entries)
{
    QList<SessionEntry> kept;
    for (const SessionEntry& entry : entries)
        if (entry.kind.value_or(QString()) != u"overview")
            kept.append(entry);
    return kept;
}

QString ShotList::noteText(const SessionEntry& entry)
{
    // A missing note and a note of only whitespace both end up empty.
    return entry.note.value_or(QString()).trimmed();
}

QSize ShotList::fitted(QSize full)
{
    // Negative or zero sides give an empty size, e.g. 0×100, which makes decodePreview() skip the
    // file.
    if (!full.isValid() || full.isEmpty())
        return {};
    // The image is scaled up as well as down to touch the box: 1200×1200 becomes 420×420 and
    // 300×100 becomes 600×200.
    return full.scaled(previewBox, Qt::KeepAspectRatio);
}

qint64 ShotList::previewsDecoded()
{
    return s_decoded;
}

QWidget* ShotList::row(const SessionEntry& entry, int number)
{
    auto* frame = new RowFrame;
    frame->setObjectName(QStringLiteral("shotRow"));
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(16);
    layout->addWidget(new NumberBadge(number), 0, Qt::AlignTop);

    QImage image = decodePreview(m_dir, entry.file, devicePixelRatioF());
    // With no image the row holds only the badge and the note.
    if (!image.isNull()) {
        // The preview keeps to the top-left of its 600-wide box.
        auto* box = new QWidget;
        // The box has the full preview width, so notes start at the same place in rows whose
        // previews differ in width.
        box->setFixedWidth(previewBox.width());
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        // Through the list, so a later setOpener() reaches rows made before.
        auto open = [this](const QUrl& file) {
            if (m_opener)
                m_opener(file);
        };
        boxLayout->addWidget(new ShotPreview(std::move(image), QDir(m_dir).filePath(entry.file), open), 0,
                             Qt::AlignLeft | Qt::AlignTop);
        boxLayout->addStretch(1);
        layout->addWidget(box, 0, Qt::AlignTop);
    }

    const QString note = noteText(entry);
    // An empty note shows the "No note" placeholder instead of a blank label.
    auto* text = new QLabel(note.isEmpty() ? tr("No note") : note);
    text->setObjectName(QStringLiteral("shotNote"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = text->font();
    font.setPixelSize(14);
    text->setFont(font);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The placeholder is dimmed to 60 % of the text colour and marked "secondary" for style rules.
    if (note.isEmpty()) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, withAlpha(palette.color(QPalette::WindowText), 0.6));
        text->setPalette(palette);
        text->setProperty("secondary", true);
    }
    // Stretch 1 gives the note whatever width the badge and preview box leave.
    layout->addWidget(text, 1, Qt::AlignTop);
    return frame;
}

} // namespace tolvan
