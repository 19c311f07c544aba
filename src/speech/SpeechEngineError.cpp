#include "speech/SpeechEngineError.h"

#include <QCoreApplication>

namespace tolvan {

QString SpeechEngineError::caseName() const
{
    switch (kind) {
    case Kind::badModel: return QStringLiteral("badModel");
    case Kind::busy: return QStringLiteral("busy");
    case Kind::unreachable: return QStringLiteral("unreachable");
    case Kind::network: return QStringLiteral("network");
    case Kind::httpStatus: return QStringLiteral("httpStatus");
    case Kind::incomplete: return QStringLiteral("incomplete");
    case Kind::hashMismatch: return QStringLiteral("hashMismatch");
    case Kind::disk: return QStringLiteral("disk");
    case Kind::diskFull: return QStringLiteral("diskFull");
    case Kind::modelMissing: return QStringLiteral("modelMissing");
    case Kind::modelDamaged: return QStringLiteral("modelDamaged");
    case Kind::loadFailed: return QStringLiteral("loadFailed");
    case Kind::transcribeFailed: return QStringLiteral("transcribeFailed");
    }
    return QStringLiteral("unknown");
}

QString SpeechEngineError::message() const
{
    switch (kind) {
    case Kind::badModel:
    case Kind::busy:
        return QCoreApplication::translate("SpeechEngine", "The speech model could not be downloaded.");
    case Kind::unreachable:
        return QCoreApplication::translate("SpeechEngine",
                                           "The download server could not be reached. Check the internet connection.");
    case Kind::network:
        return QCoreApplication::translate("SpeechEngine", "The connection broke off during the download.");
    case Kind::httpStatus:
        // The detail is the server's answer, "HTTP 404".
        return QCoreApplication::translate("SpeechEngine", "The server refused the file (%1).").arg(detail);
    case Kind::incomplete:
        return QCoreApplication::translate("SpeechEngine", "The download came in incomplete.");
    case Kind::hashMismatch:
        return QCoreApplication::translate("SpeechEngine", "The downloaded speech model is damaged.");
    case Kind::disk:
        return QCoreApplication::translate("SpeechEngine", "The speech model could not be saved: %1").arg(detail);
    case Kind::diskFull:
        return QCoreApplication::translate("SpeechEngine", "The disk is full: the speech model does not fit.");
    case Kind::modelMissing:
        return QCoreApplication::translate("SpeechEngine", "The speech model is not downloaded.");
    case Kind::modelDamaged:
    case Kind::loadFailed:
        return QCoreApplication::translate("SpeechEngine", "The speech model could not be loaded.");
    case Kind::transcribeFailed:
        return QCoreApplication::translate("SpeechEngine", "Speech could not be recognized.");
    }
    return {};
}

} // namespace tolvan
