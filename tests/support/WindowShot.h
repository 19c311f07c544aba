#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace tolvan::test {

// A mapped window as the X server has it, grabbed to a PNG, and the checks a
// person makes of a window at a glance: something is drawn, every text is
// shown whole, the controls are there.
struct WindowShot {
    QImage image;
    QString path; // where the PNG was written, empty when it was not

    // Grabs `window` (shown and mapped) and writes <folder>/<name>.png; the
    // folder is the test's output folder (tolvan-window-shots in the
    // temporary folder) unless one is given.
    static WindowShot take(QWidget& window, const QString& name, const QString& folder = {});
    // take(), once the window's first paint has reached the server: a window
    // is shown, even active, a moment before that on a loaded machine. Blank
    // after `ms`, it never painted.
    static WindowShot painted(QWidget& window, const QString& name, const QString& folder = {}, int ms = 5000);
    // The test's output folder for pictures.
    static QString outputFolder();

    // True when the picture has fewer than a handful of colours.
    bool blank() const;
};

// Expects every visible label and button of `window` to show its text
// whole: a text that does not wrap is no wider than its widget, a wrapping
// one no taller; a list's rows no wider than the list.
void expectTextsFit(QWidget& window);
// Expects a visible widget of each object name inside `window`'s rectangle.
void expectControls(QWidget& window, const QStringList& objectNames);

} // namespace tolvan::test
