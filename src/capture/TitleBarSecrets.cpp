#include "capture/TitleBarSecrets.h"

#include "secrets/SecretScanner.h"
#include "secrets/SecretText.h"

#include <QRegion>
#include <QStringList>

namespace tolvan::TitleBarSecrets {

QList<QRect> visible(const QRect& strip, const QList<QRect>& inFront, const QRect& shot)
{
    QRegion shown(strip.intersected(shot));
    for (const QRect& front : inFront)
        shown -= front;
    QList<QRect> out;
    for (const QRect& r : shown)
        out.append(r.translated(-shot.topLeft()));
    return out;
}

QList<SecretFinding> places(const QList<WindowList::Window>& windows, const QList<SecretFinding>& findings,
                            const QRect& shot, qint64 ownPid)
{
    // The values found on the shot, each with the finding it goes with.
    QStringList values;
    QList<const SecretFinding*> owners;
    for (const SecretFinding& f : findings)
        if (f.kind != SecretFinding::Kind::privateKey && !f.sameAs && !values.contains(f.text)) {
            values.append(f.text);
            owners.append(&f);
        }
    const SecretText::ValueFinder finder(values);

    QList<SecretFinding> out;
    QList<QRect> inFront;
    for (const WindowList::Window& w : windows) {
        const bool own = w.pid && *w.pid == ownPid;
        if (!own && w.titleBar && !w.title.isEmpty()) {
            std::optional<SecretFinding> place;
            if (const QList<SecretText::Shown> shown = finder.shown(w.title); !shown.isEmpty()) {
                const SecretFinding& owner = *owners[shown.first().value];
                place = SecretFinding{};
                place->kind = owner.kind;
                place->label = owner.label;
                place->text = owner.text;
                place->sameAs = owner.id;
            } else if (!SecretText::places(w.title).isEmpty()) {
                const QList<SecretScanner::Hit> hits = SecretScanner::hits(w.title);
                place = SecretFinding{};
                if (!hits.isEmpty()) {
                    place->kind = hits.first().kind;
                    place->label = hits.first().label;
                    place->text = w.title.sliced(hits.first().range.start, hits.first().range.length);
                } else {
                    place->label = SecretFinding::toString(place->kind);
                    place->text = w.title;
                }
            }
            if (place) {
                // A strip cut in parts by the windows in front is asked
                // about once: the parts after the first go with it.
                std::optional<QUuid> first = place->sameAs;
                for (const QRect& r : visible(*w.titleBar, inFront, shot)) {
                    SecretFinding part = *place;
                    part.id = QUuid::createUuid();
                    part.rect = QRectF(r);
                    part.sameAs = first;
                    if (!first)
                        first = part.id;
                    out.append(part);
                }
            }
        }
        if (!own && w.bounds)
            inFront.append(*w.bounds);
    }
    return out;
}

} // namespace tolvan::TitleBarSecrets
