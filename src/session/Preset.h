#pragma once

#include "core/EnumText.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tolvan {

// The image limits of the model family a preset targets.
enum class ModelTier { highRes, standard };
inline constexpr std::array<ModelTier, 2> allModelTiers{ModelTier::highRes, ModelTier::standard};
QString toString(ModelTier tier);
template <>
std::optional<ModelTier> fromString<ModelTier>(QStringView text);

// The file format of a saved image.
enum class ImageFormat { webp, jpeg, png };
inline constexpr std::array<ImageFormat, 3> allImageFormats{ImageFormat::webp, ImageFormat::jpeg,
                                                            ImageFormat::png};
QString toString(ImageFormat format);
template <>
std::optional<ImageFormat> fromString<ImageFormat>(QStringView text);
// "webp", "jpg" (not "jpeg") or "png".
QString fileExtension(ImageFormat format);

// An image output preset: how a shot is sized and encoded.
struct Preset {
    QString id;
    ModelTier tier = ModelTier::highRes;
    ImageFormat format = ImageFormat::webp;
    int quality = 100;                  // encoder quality, 0–100
    std::optional<int> maxFileSizeKB;   // cap on the encoded file in KiB; never for PNG
    int maxLongEdge = 2000;             // cap on the longer side, pixels

    bool operator==(const Preset&) const = default;

    // "Economy", "Detailed", "Original" for the built-in ids; any other id as it is.
    QString title() const;

    // The presets the user chooses from, in the order they are offered.
    static const QList<Preset>& builtIn();
    // The first built-in preset with that id.
    static std::optional<Preset> builtIn(const QString& id);
    // The preset of shots that go to an ordinary chat; never offered for choice.
    static const Preset& chat();

    // Keys "id", "tier", "format", "quality", "maxLongEdge" and, only when
    // set, "maxFileSizeKB".
    QJsonObject toJson() const;
    // None when a key is missing or holds the wrong type or an unknown raw value.
    static std::optional<Preset> fromJson(const QJsonObject& json);
};

} // namespace tolvan
