#pragma once

#include "core/VoiceStatus.h"

#include <QRectF>
#include <QRegularExpression>
#include <QString>

#include <map>
#include <optional>

// The note bar's rules that need no window: where the floating panel goes,
// how the island card is laid out, the hint line, and how dictated pieces
// join the typed text. Sizes in logical pixels (one point is one pixel),
// rectangles top-down.
namespace tolvan::NoteBarRules {

inline constexpr double panelWidth = 460;
inline constexpr double fieldWidth = 432; // the floating panel's field
inline constexpr double minField = 22;    // one line
inline constexpr double maxField = 96;    // four lines; beyond, the field scrolls

// The field's height for the height its text needs: whole pixels, 22 to 96;
// 22 when the text cannot tell (zero or less).
double fieldHeight(double fitting);

// The floating panel (460 × `height`) for a captured `area` inside the
// visible frame `visible`: 12 below the area, else 40 above it, else inside
// its lower edge (12 above its bottom), kept 8 from the frame's edges.
QRectF panelFrame(const QRectF& area, const QRectF& visible, double height);

// The parts of the floating panel, in its own coordinates.
struct PanelLayout {
    QRectF status, field;
};
PanelLayout panelLayout(double fieldHeight);

// The island card and its parts: the card in the island's canvas, the rest
// inside the card. No header: `header` is empty; dots only while hearing.
struct IslandLayout {
    QRectF card, header, dots, status, field;
};
IslandLayout islandLayout(const QRectF& notch, bool header, bool hearing, double fieldHeight);
// The card's width over a notch `notchWidth` wide.
double islandWidth(double notchWidth);
// The field's width in the island card.
inline double islandFieldWidth(double notchWidth)
{
    return islandWidth(notchWidth) - 36;
}

// The hint line above the field. `active`: the bar has the keyboard or
// holds text (notes to a shot only); `keyName`: the trigger key to mention.
QString status(VoiceStatus voice, bool standalone, bool active, const std::optional<QString>& keyName);

// The field's text: the typed base, then the dictated chunks in order,
// joined by single spaces.
QString merged(const QString& base, const std::map<int, QString>& chunks);

// The token count in a header's detail ("≈1 200 tok"), highlighted there.
const QRegularExpression& tokenPattern();

} // namespace tolvan::NoteBarRules
