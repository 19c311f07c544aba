#include "session/Preset.h"

#include <QCoreApplication>
#include <QJsonValue>

#include <cmath>

namespace tolvan {

QString toString(ModelTier tier)
{
    switch (tier) {
    case ModelTier::highRes: return QStringLiteral("highRes");
    case ModelTier::standard: return QStringLiteral("standard");
    }
    return {};
}

template <>
std::optional<ModelTier> fromString<ModelTier>(QStringView text)
{
    return caseNamed<ModelTier>(text, allModelTiers);
}

QString toString(ImageFormat format)
{
    switch (format) {
    case ImageFormat::webp: return QStringLiteral("webp");
    case ImageFormat::jpeg: return QStringLiteral("jpeg");
    case ImageFormat::png: return QStringLiteral("png");
    }
    return {};
}

template <>
std::optional<ImageFormat> fromString<ImageFormat>(QStringView text)
{
    return caseNamed<ImageFormat>(text, allImageFormats);
}

QString fileExtension(ImageFormat format)
{
    return format == ImageFormat::jpeg ? QStringLiteral("jpg") : toString(format);
}

QString Preset::title() const
{
    if (id == QLatin1String("claude-economy"))
        return QCoreApplication::translate("Preset", "Economy");
    if (id == QLatin1String("claude-full"))
        return QCoreApplication::translate("Preset", "Detailed");
    if (id == QLatin1String("document"))
        return QCoreApplication::translate("Preset", "Original");
    return id;
}

const QList<Preset>& Preset::builtIn()
{
    static const QList<Preset> table{
        {QStringLiteral("claude-economy"), ModelTier::standard, ImageFormat::webp, 80, std::nullopt, 1568},
        {QStringLiteral("claude-full"), ModelTier::highRes, ImageFormat::webp, 82, std::nullopt, 2000},
        {QStringLiteral("document"), ModelTier::highRes, ImageFormat::png, 100, std::nullopt, 2576},
    };
    return table;
}

std::optional<Preset> Preset::builtIn(const QString& id)
{
    for (const Preset& preset : builtIn()) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

const Preset& Preset::chat()
{
    static const Preset preset{QStringLiteral("chat"), ModelTier::highRes, ImageFormat::png, 100, std::nullopt, 2000};
    return preset;
}

QJsonObject Preset::toJson() const
{
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("tier"), toString(tier)},
        {QStringLiteral("format"), toString(format)},
        {QStringLiteral("quality"), quality},
        {QStringLiteral("maxLongEdge"), maxLongEdge},
    };
    if (maxFileSizeKB)
        json.insert(QStringLiteral("maxFileSizeKB"), *maxFileSizeKB);
    return json;
}

namespace {
// A JSON number that is a whole number within int's range.
std::optional<int> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number) || number < -2147483648.0 || number > 2147483647.0)
        return std::nullopt;
    return static_cast<int>(number);
}
} // namespace

std::optional<Preset> Preset::fromJson(const QJsonObject& json)
{
    const QJsonValue id = json.value(QStringLiteral("id"));
    const auto tier = fromString<ModelTier>(json.value(QStringLiteral("tier")).toString());
    const auto format = fromString<ImageFormat>(json.value(QStringLiteral("format")).toString());
    const auto quality = wholeNumber(json.value(QStringLiteral("quality")));
    const auto maxLongEdge = wholeNumber(json.value(QStringLiteral("maxLongEdge")));
    if (!id.isString() || !tier || !format || !quality || !maxLongEdge)
        return std::nullopt;

    Preset preset{id.toString(), *tier, *format, *quality, std::nullopt, *maxLongEdge};
    const QJsonValue cap = json.value(QStringLiteral("maxFileSizeKB"));
    if (!cap.isUndefined() && !cap.isNull()) {
        const auto kb = wholeNumber(cap);
        if (!kb)
            return std::nullopt;
        preset.maxFileSizeKB = kb;
    }
    return preset;
}

} // namespace tolvan
