#pragma once

// How the review windows write a count in each language: English says
// "1 screenshot" but "21 screenshots", Russian takes one of its three
// forms ("1 скриншот", "2 скриншота", "5 скриншотов", "21 скриншот").
#include "core/AppLanguage.h"
#include "core/Translations.h"

#include <QCoreApplication>
#include <QList>
#include <QScopeGuard>
#include <QString>

namespace tolvan::test {

struct CountForm {
    AppLanguage language;
    int count;
    QString screenshots;
    QString images;
    QString notes;
    QString tokens;
};

inline QList<CountForm> countForms()
{
    using enum AppLanguage;
    return {
        {english, 0, "0 screenshots", "0 images", "0 notes", "≈0 tokens"},
        {english, 1, "1 screenshot", "1 image", "1 note", "≈1 token"},
        {english, 2, "2 screenshots", "2 images", "2 notes", "≈2 tokens"},
        {english, 5, "5 screenshots", "5 images", "5 notes", "≈5 tokens"},
        {english, 21, "21 screenshots", "21 images", "21 notes", "≈21 tokens"},
        {russian, 0, "0 скриншотов", "0 изображений", "0 заметок", "≈0 токенов"},
        {russian, 1, "1 скриншот", "1 изображение", "1 заметка", "≈1 токен"},
        {russian, 2, "2 скриншота", "2 изображения", "2 заметки", "≈2 токена"},
        {russian, 5, "5 скриншотов", "5 изображений", "5 заметок", "≈5 токенов"},
        {russian, 21, "21 скриншот", "21 изображение", "21 заметка", "≈21 токен"},
    };
}

// Loads `language` for the rest of the scope; the sources' own texts after.
[[nodiscard]] inline auto speaking(AppLanguage language)
{
    installTranslations(*QCoreApplication::instance(), language);
    return qScopeGuard([] { installTranslations(*QCoreApplication::instance(), AppLanguage::english); });
}

} // namespace tolvan::test
