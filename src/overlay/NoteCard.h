#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace tolvan {

// The note's text field: no frame, no background, the text padded 7 × 5
// inside its frame, wrapping at words. Return, Enter, Escape, Tab and
// Ctrl+Backspace are offered to `onCommand` first; a command it does not
// take goes on to the field (Ctrl+Backspace deletes text then).
class NoteField : public QPlainTextEdit {
    Q_OBJECT

public:
    // Key and modifiers → taken.
    std::function<bool(int, Qt::KeyboardModifiers)> onCommand;

    explicit NoteField(QWidget* parent = nullptr);

    // The field's height for a text at a frame width: the wrapped text plus
    // the padding, at least 26, at most `cap`. Only as much text as can
    // fill `cap` is laid out, so a note of any length measures quickly.
    static double heightFor(const QString& text, double width, const QFont& font, double cap);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

// The card that carries the note field under (or above) the active area,
// with a header drawn above the field. Over the screen it draws its own dark
// rounded background; on the island (plain) it draws none.
class NoteCard : public QWidget {
    Q_OBJECT

public:
    // Draws the header into the given rect with the animation phase.
    using Header = std::function<void(QPainter&, const QRectF&, double phase)>;

    explicit NoteCard(QWidget* parent = nullptr);

    NoteField* field() const { return m_field; }
    QWidget* canvas() const { return m_canvas; }

    void setHeader(Header header);
    void setPlain(bool plain);
    bool isPlain() const { return m_plain; }
    // The header's bars move 12 times a second while animating; the timer
    // runs only then.
    void setAnimating(bool animating);
    bool isAnimating() const { return m_animating; }
    double phase() const { return m_phase; }
    // The card's height for a field height.
    static double heightFor(double fieldHeight) { return fieldHeight + 38; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    void tick();
    void layoutParts();

    NoteField* m_field;
    QWidget* m_canvas;
    QTimer* m_timer;
    Header m_header;
    double m_phase = 0;
    bool m_plain = false;
    bool m_animating = false;
};

} // namespace tolvan
