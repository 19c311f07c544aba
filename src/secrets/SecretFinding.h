#pragma once

#include <QHashFunctions>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace tolvan {

// One possible secret found on an image: what it is, where to paint over it
// and the text that was read there.
struct SecretFinding {
    enum class Kind { apiKey, token, password, privateKey, connectionString };

    // The readable labels double as stored values (log lines, summaries and
    // the hidden kinds a saved image records), so they never change.
    static QString toString(Kind kind);
    // Exactly one of the five labels, case-sensitive; anything else is nothing.
    static std::optional<Kind> fromString(const QString& text);

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::token;
    QString label;
    // The area to paint over, margin included and clipped to the image, in
    // pixels of the recognized image (origin top left, y down).
    QRectF rect;
    // The secret as read, after look-alike normalization; for a key block the
    // block's first line as recognized.
    QString text;
    // Set on a place that shows again, whole or in part, the value of
    // another finding of the same image (its id): such a place is hidden or
    // kept with that finding, not asked about on its own.
    std::optional<QUuid> sameAs;

    // The text with most of it replaced by bullets, counted in user-perceived
    // characters: below 11 all bullets, otherwise the first min(n/4, 6), six
    // bullets and the last 4.
    QString masked() const;

    // A finding is identified by its id alone.
    friend bool operator==(const SecretFinding& a, const SecretFinding& b) { return a.id == b.id; }
};

// Hashed through the readable label, the value the kind is stored as.
size_t qHash(SecretFinding::Kind kind, size_t seed = 0) noexcept;

} // namespace tolvan
