#include "capture/CaptureRequest.h"

#include <cmath>
#include <limits>

namespace tolvan {

namespace {

QString whole(double value)
{
    const double cut = std::trunc(value);
    if (!std::isfinite(cut) || cut < double(std::numeric_limits<qint64>::min())
        || cut >= double(std::numeric_limits<qint64>::max()))
        return QStringLiteral("?");
    return QString::number(qint64(cut));
}

} // namespace

QString CaptureRequest::logName() const
{
    switch (kind) {
    case Kind::interactive:
        return QStringLiteral("interactive");
    case Kind::fullScreen:
        return QStringLiteral("fullScreen");
    case Kind::region:
        break;
    }
    return QStringLiteral("region(%1,%2,%3×%4)")
        .arg(whole(rect.x()), whole(rect.y()), whole(rect.width()), whole(rect.height()));
}

} // namespace tolvan
