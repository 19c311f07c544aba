#pragma once

#include "secrets/OCRLine.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// The text of one saved picture, as plain text that keeps its rough layout:
// rows in reading order, indentation and column gaps as spaces, an empty
// line between paragraphs, whatever was hidden as "[hidden]". Stateless.
namespace tolvan::ImageText {

inline constexpr QStringView hiddenMarker = u"[hidden]";

// The text of a picture whose recognized lines are `lines` and whose hidden
// rectangles are `hiding` (both in its pixels, `bounds` its rectangle); none
// when it holds no usable text.
std::optional<QString> text(const QList<OCRLine>& lines, const QList<QRectF>& hiding, const QRectF& bounds);

} // namespace tolvan::ImageText
