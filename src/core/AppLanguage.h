#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>

namespace tolvan {

class Preferences;

// The interface language chosen in the settings. It takes effect at the next
// launch: the override is stored, the running interface does not change.
enum class AppLanguage { system, english, russian };

inline constexpr std::array<AppLanguage, 3> allAppLanguages{AppLanguage::system, AppLanguage::english,
                                                            AppLanguage::russian};

QString toString(AppLanguage language);
template <>
std::optional<AppLanguage> fromString<AppLanguage>(QStringView text);

// Stores the override: english ["en"], russian ["ru"]; system removes it.
void apply(AppLanguage language, Preferences& store);
void apply(AppLanguage language); // on Preferences::shared()

// The stored override as a case: russian when its first code begins with
// "ru", english with "en", else system.
AppLanguage currentAppLanguage(const Preferences& store);
AppLanguage currentAppLanguage(); // of Preferences::shared()

// The language code the interface runs in. The app sets it when it installs
// its translator; until then the untranslated source, "en".
QString loadedAppLanguage();
void setLoadedAppLanguage(const QString& code);

// Whether the running interface already uses `language`.
bool isLoaded(AppLanguage language);

// The first of the user's preferred languages, e.g. "ru-RU"; "en" when the
// environment names none (or only the C locale).
QString preferredLanguage();

} // namespace tolvan
