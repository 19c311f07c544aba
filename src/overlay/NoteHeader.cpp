/*
 * Draws and measures the note card's header. chip maps a voice status to a text and two colours.
 * rightWidth and minCardWidth predict the room the chip and the key cap take. draw lays out the
 * dot and title from the left, then the key cap and the chip from the right. The measures use the
 * same font and paddings as draw, and the island flag changes only colours, never texts, so the
 * widths hold in both looks.
 */
#include "overlay/NoteHeader.h"

#include "core/Brand.h"
#include "overlay/HUD.h"
#include "overlay/OverlayDrawing.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvan::NoteHeader {

namespace {

using Kind = VoiceStatus::Kind;

using OverlayDrawing::white;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QFont chipFont(const QPaintDevice* device)
{
    return OverlayDrawing::viewFont(11, QFont::DemiBold, device);
}

bool showsKey(const VoiceStatus& status)
{
    // The key cap shows only while muted, listening or hearing.
    return status.kind == Kind::muted || status.kind == Kind::listening || status.kind == Kind::hearing;
}

QString title(int number)
{
    return QCoreApplication::translate("tolvan::NoteHeader", "Note for area %1").arg(number);
}

double keyWidth(const QString& key, const QPaintDevice* device)
{
    return HUD::width({HUD::Run::keyCap(key)}, HUD::keyFont(device), device);
}

} // namespace

std::optional<Chip> chip(const VoiceStatus& status, bool island)
{
    // Each colour is picked once: a Brand colour on the island, otherwise white or a system colour
    // with alpha.
    const QColor quietText = island ? Brand::muted() : white(0.7);
    const QColor quietFill = island ? Brand::capFill() : white(0.1);
    const QColor voiceText = island ? Brand::violet() : QColor::fromRgbF(0.45f, 0.7f, 1.0f);
    const QColor voiceFill = island ? Brand::violetTint() : withAlpha(HUD::systemBlue(), 0.2);
    const QColor errorText = island ? Brand::error() : HUD::systemOrange();
    const QColor errorFill = island ? Brand::errorTint() : withAlpha(HUD::systemOrange(), 0.18);
    switch (status.kind) {
    case Kind::downloading:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Model downloading · %1 %").arg(status.percent),
            quietText, quietFill };
    case Kind::muted:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Microphone off"), quietText, quietFill };
    case Kind::loading:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Voice getting ready…"), quietText, quietFill };
    case Kind::listening:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Speak"), island ? Brand::text() : white(0.85),
            island ? Brand::capFill() : white(0.12) };
    case Kind::hearing:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Listening"),
            island ? Brand::ember() : QColor::fromRgbF(1.0f, 0.54f, 0.5f),
            island ? Brand::emberTint() : withAlpha(HUD::systemRed(), 0.18) };
    case Kind::transcribing:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Transcribing…"), voiceText, voiceFill };
    case Kind::finishing:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Finishing…"), voiceText, voiceFill };
    case Kind::noPermission:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "No microphone access"), errorText, errorFill };
    case Kind::noModel:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Speech model not downloaded"), errorText,
            errorFill };
    case Kind::failed:
        return Chip { QCoreApplication::translate("tolvan::NoteHeader", "Voice error — see the log"), errorText,
            errorFill };
    case Kind::idle:
    // Idle and off give no chip, so rightWidth is 0 for them.
    case Kind::off: return std::nullopt;
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

double rightWidth(const VoiceStatus& status, const QString& key, const QPaintDevice* device)
{
    const std::optional<Chip> c = chip(status, false);
    if (!c)
        return 0;
    // Matches draw's pill width, pad + 8 + text + 9: a 50 pt text gives 79, or 91 while hearing; a
    // 30 pt key cap adds 36.
    double width = QFontMetricsF(chipFont(device), device).horizontalAdvance(c->text) + 9
                   + (status.kind == Kind::hearing ? 32 : 20);
    if (!key.isEmpty() && showsKey(status))
        width += keyWidth(key, device) + 6;
    return width;
}

double minCardWidth(int number, const QString& key, const QPaintDevice* device)
{
    double right = 0;
    // Only these five states are measured; in the download, loading and error states a wider chip
    // can make draw drop the title.
    for (const Kind kind : {Kind::muted, Kind::listening, Kind::hearing, Kind::transcribing, Kind::finishing})
        right = std::max(right, rightWidth(VoiceStatus(kind), key, device));
    const double titleWidth = QFontMetricsF(chipFont(device), device).horizontalAdvance(title(number));
    // 22 is the dot and its gap before the title and 14 the gap before the right part. 28 matches
    // the canvas's 14 pt inset on each side in NoteCard::layoutParts.
    return std::ceil(titleWidth + 22 + 14 + right) + 28;
}

void draw(QPainter& painter, int number, const VoiceStatus& status, const QString& key, const QRectF& r,
          double phase, bool island, const QColor& accent)
{
    const QPaintDevice* device = painter.device();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every part is centred on this line.
    const double m = r.center().y();

    // The number in its dot.
    const QRectF dot(r.left(), m - 8, 16, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(island ? Brand::violet() : accent);
    painter.drawEllipse(dot);
    painter.setFont(OverlayDrawing::viewFont(10, QFont::Bold, device));
    painter.setPen(island ? Brand::ink() : QColor(Qt::white));
    painter.drawText(dot, Qt::AlignCenter, QString::number(number));

    // The title, only where the chip and the key leave room for it whole.
    const QFont font = chipFont(device);
    const QFontMetricsF metrics(font, device);
    const QString heading = title(number);
    const double right = rightWidth(status, key, device);
    // The same sum as in minCardWidth, so on a card of that width the title shows whole.
    if (r.width() >= metrics.horizontalAdvance(heading) + 22 + 14 + right) {
        painter.setFont(font);
        painter.setPen(island ? Brand::muted() : white(0.62));
        painter.drawText(QRectF(r.left() + 22, r.top(), r.width() - 22, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         heading);
    }

    const std::optional<Chip> c = chip(status, island);
    if (c) {
        double at = r.right();
        // The cap is drawn only while the header has 22 to spare beyond the right part; otherwise
        // the chip alone sits at the right edge.
        if (!key.isEmpty() && showsKey(status) && r.width() >= right + 22) {
            const HUD::Line cap{HUD::Run::keyCap(key)};
            const double w = HUD::width(cap, HUD::keyFont(device), device);
            HUD::draw(painter, cap, at - w, m, HUD::keyFont(device), island);
            // The chip then ends 6 left of the cap.
            at -= w + 6;
        }
        const bool hearing = status.kind == Kind::hearing;
        const double pad = hearing ? 24 : 12;
        // pad is 24 while hearing, leaving room for the bars, and 12 otherwise for the dot.
        const double w = pad + 8 + metrics.horizontalAdvance(c->text) + 9;
        const QRectF pill(at - w, m - 10, w, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c->fill);
        painter.drawRoundedRect(pill, 10, 10);
        painter.setBrush(c->textColor);
        if (hearing) {
            for (int i = 0; i < 5; ++i) {
                // Each bar is 3–10 pt high, its phase 0.9 on from the one before, 2 wide and 4
                // apart; the five bars span 8–26 from the pill's left.
                const double h = std::abs(std::sin(phase + 0.9 * i)) * 7 + 3;
                painter.drawRoundedRect(QRectF(pill.left() + 8 + 4 * i, m - h / 2, 2, h), 1, 1);
            }
        } else {
            painter.drawEllipse(QRectF(pill.left() + 8, m - 3, 6, 6));
        }
        painter.setFont(font);
        painter.setPen(c->textColor);
        // The text starts 8 + pad into the pill: at 20 normally, at 32 while hearing.
        painter.drawText(QRectF(pill.left() + 8 + pad, pill.top(), pill.width(), pill.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, c->text);
    }
    painter.restore();
}

} // namespace tolvan::NoteHeader
