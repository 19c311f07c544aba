#include "core/AppLanguage.h"

#include "core/Preferences.h"

#include <QLocale>

namespace tolvan {
namespace {

QString& loadedStorage()
{
    static QString loaded = QStringLiteral("en");
    return loaded;
}

} // namespace

QString toString(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return QStringLiteral("system");
    case AppLanguage::english: return QStringLiteral("english");
    case AppLanguage::russian: return QStringLiteral("russian");
    }
    return {};
}

template <>
std::optional<AppLanguage> fromString<AppLanguage>(QStringView text)
{
    return caseNamed<AppLanguage>(text, allAppLanguages);
}

void apply(AppLanguage language, Preferences& store)
{
    switch (language) {
    case AppLanguage::system: store.setInterfaceLanguages({}); break;
    case AppLanguage::english: store.setInterfaceLanguages({QStringLiteral("en")}); break;
    case AppLanguage::russian: store.setInterfaceLanguages({QStringLiteral("ru")}); break;
    }
}

void apply(AppLanguage language)
{
    apply(language, Preferences::shared());
}

AppLanguage currentAppLanguage(const Preferences& store)
{
    const QStringList codes = store.interfaceLanguages();
    if (codes.isEmpty())
        return AppLanguage::system;
    if (codes.first().startsWith(u"ru"))
        return AppLanguage::russian;
    if (codes.first().startsWith(u"en"))
        return AppLanguage::english;
    return AppLanguage::system;
}

AppLanguage currentAppLanguage()
{
    return currentAppLanguage(Preferences::shared());
}

QString loadedAppLanguage()
{
    return loadedStorage();
}

void setLoadedAppLanguage(const QString& code)
{
    loadedStorage() = code;
}

bool isLoaded(AppLanguage language)
{
    const QString loaded = loadedAppLanguage();
    switch (language) {
    case AppLanguage::english: return loaded == u"en";
    case AppLanguage::russian: return loaded == u"ru";
    case AppLanguage::system: return preferredLanguage().startsWith(loaded);
    }
    return false;
}

QString preferredLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty())
        return QStringLiteral("en");
    const QString& first = languages.first();
    // The C locale speaks the untranslated source.
    if (first == u"C" || first == u"POSIX")
        return QStringLiteral("en");
    return first;
}

} // namespace tolvan
