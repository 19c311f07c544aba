#pragma once

#include "session/Agent.h"

#include <QList>
#include <QRectF>
#include <QString>

// A fast token estimate of text by character class, for the prices shown
// beside the images: notes, the fixed lines around each image and the text
// read from it. Pure functions, callable from any thread.
namespace tolvan::TextTokens {

// Characters that make one token, per class of Unicode code points.
struct Rates {
    double cyrillic = 1.9; // U+0400–U+04FF and every other non-ASCII letter
    double latin = 4.0;    // A–Z, a–z
    double digit = 1.2;    // 0–9
    double symbol = 1.5;   // everything else that is not white space
    bool operator==(const Rates&) const = default;
};

Rates rates(Agent agent);

// One word recognized on the frozen screen.
struct FrameWord {
    QString text;
    QRectF box; // frozen-screen pixels, the coordinates of the area rectangles
    int row = 0; // the recognized line the word belongs to
};

// The estimate of a text; 0 for a null or empty one. Code points are walked
// one by one (a letter with a combining mark is two), white space is free,
// and 1 / rate is added per code point in text order, then rounded up.
int estimate(const QString& text, const Rates& rates);

// The tokens of the recognized text written under the picture of an area:
// the words whose box centre lies in the rectangle (the maximum edges are
// outside), each followed by a space, plus one per distinct row, plus 23 for
// the lines around it. 0 when no word's centre is inside.
int underPicture(const QList<FrameWord>& words, const QRectF& rect, const Rates& rates);

} // namespace tolvan::TextTokens
