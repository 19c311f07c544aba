#include "exchange/PackageFailure.h"

#include <QCoreApplication>

namespace tolvan::FeedbackPackage {

QString Failure::message() const
{
    switch (kind) {
    case Kind::tooMany:
        return QCoreApplication::translate("FeedbackPackage", "Too many images: %1. A package holds at most 40.")
            .arg(count);
    case Kind::tooBig:
        return QCoreApplication::translate("FeedbackPackage", "The package is too big: %1 MB. At most 25 MB.")
            .arg(count);
    case Kind::empty: return QCoreApplication::translate("FeedbackPackage", "There is nothing to send.");
    case Kind::zip: return QCoreApplication::translate("FeedbackPackage", "Could not pack the edits.");
    case Kind::noKeys:
        return QCoreApplication::translate("FeedbackPackage", "Tolvan could not make its keys: the keyring refused.");
    case Kind::notOurs:
        return QCoreApplication::translate("FeedbackPackage", "This package was not made for this computer.");
    case Kind::damaged:
        return QCoreApplication::translate("FeedbackPackage", "The package is damaged or was changed on the way.");
    case Kind::fileSystem: return detail;
    case Kind::encoding:
        return QCoreApplication::translate("FeedbackPackage", "Could not write the package's records: %1").arg(detail);
    case Kind::signing: return QCoreApplication::translate("FeedbackPackage", "Could not sign the package.");
    case Kind::sealing: return QCoreApplication::translate("FeedbackPackage", "Could not seal the package.");
    }
    return QCoreApplication::translate("FeedbackPackage", "The package is damaged or was changed on the way.");
}

QString Failure::caseName() const
{
    switch (kind) {
    case Kind::tooMany: return QStringLiteral("tooMany");
    case Kind::tooBig: return QStringLiteral("tooBig");
    case Kind::empty: return QStringLiteral("empty");
    case Kind::zip: return QStringLiteral("zip");
    case Kind::noKeys: return QStringLiteral("noKeys");
    case Kind::notOurs: return QStringLiteral("notOurs");
    case Kind::damaged: return QStringLiteral("damaged");
    case Kind::fileSystem: return QStringLiteral("fileSystem");
    case Kind::encoding: return QStringLiteral("encoding");
    case Kind::signing: return QStringLiteral("signing");
    case Kind::sealing: return QStringLiteral("sealing");
    }
    return QStringLiteral("damaged");
}

} // namespace tolvan::FeedbackPackage
