#include "core/Translations.h"

#include "core/AppLanguage.h"
#include "core/AppMode.h"
#include "core/IconPlace.h"
#include "core/Preferences.h"
#include "core/Uninstall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace tolvan;

namespace {

const QString sourceRoot = QStringLiteral(TOLVAN_TESTS_DIR "/..");
const QString russianSource = sourceRoot + QStringLiteral("/resources/translations/tolvan_ru.ts");

class TranslationsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Later tests in this process read the English source again.
        installTranslations(*QCoreApplication::instance(), AppLanguage::english);
        apply(AppLanguage::system);
    }
};

QStringList placeholders(const QString& text)
{
    QStringList found;
    for (const auto& match : QRegularExpression(QStringLiteral("%\\d")).globalMatch(text))
        found << match.captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

// Every message of a .ts file that a user would see untranslated or wrongly
// filled in, one line each, naming the text.
QStringList faults(const QString& tsPath)
{
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + tsPath};
    QStringList found;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    QString type;
    QStringList forms;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"name") {
                context = xml.readElementText();
            } else if (xml.name() == u"message") {
                source.clear();
                type.clear();
                forms.clear();
                numerus = xml.attributes().value(QLatin1String("numerus")) == u"yes";
            } else if (xml.name() == u"source") {
                source = xml.readElementText();
            } else if (xml.name() == u"translation") {
                type = xml.attributes().value(QLatin1String("type")).toString();
                if (!numerus) // a numerus message holds its forms as children
                    forms << xml.readElementText();
            } else if (xml.name() == u"numerusform") {
                forms << xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == u"message") {
            const QString where = QStringLiteral("[%1] \"%2\"").arg(context, source);
            if (type == u"unfinished")
                found << QStringLiteral("not translated: ") + where;
            else if (type == u"vanished" || type == u"obsolete")
                found << QStringLiteral("no longer in the sources: ") + where;
            else if (forms.isEmpty() || std::ranges::any_of(forms, &QString::isEmpty))
                found << QStringLiteral("empty translation: ") + where;
            else if (std::ranges::any_of(forms, [&](const QString& form) {
                         return placeholders(form) != placeholders(source);
                     }))
                found << QStringLiteral("placeholders differ from the source: ") + where;
        }
    }
    if (xml.hasError())
        found << QStringLiteral("%1: %2 at line %3").arg(tsPath, xml.errorString()).arg(xml.lineNumber());
    return found;
}

} // namespace

TEST(TranslationsLanguageTest, ChoiceAndPreferredLanguageGiveTheCodeToLoad)
{
    struct Case {
        AppLanguage choice;
        const char* preferred;
        const char* code;
    };
    for (const Case& c : std::initializer_list<Case>{
             {AppLanguage::system, "ru-RU", "ru"},
             {AppLanguage::system, "ru", "ru"},
             {AppLanguage::system, "en-GB", "en"},
             {AppLanguage::system, "de-DE", "en"},
             {AppLanguage::russian, "en-US", "ru"},
             {AppLanguage::english, "ru-RU", "en"},
         })
        EXPECT_EQ(languageToLoad(c.choice, QString::fromLatin1(c.preferred)), QString::fromLatin1(c.code))
            << toString(c.choice).toStdString() << " with " << c.preferred;
}

TEST_F(TranslationsTest, StoredRussianChoiceTranslatesAndEnglishSwitchesBack)
{
    QCoreApplication& app = *QCoreApplication::instance();
    apply(AppLanguage::russian);
    EXPECT_EQ(installTranslations(app), "ru");
    EXPECT_EQ(loadedAppLanguage(), "ru");
    EXPECT_TRUE(isLoaded(AppLanguage::russian));
    EXPECT_EQ(title(AppMode::build), "Разработка");
    EXPECT_EQ(title(IconPlace::dock), "На панели задач");
    EXPECT_EQ(Uninstall::question(false, true).removeButton, "Удалить");
    EXPECT_EQ(QCoreApplication::translate("Delivery", "Ctrl+V in %1").arg("Codex"), "Ctrl+V в Codex");

    apply(AppLanguage::english);
    EXPECT_EQ(installTranslations(app), "en");
    EXPECT_EQ(loadedAppLanguage(), "en");
    EXPECT_EQ(title(AppMode::build), "Build");
    EXPECT_EQ(title(IconPlace::dock), "In the taskbar");
    EXPECT_EQ(Uninstall::question(false, true).removeButton, "Remove");
}

// lupdate reads the sources as the update_translations target does, into a
// copy of the committed file (`extra` its further options): a text added or
// changed without a translation comes out unfinished, one removed from the
// sources as vanished, and a text lupdate cannot place (a tr() outside a
// class) as a warning. What is wrong, one line each.
QStringList faultsAfterRescan(const QString& committed, const QStringList& extra = {})
{
    const QString lupdate = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lupdate");
    if (!QFileInfo(lupdate).isExecutable())
        return {QStringLiteral("lupdate not found at ") + lupdate};
    QTemporaryDir folder;
    const QString copy = folder.filePath(QFileInfo(committed).fileName());
    if (!folder.isValid() || !QFile::copy(committed, copy))
        return {QStringLiteral("cannot copy ") + committed};
    QProcess run;
    run.setWorkingDirectory(sourceRoot);
    run.start(lupdate, QStringList{QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-extensions"),
                                   QStringLiteral("cpp,h"), QStringLiteral("src"), QStringLiteral("-ts"), copy}
                           + extra);
    if (!run.waitForFinished(60000) || run.exitCode() != 0)
        return {QStringLiteral("lupdate failed: ") + QString::fromUtf8(run.readAllStandardError())};
    QStringList found = faults(copy);
    const QString warnings = QString::fromUtf8(run.readAllStandardError());
    for (const QString& line : warnings.split('\n', Qt::SkipEmptyParts))
        if (line.contains(QRegularExpression(QStringLiteral(":\\d+: "))))
            found << QStringLiteral("lupdate: ") + line;
    return found;
}

TEST_F(TranslationsTest, EveryTextInTheSourcesHasARussianTranslation)
{
    const QStringList found = faultsAfterRescan(russianSource);
    EXPECT_TRUE(found.isEmpty()) << "resources/translations/tolvan_ru.ts is not complete; run "
                                    "`cmake --build <build> --target update_translations`, then translate:\n"
                                 << found.join('\n').toStdString();
}

// English needs a file only for texts with a count: each has its singular
// and plural form, and the program reads "1 area" but "2 areas".
TEST_F(TranslationsTest, EnglishCountsTakeTheSingularForOne)
{
    const QStringList found = faultsAfterRescan(sourceRoot + QStringLiteral("/resources/translations/tolvan_en.ts"),
                                                {QStringLiteral("-pluralonly")});
    EXPECT_TRUE(found.isEmpty()) << "resources/translations/tolvan_en.ts is not complete; run "
                                    "`cmake --build <build> --target update_translations`, then fill in the forms:\n"
                                 << found.join('\n').toStdString();

    apply(AppLanguage::english);
    ASSERT_EQ(installTranslations(*QCoreApplication::instance()), "en");
    EXPECT_EQ(QCoreApplication::translate("tolvan::MenuModel", "%n screenshots", nullptr, 1), "1 screenshot");
    EXPECT_EQ(QCoreApplication::translate("tolvan::MenuModel", "%n screenshots", nullptr, 3), "3 screenshots");
    EXPECT_EQ(QCoreApplication::translate("ScreenshotService", "%n areas", nullptr, 1), "1 area");
    EXPECT_EQ(QCoreApplication::translate("tolvan::OverlayPrices", "≈%n tokens", nullptr, 0), "≈0 tokens");
}
