#pragma once

#include "core/VoiceStatus.h"

#include <QColor>
#include <QString>

#include <optional>

// What the overlay says about voice input: the note field's placeholder and
// the voice line shown when no note card is open.
namespace tolvan::VoiceTexts {

// "What's wrong here? Optional", or why voice is not there yet.
QString noteHint(const VoiceStatus& status);

struct Line {
    QString text;
    QColor color;
    bool operator==(const Line&) const = default;
};
// The voice line for a status; `key` is the trigger key's name ("" when
// there is none); `hasAreas` whether any area exists. None for off.
std::optional<Line> voiceLine(const VoiceStatus& status, const QString& key, bool hasAreas);

// The status's name for logs and signatures ("hearing", "downloading" …).
QString name(const VoiceStatus& status);

} // namespace tolvan::VoiceTexts
