#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

// The colour palette of every custom-drawn surface (the island and its
// launcher, the note bar, the page-capture progress, the selection overlay)
// and the check mark of island messages and the note bar's header.
// All colours are sRGB.
namespace tolvan::Brand {

QColor text();       // main text on the dark surfaces
QColor muted();      // secondary text
QColor dim();        // dim text in the note bar and the overlay
QColor violet();     // the accent: ready dots, the check-mark stroke, highlights
QColor ember();      // the something-new dot and warm highlights
QColor ink();        // near-black ink in the overlay's HUD and note header
QColor error();      // the cannot-capture dot and error text
QColor capFill();    // fill of drawn key caps
QColor capEdge();    // edge of drawn key caps
QColor hover();      // hover highlight in the launcher
QColor violetTint(); // the check mark's disc, tinted backgrounds
QColor emberTint();  // tinted background in the note header
QColor errorTint();  // error background in the note header
QColor panel();      // fill of the launcher's tip bubble
QColor panelEdge();  // edge of the launcher's tip bubble

// Draws the check mark centred on `center`: a violet-tinted disc of diameter
// 20 and a violet tick. The painter's y axis points down, as in every
// widget, so the short leg goes down-right and the long leg up-right.
void drawCheck(QPainter& painter, QPointF center);

} // namespace tolvan::Brand
