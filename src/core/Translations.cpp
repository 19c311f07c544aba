#include "core/Translations.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tolvan {
namespace {

// Our translators are children of the application under this name, so a
// later call finds exactly the ones it has to replace.
constexpr auto translatorName = "tolvan-translator";

void removeInstalled(QCoreApplication& app)
{
    const auto installed =
        app.findChildren<QTranslator*>(QLatin1String(translatorName), Qt::FindDirectChildrenOnly);
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// Installs `file`.qm from `folder`; false when it is not there or not
// a translation file.
bool install(QCoreApplication& app, const QString& file, const QString& folder)
{
    auto* translator = new QTranslator(&app);
    translator->setObjectName(QLatin1String(translatorName));
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace

QString languageToLoad(AppLanguage language, const QString& preferred)
{
    switch (language) {
    case AppLanguage::russian: return QStringLiteral("ru");
    case AppLanguage::english: return QStringLiteral("en");
    case AppLanguage::system: return preferred.startsWith(u"ru") ? QStringLiteral("ru") : QStringLiteral("en");
    }
    return QStringLiteral("en");
}

QString installTranslations(QCoreApplication& app)
{
    return installTranslations(app, currentAppLanguage());
}

QString installTranslations(QCoreApplication& app, AppLanguage language)
{
    removeInstalled(app);
    QString code = languageToLoad(language, preferredLanguage());
    if (code == u"en") {
        // Only the forms of texts with a count ("1 area", "2 areas").
        if (!install(app, QStringLiteral("tolvan_en"), QStringLiteral(":/i18n")))
            Log::write(Log::Level::error, Log::Category::app,
                       QStringLiteral("language: the English plural forms are missing from the program"));
    } else {
        if (install(app, QStringLiteral("tolvan_") + code, QStringLiteral(":/i18n"))) {
            // Qt's own texts (standard buttons, file dialogs) when the
            // system ships them; without them those stay English.
            install(app, QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        } else {
            Log::write(Log::Level::error, Log::Category::app,
                       QStringLiteral("language: no translation for %1 in the program; the interface stays English")
                           .arg(code));
            code = QStringLiteral("en");
        }
    }
    // No info line here: the start-up report must be the first thing a
    // launch logs, and its own "language:" line names what was loaded.
    setLoadedAppLanguage(code);
    return code;
}

} // namespace tolvan
