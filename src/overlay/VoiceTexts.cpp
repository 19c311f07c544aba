#include "overlay/VoiceTexts.h"

#include "overlay/HUD.h"

#include <QCoreApplication>

namespace tolvan::VoiceTexts {

namespace {

using Kind = VoiceStatus::Kind;

} // namespace

QString noteHint(const VoiceStatus& status)
{
    switch (status.kind) {
    case Kind::downloading:
        return QCoreApplication::translate(
            "tolvan::VoiceTexts", "The voice model is downloading — type the note meanwhile");
    case Kind::loading:
        return QCoreApplication::translate("tolvan::VoiceTexts", "Voice in a minute or two — type the note meanwhile");
    default: return QCoreApplication::translate("tolvan::VoiceTexts", "What's wrong here? Optional");
    }
}

std::optional<Line> voiceLine(const VoiceStatus& status, const QString& key, bool hasAreas)
{
    const QColor grey = HUD::systemGrey();
    const QColor orange = HUD::systemOrange();
    switch (status.kind) {
    case Kind::downloading:
        return Line { QCoreApplication::translate("tolvan::VoiceTexts",
                          "Voice: the speech model is downloading — %1 %. Meanwhile, type the note")
                          .arg(status.percent),
            grey };
    case Kind::idle:
        return Line { QCoreApplication::translate("tolvan::VoiceTexts", "Start selecting an area, then speak"), grey };
    case Kind::muted:
        return Line { hasAreas
                ? QCoreApplication::translate("tolvan::VoiceTexts", "Microphone off — tap %1 once to talk").arg(key)
                : QCoreApplication::translate("tolvan::VoiceTexts", "Select an area — then tap %1 to talk").arg(key),
            grey };
    case Kind::off: return std::nullopt;
    case Kind::noPermission:
        return Line { QCoreApplication::translate(
                          "tolvan::VoiceTexts", "Voice: no microphone access — allow it in Tolvan Settings"),
            orange };
    case Kind::noModel:
        return Line { QCoreApplication::translate(
                          "tolvan::VoiceTexts", "Voice: speech model not downloaded — Tolvan Settings → Voice"),
            orange };
    case Kind::loading:
        return Line { QCoreApplication::translate("tolvan::VoiceTexts",
                          "Voice: speech recognition is getting ready after installing or updating Tolvan — usually up "
                          "to a couple of minutes. Meanwhile, type the note"),
            grey };
    case Kind::listening:
        return Line { key.isEmpty()
                ? QCoreApplication::translate("tolvan::VoiceTexts", "Speak — the text goes into the selected area")
                : QCoreApplication::translate(
                    "tolvan::VoiceTexts", "Speak — the text goes into the selected area · %1 — microphone off")
                      .arg(key),
            grey };
    case Kind::hearing:
        return Line { QCoreApplication::translate("tolvan::VoiceTexts", "Listening…"), HUD::systemRed() };
    case Kind::transcribing:
        return Line { QCoreApplication::translate("tolvan::VoiceTexts", "Transcribing…"), HUD::systemBlue() };
    case Kind::finishing:
        return Line { QCoreApplication::translate("tolvan::VoiceTexts", "Finishing the note…"), HUD::systemBlue() };
    case Kind::failed:
        return Line { QCoreApplication::translate("tolvan::VoiceTexts", "Voice: error — see the log"), orange };
    }
    return std::nullopt;
}

QString name(const VoiceStatus& status)
{
    switch (status.kind) {
    case Kind::downloading: return QStringLiteral("downloading");
    case Kind::idle: return QStringLiteral("idle");
    case Kind::muted: return QStringLiteral("muted");
    case Kind::off: return QStringLiteral("off");
    case Kind::noPermission: return QStringLiteral("noPermission");
    case Kind::noModel: return QStringLiteral("noModel");
    case Kind::loading: return QStringLiteral("loading");
    case Kind::listening: return QStringLiteral("listening");
    case Kind::hearing: return QStringLiteral("hearing");
    case Kind::transcribing: return QStringLiteral("transcribing");
    case Kind::finishing: return QStringLiteral("finishing");
    case Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

} // namespace tolvan::VoiceTexts
