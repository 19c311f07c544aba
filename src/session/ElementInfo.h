#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tolvan {

// The accessibility element a mark was put on; a value the element does not
// have is an empty string.
struct ElementInfo {
    QString role;    // the role, as readable words
    QString name;    // title, else description
    QString id;      // page or accessibility identifier
    QString classes; // page class names, separated by spaces

    bool operator==(const ElementInfo&) const = default;

    // Keys "role", "name", "id", "classes".
    QJsonObject toJson() const;
    // None unless all four keys hold strings.
    static std::optional<ElementInfo> fromJson(const QJsonObject& json);
};

} // namespace tolvan
