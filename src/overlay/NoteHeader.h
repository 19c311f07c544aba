#pragma once

#include "core/VoiceStatus.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPaintDevice;

// The header of the note card: the area's number, "Note for area N", the
// trigger key as a cap while voice is ready, and a chip with the voice
// status (five moving bars while speech is heard). Drawn in the plain look
// (over the screen) or the island's.
namespace tolvan::NoteHeader {

struct Chip {
    QString text;
    QColor textColor;
    QColor fill;
    bool operator==(const Chip&) const = default;
};

// The chip of a status; none for idle and off.
std::optional<Chip> chip(const VoiceStatus& status, bool island);

// The width the chip and the key cap take at the header's right.
double rightWidth(const VoiceStatus& status, const QString& key, const QPaintDevice* device);

// The narrowest card whose header holds the title and any listening
// state's chip and key: the card keeps its width while the user speaks.
double minCardWidth(int number, const QString& key, const QPaintDevice* device);

// Draws the header into `rect` (20 high); phase moves the bars.
void draw(QPainter& painter, int number, const VoiceStatus& status, const QString& key, const QRectF& rect,
          double phase, bool island, const QColor& accent);

} // namespace tolvan::NoteHeader
