#include "core/Trigger.h"

namespace tolvan {

QString Trigger::logName() const
{
    const QString kind = isDoubleTap() ? QStringLiteral("doubleTap(") : QStringLiteral("singleTap(");
    return kind + toString(key) + u')';
}

QString Trigger::shownName() const
{
    return displayName(key) + (isDoubleTap() ? QStringLiteral(" ×2") : QString());
}

} // namespace tolvan
