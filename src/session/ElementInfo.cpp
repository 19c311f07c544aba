#include "session/ElementInfo.h"

namespace tolvan {

QJsonObject ElementInfo::toJson() const
{
    return {
        {QStringLiteral("role"), role},
        {QStringLiteral("name"), name},
        {QStringLiteral("id"), id},
        {QStringLiteral("classes"), classes},
    };
}

std::optional<ElementInfo> ElementInfo::fromJson(const QJsonObject& json)
{
    const QJsonValue role = json.value(QStringLiteral("role"));
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue id = json.value(QStringLiteral("id"));
    const QJsonValue classes = json.value(QStringLiteral("classes"));
    if (!role.isString() || !name.isString() || !id.isString() || !classes.isString())
        return std::nullopt;
    return ElementInfo{role.toString(), name.toString(), id.toString(), classes.toString()};
}

} // namespace tolvan
