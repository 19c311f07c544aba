#pragma once

#include "session/ElementInfo.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace tolvan {

// The accessibility elements under a point, innermost first: the first is
// the element under the pointer, each next one encloses the one before.
struct ElementChain {
    struct Element {
        QRectF frame; // top-left global points
        ElementInfo info;
        bool operator==(const Element&) const = default;
    };
    QList<Element> elements;
    int start = 0; // the member shown first
    bool operator==(const ElementChain&) const = default;
};

// Where the overlay's box tool finds the elements of other applications.
// chain() runs on a worker thread, one call at a time, and may block for as
// long as the accessibility service takes; it must not touch widgets.
class ElementChainSource {
public:
    virtual ~ElementChainSource();
    // The chain under a point in top-left global points; none where no
    // element answers.
    virtual std::optional<ElementChain> chain(QPointF global) = 0;
};

} // namespace tolvan
