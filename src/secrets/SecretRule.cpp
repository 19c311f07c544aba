/*
 * Reports the first reason a detection rule cannot run, checking in order that its pattern
 * compiled, that it names a value group, and that every group it refers to lies within the
 * pattern's capture count.
 */
#include "secrets/SecretRule.h"

namespace tolvan {

QString SecretRule::problem() const
{
    if (!regex.isValid())
        return QStringLiteral("pattern does not compile: %1").arg(regex.errorString());
    const int count = regex.captureCount();
    // Group 0 is the whole match, so valid groups run from 0 to count; with two capture groups, 3
    // is outside.
    const auto outside = [count](int group) { return group < 0 || group > count; };
    if (groups.isEmpty())
        return QStringLiteral("no value group");
    for (int group : groups)
        if (outside(group))
            return QStringLiteral("value group %1 beyond the pattern's %2").arg(group).arg(count);
    if (nameGroup && outside(*nameGroup))
        return QStringLiteral("name group %1 beyond the pattern's %2").arg(*nameGroup).arg(count);
    if (check.type == Check::Type::random && outside(check.group))
        return QStringLiteral("tested group %1 beyond the pattern's %2").arg(check.group).arg(count);
    return {};
}

} // namespace tolvan
