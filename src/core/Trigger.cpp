#include "core/Trigger.h"

namespace tolvan {

QString Trigger::logName() const
{
    const QString kind = isDoubleTap() ? QStringLiteral("doubleTap(") : QStringLiteral("singleTap(");
    return kind + toString(key) + u')';
}

} // namespace tolvan
