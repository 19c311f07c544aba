#include "capture/CaptureBackend.h"

#include <QCoreApplication>

namespace tolvan {

QString CaptureBackend::Error::caseName() const
{
    const QString name = kind == Kind::noDisplay ? QStringLiteral("noDisplay") : QStringLiteral("grabFailed");
    return detail.isEmpty() ? name : name + u' ' + detail;
}

QString CaptureBackend::Error::message() const
{
    if (kind == Kind::noDisplay)
        return QCoreApplication::translate("CaptureBackend", "The screen to capture is not there any more.");
    return QCoreApplication::translate("CaptureBackend", "The screen could not be read. Details are in the log.");
}

} // namespace tolvan
