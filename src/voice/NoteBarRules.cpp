#include "voice/NoteBarRules.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tolvan::NoteBarRules {
double fieldHeight(double fitting)
{
    if (!(fitting > 0))
        return minField;
    return std::clamp(std::ceil(fitting), minField, maxField);
}

QRectF panelFrame(const QRectF& area, const QRectF& visible, double height)
{
    double y = area.bottom() + 12;
    if (y + height > visible.bottom() - 8)
        y = area.top() - height - 40;
    if (y < visible.top() + 8)
        y = std::max(visible.top() + 8, area.bottom() - height - 12);
    double x = std::max(area.left(), visible.left() + 8);
    x = std::min(x, visible.right() - panelWidth - 8);
    return QRectF(x, y, panelWidth, height);
}

PanelLayout panelLayout(double field)
{
    return {QRectF(14, 12, fieldWidth, 16), QRectF(14, 32, fieldWidth, field)};
}

double islandWidth(double notchWidth)
{
    return std::max(notchWidth + 52 + 60, 480.0);
}

IslandLayout islandLayout(const QRectF& notch, bool header, bool hearing, double field)
{
    IslandLayout layout;
    const double width = islandWidth(notch.width());
    const double inner = width - 36;
    double y = notch.height() + 8;
    if (header) {
        layout.header = QRectF(18, y, inner, 28);
        y += 36;
    }
    if (hearing)
        layout.dots = QRectF(18, y, 18, 16);
    const double x0 = hearing ? 42 : 18;
    layout.status = QRectF(x0, y, inner + 18 - x0, 16);
    layout.field = QRectF(18, y + 20, inner, field);
    layout.card = QRectF(notch.center().x() - width / 2, 0, width, y + 20 + field + 12);
    return layout;
}

QString status(VoiceStatus voice, bool standalone, bool active, const std::optional<QString>& keyName)
{
    using K = VoiceStatus::Kind;
    const bool listening = voice == K::listening || voice == K::hearing;
    const bool writing = voice == K::transcribing || voice == K::finishing;
    if (writing)
        return QCoreApplication::translate("tolvan::NoteBar", "Writing it down…");
    if (standalone) {
        return listening ? QCoreApplication::translate("tolvan::NoteBar", "Note · listening — speak or type · Enter saves, Esc drops")
                         : QCoreApplication::translate("tolvan::NoteBar", "Note without a screenshot · type · Enter saves, Esc drops");
    }
    if (listening)
        return keyName ? QCoreApplication::translate("tolvan::NoteBar", "Listening… %1 again to stop · Enter saves").arg(*keyName) : QCoreApplication::translate("tolvan::NoteBar", "Listening…");
    if (active)
        return keyName ? QCoreApplication::translate("tolvan::NoteBar", "Note · Enter saves, Esc drops · %1 — voice").arg(*keyName)
                       : QCoreApplication::translate("tolvan::NoteBar", "Note · Enter saves, Esc drops");
    const bool voiceCanStart = voice == K::downloading || voice == K::idle || voice == K::muted || voice == K::loading;
    if (keyName && voiceCanStart)
        return QCoreApplication::translate("tolvan::NoteBar", "Saved · %1 — voice, or click and type").arg(*keyName);
    return QCoreApplication::translate("tolvan::NoteBar", "Saved · click to type a note");
}

QString merged(const QString& base, const std::map<int, QString>& chunks)
{
    QStringList pieces;
    for (const auto& [index, text] : chunks)
        pieces << text;
    const QString dictated = pieces.join(QLatin1Char(' '));
    if (base.isEmpty())
        return dictated;
    return base.endsWith(QLatin1Char(' ')) ? base + dictated : base + QLatin1Char(' ') + dictated;
}

const QRegularExpression& tokenPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("≈?\\d[\\d\\x{00A0}\\x{202F} ]*\\d(?=\\s*(ток|tok))|≈?\\d(?=\\s*(ток|tok))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace tolvan::NoteBarRules
