#pragma once

#include <QImage>

// Tells a capture that came out all transparent, the sign of a screen the
// system would not let the program read.
namespace tolvan::BlankImageCheck {

// True when the image has an alpha channel and every alpha byte of its
// 48×48 thumbnail is 0; an image without alpha is never blank. A blank
// answer sets seen().
bool isBlank(const QImage& image);

// Whether any image has tested blank in this process; never reset. Any thread.
bool seen();

} // namespace tolvan::BlankImageCheck
