#pragma once

#include <QWidget>

namespace tolvan::welcome {

// A drawing of the top edge of a screen with the island hanging from it and
// its three ready dots: where Tolvan waits for a shot.
class NotchGlyph : public QWidget {
    Q_OBJECT

public:
    explicit NotchGlyph(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {44, 22}; }
    // The three dots' rectangles, in the glyph's coordinates.
    QList<QRectF> dotRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF notchRect() const;
};

} // namespace tolvan::welcome
