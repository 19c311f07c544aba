#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

// The symbols the program's rows and panels show, named as the rest of the
// program names them ("gearshape", "pin.slash" …).
namespace tolvan::Symbols {

// A symbol's name as the sources write it, Symbols::named("gearshape"): the
// symbols test finds every name written so and checks each draws a glyph of
// its own.
inline QString named(const char* name)
{
    return QString::fromLatin1(name);
}

// A theme icon of the same meaning where the desktop's theme has one, else
// a glyph drawn here; never empty.
QIcon icon(const QString& name);

// The symbol as a glyph of one colour, `points` tall at `ratio` device
// pixels per point: the shape of the icon filled with `colour`.
QImage glyph(const QString& name, double points, const QColor& colour, double ratio = 1);

} // namespace tolvan::Symbols
