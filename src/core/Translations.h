#pragma once

#include "core/AppLanguage.h"

#include <QString>

class QCoreApplication;

namespace tolvan {

// The language code the interface loads for `language`, given the first of
// the user's preferred languages: "ru" for russian; for system "ru" when the
// preferred language is Russian; else "en", the untranslated source.
QString languageToLoad(AppLanguage language, const QString& preferred);

// Loads the interface language at start-up: installs on `app` the program's
// translation for the stored choice (currentAppLanguage()) and, where the
// system has it, Qt's own for the same language, then records the code with
// setLoadedAppLanguage. Translators installed by an earlier call are removed
// first, so a second call switches rather than stacks. Returns the code.
QString installTranslations(QCoreApplication& app);
QString installTranslations(QCoreApplication& app, AppLanguage language);

} // namespace tolvan
