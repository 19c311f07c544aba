#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

// The accessibility trees of other applications (AT-SPI on Linux). Every
// read happens inside visit(), which runs its work where the tree may be
// read (one thread of the tree's own) and waits for it; a Node names an
// element only during the visit that found it. Each call into another
// application is bounded by the tree's time-out; once a call ran into it
// (the application hangs), stalled() stays true for the rest of the visit
// and every further call answers nothing at once, so a walk over a stopped
// application costs one time-out.
class AccessibilityTree {
public:
    using Node = quint64;

    // What an element says about itself. Coordinates are desktop pixels.
    struct Texts {
        QString name;
        QString description;
        QString accessibleId;                 // empty when it has none
        QHash<QString, QString> attributes;   // its object attributes ("id", "class" …)
    };
    struct States {
        bool editable = false;
        bool singleLine = false;
        bool vertical = false;   // scroll bars, sliders, separators …
        bool horizontal = false;
    };
    // What an element with a value (a scroll bar, a slider) says of it, in
    // the element's own units: toolkits give scroll bars in pixels.
    struct Value {
        double current = 0;
        double minimum = 0;
        double maximum = 0;
        bool operator==(const Value&) const = default;
    };
    // An element kept beyond the visit that found it; 0 is none.
    using Handle = quint64;

    virtual ~AccessibilityTree();

    // Whether the accessibility bus answers at all.
    virtual bool available() = 0;

    // Runs `work` on the tree's thread and waits for it; the calls below are
    // made only from inside it. Any thread but the tree's own.
    virtual void visit(const std::function<void()>& work) = 0;
    // The same with a time-out of its own for every call of this visit (a
    // nested visit keeps the outer one's).
    virtual void visit(const std::function<void()>& work, std::chrono::milliseconds timeout) = 0;

    // The application element of a process.
    virtual std::optional<Node> application(qint32 pid) = 0;
    virtual QList<Node> children(Node node) = 0;
    // The child of `node` under a desktop pixel; none when no child is there.
    virtual std::optional<Node> childAt(Node node, QPoint pixel) = 0;
    virtual std::optional<Node> parent(Node node) = 0;
    // The role's name as the service spells it ("push button", "frame" …);
    // none when it cannot be read.
    virtual std::optional<QString> role(Node node) = 0;
    virtual States states(Node node) = 0;
    // The element's extents on the desktop; none without a component.
    virtual std::optional<QRect> extents(Node node) = 0;
    virtual Texts texts(Node node) = 0;
    // The element's value; none without one.
    virtual std::optional<Value> value(Node node) = 0;

    // Keeps an element for later visits (no call into its application);
    // 0 for a node this visit does not know.
    virtual Handle hold(Node node) = 0;
    // The element kept, as a node of this visit; none once forgotten. Not
    // a call: whether the element still answers shows in the next one.
    virtual std::optional<Node> held(Handle handle) = 0;
    // Lets a kept element go. Any thread, inside a visit or not.
    virtual void forget(Handle handle) = 0;

    // A call of this visit ran into the time-out.
    virtual bool stalled() const = 0;
    // Calls into other applications made during this visit.
    virtual int calls() const = 0;
};

} // namespace tolvan
