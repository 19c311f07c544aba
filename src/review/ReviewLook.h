#pragma once

#include "inbox/EditState.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace tolvan {

// The look the review windows share, the maker's and the reviewer's: text
// sizes, the secondary and state colours, labels in a share of the text
// colour, rounded tinted boxes, a symbol before a text, dates, the state
// pill and texts cut to a number of lines. Colours follow the palette when
// it changes.
namespace ReviewLook {

// How strongly a label's text shows: the text colour, 60 % or 40 % of it.
enum class Ink { primary, secondary, tertiary };

QFont sized(int pixels, QFont::Weight weight = QFont::Normal);
// The palette's text colour at a fraction of its opacity.
QColor textAt(const QWidget* widget, double alpha);
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
QColor orange();
QColor red();
QColor green();
QColor blue();
QColor gray();

// A plain-text label in `pixels` and `weight`, in `ink`; a fainter ink
// keeps its share when the palette changes.
QLabel* label(const QString& text, int pixels, QFont::Weight weight = QFont::Normal, Ink ink = Ink::primary);
// The widget's text drawn in a fixed colour (orange, green …) instead.
void paint(QWidget* widget, const QColor& colour);
// The symbol before the label, both in `colour` (the label's ink when none).
QWidget* withSymbol(const QString& symbol, QLabel* label, std::optional<QColor> colour = std::nullopt);

// A moment as the review windows write it, in the user's locale: the date
// abbreviated, the time short ("13 Dec 2026, 14:05").
QString dateTime(const QDateTime& at);

// What a screen reader reads for texts shown one under the other: each on
// one line (its own line breaks become spaces), joined into sentences by
// ". " (or a space after a text that ends a sentence itself), the empty
// ones left out. A huge text is read only as far as `each` characters.
QString spoken(const QStringList& texts, qsizetype each = 500);

// The reviewer's name of a state: "Sent" for sent, "Done — check it" for
// done, the state's title for every other.
QString reviewerColumn(EditState state);
// The line of an empty column of that key state.
QString reviewerEmpty(EditState state);
// The colour of a state's pill.
QColor stateColour(EditState state, const QWidget* widget);
// The state pill: the reviewer's name of the state on a capsule of its colour.
QWidget* pill(EditState state, const QWidget* palette);

// A link-styled button with a symbol before its text.
QAbstractButton* link(const QString& text, const QString& symbol, QWidget* palette);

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

} // namespace ReviewLook

// Pieces of plain text one under the other, each wrapped to the widget's
// width and cut after its own number of lines with "…", a piece optionally
// led by a glyph. One widget paints them all (a card's texts), and any
// length of text lays out in time: only the lines shown are laid out. The
// whole texts together are its accessible name.
class ClampedText : public QWidget {
    Q_OBJECT

public:
    struct Piece {
        QString name;
        QString text;
        QFont font;
        QColor colour;
        int maxLines = 1;
        QImage glyph; // drawn before the first line, a line high
    };

    ClampedText(QList<Piece> pieces, int spacing, QWidget* parent = nullptr);
    // One piece.
    ClampedText(const QString& text, const QFont& font, const QColor& colour, int maxLines, QWidget* parent = nullptr);

    bool has(const QString& name) const;
    // The whole text of the piece of that name (empty: the first).
    QString text(const QString& name = {}) const;
    // Its lines as drawn at the current width.
    QStringList shownLines(const QString& name = {}) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Piece* piece(const QString& name) const;
    int textWidth(const Piece& piece, int width) const;
    // Every piece's lines at `width`, kept for the last few widths asked:
    // a layout asks many times.
    const QList<QStringList>& linesAt(int width) const;

    QList<Piece> m_pieces;
    int m_spacing;
    // A few widths: a scroll area asks with and without its scroll bar.
    mutable QList<QPair<int, QList<QStringList>>> m_cache;
    mutable int m_wide = -1; // the width it would like, once worked out
};

// `text` as at most `maxLines` lines of at most `width` pixels in `font`,
// the last one cut with "…" when more would follow.
QStringList clampedLines(const QString& text, const QFont& font, int width, int maxLines);

} // namespace tolvan
