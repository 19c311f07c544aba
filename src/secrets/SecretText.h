#pragma once

#include "secrets/SecretScanner.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Secrets in a plain text the program writes out (a window's title, an
// application's name): the places the rules find one, and the places that
// show a value already found elsewhere, such as on the screen of the same
// shot. Such a place is written "[hidden]", as in the text read from a
// picture. Stateless; any thread.
namespace tolvan::SecretText {

// Pieces of a value found elsewhere that are shorter than this are not
// taken for it (a key's first characters may be a word of the text) …
inline constexpr qsizetype shortestPiece = 12;
// … unless the text was cut short there: the start of a value just before
// an ellipsis, or its end just after one, counts from this many units, as a
// window manager shortens a long title in the middle
// ("API_KEY=sk-proj-abcde…56789ABCDEFGH; sleep 1e5").
inline constexpr qsizetype shortestEdge = 4;
// Values shorter than this are never looked for.
inline constexpr qsizetype shortestValue = 4;

// A place of a text that shows one of the values looked for.
struct Shown {
    SecretScanner::TextRange range;
    qsizetype value = 0; // its index in the values
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Looks for values found elsewhere in texts: where a text shows a value
// whole, a piece of one at least shortestPiece units long, or at an ellipsis
// ("…", or two or more ".") the start of one before it or the end of one
// after it, at least shortestEdge units long. Compared as the rules read
// text (look-alikes mapped to ASCII). Made once for many texts: the pieces
// are looked up, so a text costs about its length whatever the values.
class ValueFinder {
public:
    explicit ValueFinder(const QStringList& values);

    bool isEmpty() const { return m_values.isEmpty(); }
    // The places of `text` that show a value, in text order; they may
    // overlap. Only the first maxEllipses ellipses of a text are looked at.
    QList<Shown> shown(QStringView text) const;

    static constexpr qsizetype maxEllipses = 64;

private:
    struct Value {
        QString text; // as the rules read it
        qsizetype index = 0;
    };
    QList<Value> m_values;
    // Every piece of shortestPiece units of the longer values, with the
    // values (positions in m_values) that hold it.
    QHash<QString, QList<qsizetype>> m_pieces;
};

// The places of `text` that hold a secret, in order, none overlapping: the
// rules' hits and the places that show a value of `found` (ValueFinder).
QList<SecretScanner::TextRange> places(QStringView text, const QStringList& found = {});

// `text` with each of those places written "[hidden]"; the text itself when
// it holds none.
QString masked(const QString& text, const QStringList& found = {});

} // namespace tolvan::SecretText
