#pragma once

// The controls of a running copy of the program as a user meets them: found
// on the accessibility bus by their accessible names, clicked where they
// show on the desktop.
#include "platform/AtspiAccessibilityTree.h"
#include "support/ShotHands.h"
#include "support/WaitUntil.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tolvan::test {

class CopyControls {
public:
    // The control of the program `pid` whose accessible name is `name` (and
    // role, when given), where it shows on the desktop; none while it has
    // none. Names are compared with their line breaks as spaces.
    std::optional<QRect> find(qint64 pid, const QString& name, const QString& role = {})
    {
        std::optional<QRect> found;
        m_tree.visit([&] {
            const std::optional<AccessibilityTree::Node> app = m_tree.application(qint32(pid));
            if (!app)
                return;
            QList<AccessibilityTree::Node> next{*app};
            int seen = 0;
            while (!next.isEmpty() && !found && seen < 4000) {
                const AccessibilityTree::Node node = next.takeFirst();
                ++seen;
                if (m_tree.texts(node).name.simplified() == name && (role.isEmpty() || m_tree.role(node) == role)) {
                    const std::optional<QRect> where = m_tree.extents(node);
                    if (where && where->width() > 0 && where->height() > 0)
                        found = where;
                }
                next.append(m_tree.children(node));
            }
        });
        return found;
    }

    // Every named control of the program, one "role: name" a line, for a
    // failure's message.
    QString list(qint64 pid)
    {
        QStringList names;
        m_tree.visit([&] {
            const std::optional<AccessibilityTree::Node> app = m_tree.application(qint32(pid));
            QList<AccessibilityTree::Node> next;
            if (app)
                next.append(*app);
            while (!next.isEmpty() && names.size() < 400) {
                const AccessibilityTree::Node node = next.takeFirst();
                next.append(m_tree.children(node));
                const QString name = m_tree.texts(node).name;
                if (!name.isEmpty())
                    names.append(m_tree.role(node).value_or("?") + ": " + name);
            }
        });
        return names.join(u'\n');
    }

    // Waits for the control and clicks its middle; false when it never showed.
    bool click(ShotHands& hands, qint64 pid, const QString& name, const QString& role = {})
    {
        std::optional<QRect> where;
        if (!waitUntil([&] { return (where = find(pid, name, role)).has_value(); }, 15'000))
            return false;
        hands.click(where->center());
        return true;
    }

private:
    AtspiAccessibilityTree m_tree{std::chrono::milliseconds(2000)};
};

} // namespace tolvan::test
