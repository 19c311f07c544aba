#pragma once

// The controls of a running copy of the program as a user meets them: read
// on the desktop's accessibility bus by their names, clicked where they
// show on the desktop.
#include "platform/AtspiAccessibilityTree.h"
#include "support/ShotHands.h"
#include "support/WaitUntil.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tolvan::test {

class CopyControls {
public:
    // One element as a screen reader finds it.
    struct Control {
        QString role; // as the bus spells it: "push button", "label" …
        QString name;
        QRect where;  // on the desktop
    };

    bool available() { return m_tree.available(); }

    // Every element of the program `pid` that shows on the desktop with a
    // name (or a text field, named or not), a bounded walk from its
    // application.
    QList<Control> named(qint64 pid)
    {
        QList<Control> found;
        m_tree.visit([&] {
            const std::optional<AccessibilityTree::Node> app = m_tree.application(qint32(pid));
            if (!app)
                return;
            QList<AccessibilityTree::Node> next{*app};
            int seen = 0;
            while (!next.isEmpty() && seen++ < 4000) {
                const AccessibilityTree::Node node = next.takeFirst();
                next.append(m_tree.children(node));
                const QString name = m_tree.texts(node).name;
                const QString role = m_tree.role(node).value_or(QString());
                if (name.isEmpty() && role != u"text")
                    continue;
                const QRect where = m_tree.extents(node).value_or(QRect());
                if (where.width() > 0 && where.height() > 0)
                    found.append(Control{role, name, where});
            }
        });
        return found;
    }

    // Where the control whose name is `name` (and role, when given) shows;
    // none while it does not.
    std::optional<QRect> find(qint64 pid, const QString& name, const QString& role = {})
    {
        for (const Control& control : named(pid))
            if (control.name == name && (role.isEmpty() || control.role == role))
                return control.where;
        return std::nullopt;
    }

    // One "role: name" a line, for a failure's message.
    static QString listed(const QList<Control>& controls)
    {
        QStringList lines;
        for (const Control& control : controls)
            lines.append(control.role + ": " + control.name);
        return lines.join(u'\n');
    }
    QString list(qint64 pid) { return listed(named(pid)); }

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
