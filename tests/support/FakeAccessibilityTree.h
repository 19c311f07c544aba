#pragma once

// An accessibility tree held in memory, for the element probe's walk: the
// applications, windows and elements a test builds, answering as AT-SPI
// would. An element may hang: every call about it runs into the time-out,
// as a stopped application's would. Header-only.

#include "platform/AccessibilityTree.h"

#include <QList>
#include <QMap>

#include <mutex>
#include <QHash>

namespace tolvan::test {

class FakeAccessibilityTree : public AccessibilityTree {
public:
    struct Element {
        QString role;
        std::optional<QRect> extents; // desktop pixels
        Texts texts;
        States states;
        std::optional<Node> parent;
        QList<Node> children;
        bool hangs = false;       // every call about it times out
        bool parentHangs = false; // asking for its parent times out
        std::optional<qint32> pid; // for applications
        std::optional<Value> value;
    };

    // An application of a process; its windows and elements are added under it.
    Node addApplication(qint32 pid, const QString& name = {})
    {
        Element e;
        e.role = QStringLiteral("application");
        e.pid = pid;
        e.texts.name = name;
        return add(std::move(e));
    }
    Node add(Node parent, const QString& role, const std::optional<QRect>& extents, Texts texts = {},
             States states = {})
    {
        Element e;
        e.role = role;
        e.extents = extents;
        e.texts = std::move(texts);
        e.states = states;
        e.parent = parent;
        const Node node = add(std::move(e));
        m_elements[parent].children.append(node);
        return node;
    }
    Element& element(Node node) { return m_elements[node]; }

    bool available() override { return true; }
    // Visits from several threads (the scroll-area probe's jobs) take turns.
    void visit(const std::function<void()>& work) override
    {
        const std::lock_guard lock(m_visiting);
        m_stalled = false;
        m_calls = 0;
        ++m_visits;
        work();
    }
    // Nothing here waits: the time-out is only noted.
    void visit(const std::function<void()>& work, std::chrono::milliseconds timeout) override
    {
        const std::lock_guard lock(m_visiting);
        m_lastTimeout = timeout;
        visit(work);
    }
    std::optional<std::chrono::milliseconds> lastTimeout() const { return m_lastTimeout; }
    std::optional<Node> application(qint32 pid) override
    {
        for (auto it = m_elements.cbegin(); it != m_elements.cend(); ++it) {
            if (!call(0))
                return std::nullopt;
            if (it->pid == pid)
                return it.key();
        }
        return std::nullopt;
    }
    QList<Node> children(Node node) override
    {
        if (!call(node))
            return {};
        return m_elements.value(node).children;
    }
    std::optional<Node> childAt(Node node, QPoint pixel) override
    {
        if (!call(node))
            return std::nullopt;
        // The topmost (last) child under the point.
        const QList<Node> children = m_elements.value(node).children;
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            const Element& e = m_elements[children[i]];
            if (e.extents && e.extents->contains(pixel))
                return children[i];
        }
        return std::nullopt;
    }
    std::optional<Node> parent(Node node) override
    {
        if (!call(node))
            return std::nullopt;
        if (m_elements.value(node).parentHangs) {
            m_stalled = true;
            ++m_timeouts;
            return std::nullopt;
        }
        return m_elements.value(node).parent;
    }
    std::optional<QString> role(Node node) override
    {
        if (!call(node))
            return std::nullopt;
        return m_elements.value(node).role;
    }
    States states(Node node) override
    {
        if (!call(node))
            return {};
        return m_elements.value(node).states;
    }
    std::optional<QRect> extents(Node node) override
    {
        if (!call(node))
            return std::nullopt;
        return m_elements.value(node).extents;
    }
    Texts texts(Node node) override
    {
        if (!call(node))
            return {};
        return m_elements.value(node).texts;
    }
    std::optional<Value> value(Node node) override
    {
        if (!call(node))
            return std::nullopt;
        return m_elements.value(node).value;
    }
    // Nodes stay valid across visits here, so a handle is the node itself,
    // held as often as it was asked to be.
    Handle hold(Node node) override
    {
        if (!m_elements.contains(node))
            return 0;
        ++m_held[node];
        return node;
    }
    std::optional<Node> held(Handle handle) override
    {
        if (m_held.value(handle) <= 0)
            return std::nullopt;
        return handle;
    }
    void forget(Handle handle) override
    {
        const std::lock_guard lock(m_visiting);
        if (--m_held[handle] <= 0)
            m_held.remove(handle);
    }
    // Holds not yet forgotten.
    int holds() const
    {
        int n = 0;
        for (const int count : m_held)
            n += count;
        return n;
    }
    bool stalled() const override { return m_stalled; }
    int calls() const override { return m_calls; }

    int visits() const { return m_visits; }
    // The calls that ran into a time-out over all visits.
    int timeouts() const { return m_timeouts; }

private:
    Node add(Element e)
    {
        const Node node = m_next++;
        m_elements.insert(node, std::move(e));
        return node;
    }
    // False once the visit stalled; a hanging element stalls it.
    bool call(Node node)
    {
        if (m_stalled)
            return false;
        ++m_calls;
        if (node && m_elements.value(node).hangs) {
            m_stalled = true;
            ++m_timeouts;
            return false;
        }
        return true;
    }

    QMap<Node, Element> m_elements;
    QHash<Node, int> m_held;
    std::recursive_mutex m_visiting;
    std::optional<std::chrono::milliseconds> m_lastTimeout;
    Node m_next = 1;
    bool m_stalled = false;
    int m_calls = 0;
    int m_visits = 0;
    int m_timeouts = 0;
};

} // namespace tolvan::test
