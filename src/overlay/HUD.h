#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QPainter;
class QPaintDevice;

// Styled lines of the overlay's hints, voice line and island: a line is a
// list of runs laid out left to right 6 apart, drawn either in a dark pill
// (white text) or on the island (the brand's colours).
namespace tolvan::HUD {

struct Run {
    enum class Kind {
        text,    // normal text in the line's font
        dim,     // dimmed text (the "·" separators)
        small,   // secondary text in the small font
        key,     // a key cap
        mainKey, // the key that finishes: a filled cap
        dot,     // an 8 pt round dot of `color`
        dots,    // the sign of speech being heard
    };
    Kind kind = Kind::text;
    QString text;
    QColor color;

    static Run plain(const QString& text) { return {Kind::text, text, {}}; }
    static Run dimmed(const QString& text) { return {Kind::dim, text, {}}; }
    static Run smallText(const QString& text) { return {Kind::small, text, {}}; }
    static Run keyCap(const QString& text) { return {Kind::key, text, {}}; }
    static Run mainKeyCap(const QString& text) { return {Kind::mainKey, text, {}}; }
    static Run dotOf(const QColor& color) { return {Kind::dot, {}, color}; }
    static Run hearing() { return {Kind::dots, {}, {}}; }
    bool operator==(const Run&) const = default;
};
using Line = QList<Run>;

// The colours the voice lines name, as the desktop shows them.
QColor systemGrey();
QColor systemOrange();
QColor systemRed();
QColor systemBlue();

// 11 pt semibold for key caps, 12 pt for small text.
QFont keyFont(const QPaintDevice* device);
QFont smallFont(const QPaintDevice* device);

// The font and colour a run is drawn with.
struct Attributes {
    QFont font;
    QColor color; // invalid for dots
};
Attributes attrs(const Run& run, const QFont& font, bool island, const QPaintDevice* device);

// The width of a line: its runs plus 6 between neighbours; a key adds 12 for
// its cap, a dot is 8, the dots 18; an empty line is 0.
double width(const Line& line, const QFont& font, const QPaintDevice* device);

// Draws the line from x, every run vertically centred on midY.
void draw(QPainter& painter, const Line& line, double x, double midY, const QFont& font, bool island);

// The island's sign of speech being heard: five ember bars from x, 18 wide,
// centred on midY. Leaves the painter's brush and pen changed.
void drawVoiceBars(QPainter& painter, double x, double midY);

// The text with the first occurrence of `key` as a key cap between the
// trimmed parts before and after it; one text run when there is no key.
Line split(const QString& text, const QString& key);

// The first token count in a text ("≈1 234 tok", "56 ток"): its start and
// length, or (-1, 0) when there is none.
std::pair<qsizetype, qsizetype> tokenCount(const QString& text);

} // namespace tolvan::HUD
