#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tolvan::test {

// Qt's complaints about painting gone wrong: a second painter on one device,
// drawing with a painter that never began, a graphics effect that could not
// draw its widget. Each one means a picture on screen lacks what it should
// show, so a test that meets one fails.
inline bool isPainterWarning(QStringView message)
{
    return message.contains(u"QPainter::") || message.contains(u"Painter not active")
        || message.contains(u"paint device");
}

// The lines of a program's output that are painter warnings.
inline QStringList painterWarnings(const QString& output)
{
    QStringList found;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
        if (isPainterWarning(line))
            found.append(line);
    return found;
}

// Makes every painter warning Qt gives in this test program a failure of the
// running test; the message still goes where Qt sends it.
void failOnPainterWarnings();

} // namespace tolvan::test
