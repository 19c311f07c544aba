#pragma once

#include "island/Notch.h"
#include "overlay/HUD.h"
#include "overlay/OverlayHints.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

// The island the overlay grows around the notch (or the virtual notch at
// the top centre): its two ears carry the area count and the finishing
// keys; near the pointer it opens downward with the voice line, the note
// card and the tool hints, and it moves that content into a second island
// at the bottom edge when it would cover an area. A pure layout: facts in,
// outlines, forms, alphas, texts and the card's frame out.
namespace tolvan::IslandLayout {

// The widest ear so far for a number of areas: it never shrinks while that
// number stays.
struct HeldEar {
    qsizetype areas = 0;
    double width = 0;
    bool operator==(const HeldEar&) const = default;
};

struct Inputs {
    QRectF notch;  // N, view points
    QRectF bounds; // the view
    bool multiRegion = true;
    QList<QRectF> areas;
    std::optional<QRectF> drag; // the press's rect once it went 5 or more
    bool pressed = false;       // the left button is down
    QString areasShown;
    QString areasWidest;
    bool clickTakesWindow = true;
    std::optional<HUD::Line> recipient;
    // The voice line, only while the note card is hidden.
    std::optional<HUD::Line> voice;
    QString voiceName;
    bool notchOpen = false; // the pointer is near the island
    // The note card shows for a valid active area.
    bool card = false;
    double cardTextHeight = 26; // the field's height, kept to 26–200
    double cardMinWidth = 0;
    HeldEar held;
};

// Widths of lines in the island's fonts.
struct Measure {
    std::function<double(const HUD::Line&)> ear;   // E: 12.5 pt medium, equal digits
    std::function<double(const HUD::Line&)> hint;  // 13 pt medium
    std::function<double(const HUD::Line&)> row;   // 12 pt
    std::function<double(const QString&)> title;   // 11 pt semibold
};

struct Result {
    // Single-area drag: the island fades out and keeps its last layout.
    bool fadeOut = false;

    HUD::Line left, keys;
    QList<HUD::Line> extra;
    QList<OverlayHints::Column> grid;
    QList<double> columnWidths;
    QList<HUD::Line> hints;
    bool hintsOn = false;
    double gridWidth = 0;
    int gridRows = 0;

    HeldEar held;
    double closedWidth = 0;
    double openWidth = 0;
    double extraHeight = 0; // X
    double cardHeight = 0;
    double body = 0;        // B
    bool down = false;
    QRectF top;             // the top outline's body
    QRectF bottom;          // the bottom island's rect
    double topAlpha = 1;
    std::optional<QRectF> cardFrame;
    Notch::Form topForm;
    Notch::Form bottomOpen;
    Notch::Form bottomClosed;
    QString signature;
};

Result layout(const Inputs& inputs, const Measure& measure);

// The form the first outline grows from: the launcher's resting island,
// else the notch, else a 2 × 2 dot for a notch without width.
Notch::Form startForm(const std::optional<Notch::Form>& resting, const QRectF& notch);

} // namespace tolvan::IslandLayout
