#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tolvan {

// The foot of a window that sends something: the line with the last
// attempt's problem, then a row of what leads it (optional), "Sending…"
// with a spinner while it sends, "Cancel" (also Escape) and the sending
// button, the default. The window connects the buttons, names the problem
// line and gives the sending button its text.
struct SendFooter {
    QLabel* problem = nullptr;
    QWidget* progress = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* send = nullptr;

    // Adds the footer to the end of `column`, drawn in `window`'s palette,
    // the problem in `problemColour`; both the problem and the progress
    // start hidden.
    static SendFooter add(QVBoxLayout& column, const QWidget& window, const QColor& problemColour,
                          QWidget* lead = nullptr);

    // Shows the problem (none hides the line) and the progress while sending.
    void show(const std::optional<QString>& problemText, bool sending) const;
};

} // namespace tolvan
