#pragma once

// The words a picture of the screen shows, read as a user reads them: by the
// program's own text recognizer, in English.
#include "platform/Platform.h"
#include "secrets/SecretScanner.h"

#include <QImage>
#include <QString>

namespace tolvan::test {

// The lines read, each ending in a line feed; empty when nothing was read.
inline QString readText(const QImage& image)
{
    const SecretScanner::Reading lines =
        SecretScanner::recognize(image, {QStringLiteral("en-US")}, Platform::shared().textReader());
    QString text;
    for (const OCRLine& line : lines.value_or(QList<OCRLine>{}))
        text += line.raw + u'\n';
    return text;
}

} // namespace tolvan::test
