#pragma once

class QWidget;

namespace tolvan {

// The app's push-button look, for one button or for every button inside a
// view: with prominent false a small bordered button (the panel's plain
// buttons, the settings pages), with prominent true the filled accent button
// of a card's or window's main action. It sets only the border, the fill and
// the padding; font, size and enabled state stay with the caller.
//
// Applied to a container it reaches every plain QPushButton inside it, also
// those added later, while a button that sets a style sheet of its own keeps
// that (its own rules win over the container's). Subclasses of QPushButton
// that paint themselves are not touched. Applying it again replaces the
// earlier choice; the view's other style-sheet rules are kept.
void glassButton(QWidget* view, bool prominent = false);

} // namespace tolvan
