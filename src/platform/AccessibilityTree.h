#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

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
    };

    virtual ~AccessibilityTree();

    // Whether the accessibility bus answers at all.
    virtual bool available() = 0;

    // Runs `work` on the tree's thread and waits for it; the calls below are
    // made only from inside it. Any thread but the tree's own.
    virtual void visit(const std::function<void()>& work) = 0;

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

    // A call of this visit ran into the time-out.
    virtual bool stalled() const = 0;
    // Calls into other applications made during this visit.
    virtual int calls() const = 0;
};

} // namespace tolvan
