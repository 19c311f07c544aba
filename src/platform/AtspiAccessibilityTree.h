#pragma once

#include "platform/AccessibilityTree.h"

#include <chrono>
#include <memory>

namespace tolvan {

// AccessibilityTree over AT-SPI (libatspi). libatspi is not thread-safe and
// dispatches on a GLib main context, which Qt's main thread runs: every call
// here is made by one thread of the tree's own, whose own context libatspi
// is given, so nothing of it ever runs on the main thread. The thread starts
// at the first visit and ends with the tree. Without an accessibility bus
// the tree is unavailable and every visit finds nothing.
class AtspiAccessibilityTree final : public AccessibilityTree {
public:
    explicit AtspiAccessibilityTree(std::chrono::milliseconds timeout = std::chrono::milliseconds(300));
    ~AtspiAccessibilityTree() override;

    bool available() override;
    void visit(const std::function<void()>& work) override;
    void visit(const std::function<void()>& work, std::chrono::milliseconds timeout) override;

    std::optional<Node> application(qint32 pid) override;
    QList<Node> children(Node node) override;
    std::optional<Node> childAt(Node node, QPoint pixel) override;
    std::optional<Node> parent(Node node) override;
    std::optional<QString> role(Node node) override;
    States states(Node node) override;
    std::optional<QRect> extents(Node node) override;
    Texts texts(Node node) override;
    std::optional<Value> value(Node node) override;
    Handle hold(Node node) override;
    std::optional<Node> held(Handle handle) override;
    void forget(Handle handle) override;
    bool stalled() const override;
    int calls() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tolvan
