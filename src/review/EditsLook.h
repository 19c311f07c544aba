#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

#include <QLabel>

// The look the maker's edits windows share: rounded tinted boxes, texts at
// fixed sizes in the window's text colour or a fainter one, a symbol before
// a text. Colours follow the palette when it changes.
namespace tolvan::EditsLook {

// How strongly a text shows: the text colour, 60 % or 35 % of it, or a
// colour of its own.
enum class Ink { primary, secondary, tertiary };

QFont font(int pixels, QFont::Weight weight = QFont::Normal, bool monospacedDigits = false);
// A plain-text label at that size.
QLabel* label(const QString& text, int pixels, QFont::Weight weight = QFont::Normal, Ink ink = Ink::primary);
// The label drawn in a fixed colour (orange, green …) instead.
void paint(QLabel* label, const QColor& colour);
// The symbol before the label, both in `colour` (the label's ink when none).
QWidget* withSymbol(const QString& symbol, QLabel* label, std::optional<QColor> colour = std::nullopt);
QColor orange();
QColor green();

// A box with a rounded, tinted background and an optional hairline. The
// tint is the palette's text colour (or `colour`) at `alpha`.
class Box : public QWidget {
public:
    explicit Box(double radius, double alpha, QWidget* parent = nullptr);
    void setColour(std::optional<QColor> colour);
    void setFill(QPalette::ColorRole role);
    void setOutline(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    double m_alpha;
    double m_outline = 0;
    std::optional<QColor> m_colour;
    std::optional<QPalette::ColorRole> m_fill;
};

// A wrapping label shown on at most `lines` lines at its width: the rest
// is cut and ends in "…". The whole text stays its tooltip.
class ClampedLabel : public QLabel {
public:
    ClampedLabel(const QString& text, int lines, QWidget* parent = nullptr);
    const QString& full() const { return m_full; }
    // The text as it shows at `width` pixels in `font`.
    static QString clamped(const QString& text, const QFont& font, int width, int lines);

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_full;
    int m_lines;
    int m_width = -1;
};

// A date and time as the edits windows write them: "13 Dec 2026, 14:05".
QString dateTime(const QDateTime& when);

} // namespace tolvan::EditsLook
