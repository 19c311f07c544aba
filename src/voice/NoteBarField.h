#pragma once

#include <QPlainTextEdit>

namespace tolvan {

// The note bar's text field: borderless and clear, wrapping words over as
// many lines as the bar gives it, never holding a line break. Return and
// Enter submit, Escape cancels; pasted line breaks become spaces.
class NoteBarField final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit NoteBarField(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text and puts the caret at its end.
    void setText(const QString& text);
    // The height the text needs at `width`; a line when empty. Measures at
    // most the first few thousand characters: the bar shows four lines.
    double fittingHeight(double width) const;
    void setColors(const QColor& text, const QColor& placeholder, const QColor& caret);

signals:
    void submitted();
    void cancelled();
    void focused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_caret;
};

} // namespace tolvan
