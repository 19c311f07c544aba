#include "platform/DesktopApps.h"
#include "platform/ScriptableBrowser.h"
#include "platform/X11WindowList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

namespace tolvan {

inline void PrintTo(const DesktopApps::Entry& e, std::ostream* out)
{
    *out << "{" << e.id.toStdString() << ", " << e.name.toStdString() << ", " << e.startupWMClass.toStdString()
         << "}";
}

namespace {

class DesktopAppsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    QString folder(const QString& name) const { return dir.path() + "/" + name; }

    void write(const QString& dataFolder, const QString& relative, const QByteArray& text)
    {
        const QString path = folder(dataFolder) + "/applications/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir dir;
};

TEST_F(DesktopAppsTest, FindsTheEntryOfAWindowClass)
{
    write("user", "editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Sample Editor\nName[ru]=Редактор\nStartupWMClass=SampleEd\n"
          "[Desktop Action new]\nName=New Window\n");
    write("user", "org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\n");
    write("user", "kde/tool.desktop", "# comment\n[Desktop Entry]\nName = Tool\\sBox\nType=Application\n");
    write("user", "vendor-term.desktop", "[Desktop Entry]\nType=Application\nName=Terminal\n");
    const DesktopApps apps({folder("user")});

    const struct {
        QString instance, windowClass;
        std::optional<QString> id;
    } cases[] = {
        {"anything", "SampleEd", "editor"},          // StartupWMClass is the class
        {"SampleEd", "Other", "editor"},             // … or the instance
        {"org.example.Viewer", "Viewer", "org.example.Viewer"}, // the id is the instance
        {"x", "Vendor-Term", "vendor-term"},        // … or the lower-case class
        {"x", "sampleed", std::nullopt},            // StartupWMClass is case-sensitive
        {"", "", std::nullopt},
        {"nothing", "Nothing", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<DesktopApps::Entry> entry = apps.forWindowClass(c.instance, c.windowClass);
        EXPECT_EQ(entry ? std::optional(entry->id) : std::nullopt, c.id)
            << c.instance.toStdString() << " " << c.windowClass.toStdString();
    }

    // Subfolders join the id with "-"; escapes and spaces around "=" are read.
    EXPECT_EQ(apps.byId("kde-tool"), (DesktopApps::Entry{"kde-tool", "Tool Box", ""}));
    // The action's Name does not replace the entry's.
    EXPECT_EQ(apps.byId("editor")->name, QStringLiteral("Sample Editor"));
}

TEST_F(DesktopAppsTest, NameFollowsTheLanguage)
{
    write("user", "editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\nName[ru]=Редактор\nName[pt_BR]=Editor BR\n");
    const DesktopApps apps({folder("user")});
    const struct {
        QLocale locale;
        QString name;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("Редактор")},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("Editor BR")},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), QStringLiteral("Editor")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Editor")},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(apps.byId("editor")->name, c.name) << c.locale.name().toStdString();
    }
}

TEST_F(DesktopAppsTest, FirstFolderWinsAndHiddenEntriesHideTheOnesBelow)
{
    write("user", "a.desktop", "[Desktop Entry]\nType=Application\nName=A of user\n");
    write("system", "a.desktop", "[Desktop Entry]\nType=Application\nName=A of system\n");
    write("user", "b.desktop", "[Desktop Entry]\nType=Application\nName=B\nHidden=true\n");
    write("system", "b.desktop", "[Desktop Entry]\nType=Application\nName=B of system\n");
    write("system", "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    const DesktopApps apps({folder("user"), folder("missing"), folder("system")});
    EXPECT_EQ(apps.byId("a")->name, QStringLiteral("A of user"));
    EXPECT_EQ(apps.byId("b"), std::nullopt);
    EXPECT_EQ(apps.forWindowClass("b", "B"), std::nullopt);
    EXPECT_EQ(apps.byId("link"), std::nullopt);
}

TEST_F(DesktopAppsTest, ReadsTheFoldersAgainWhenTheyChange)
{
    write("user", "a.desktop", "[Desktop Entry]\nType=Application\nName=A\n");
    const DesktopApps apps({folder("user")});
    EXPECT_TRUE(apps.byId("a"));
    EXPECT_FALSE(apps.byId("late"));
    // Folder times have a resolution the file system chooses; wait it out.
    QThread::msleep(20);
    write("user", "sub/late.desktop", "[Desktop Entry]\nType=Application\nName=Late\n");
    EXPECT_EQ(apps.byId("sub-late")->name, QStringLiteral("Late"));
    QThread::msleep(20);
    ASSERT_TRUE(QFile::remove(folder("user") + "/applications/a.desktop"));
    EXPECT_FALSE(apps.byId("a"));
}

TEST_F(DesktopAppsTest, StrangeFilesAreSkippedWithoutHanging)
{
    write("user", "good.desktop", "[Desktop Entry]\nType=Application\nName=Good\n");
    const QString applications = folder("user") + "/applications";
    // A pipe nobody writes to would block a plain read for ever.
    ASSERT_EQ(mkfifo(QFile::encodeName(applications + "/pipe.desktop").constData(), 0600), 0);
    QDir().mkpath(applications + "/folder.desktop");
    write("user", "huge.desktop", "[Desktop Entry]\nType=Application\nName=Huge\n" + QByteArray(300 * 1024, '#'));
    write("user", "binary.desktop", QByteArray("\xff\xfe\x00[Desktop Entry]\x00Name=\xc3", 24));
    const DesktopApps apps({folder("user")});
    EXPECT_TRUE(apps.byId("good"));
    EXPECT_FALSE(apps.byId("pipe"));
    EXPECT_FALSE(apps.byId("huge"));
    EXPECT_FALSE(apps.byId("binary"));
}

TEST(DesktopAppsXdg, DataHomeComesFirst)
{
    const QStringList folders = DesktopApps::xdgDataFolders();
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.first(), qEnvironmentVariable("XDG_DATA_HOME"));
}

TEST(DesktopAppsProcess, ProcessNameIsTheCommandName)
{
    const std::optional<QString> name = DesktopApps::processName(QCoreApplication::applicationPid());
    ASSERT_TRUE(name);
    // The kernel keeps at most 15 bytes of it.
    EXPECT_EQ(*name, QCoreApplication::applicationFilePath().section('/', -1).left(15));
    EXPECT_EQ(DesktopApps::processName(0), std::nullopt);
    EXPECT_EQ(DesktopApps::processName(-5), std::nullopt);
    EXPECT_EQ(DesktopApps::processName(0x7FFFFFF0), std::nullopt);
}

TEST_F(DesktopAppsTest, ScriptableBrowsersAreTheChromiumFamily)
{
    write("user", "chromium.desktop", "[Desktop Entry]\nType=Application\nName=Chromium Web Browser\n"
                                      "StartupWMClass=Chromium\n");
    write("user", "google-chrome.desktop", "[Desktop Entry]\nType=Application\nName=Google Chrome\n");
    const DesktopApps apps({folder("user")});
    const struct {
        std::optional<QString> id;
        std::optional<QString> name; // none: no browser
    } cases[] = {
        {"chromium", "Chromium Web Browser"},
        {"Chromium", "Chromium Web Browser"}, // the window class leads to the entry
        {"Google-chrome", "Google Chrome"},
        {"google-chrome", "Google Chrome"},
        {"brave-browser", "Chrome"}, // scriptable, but not installed here
        {"org.chromium.Chromium", "Chrome"},
        {"com.google.Chrome", "Chrome"},
        {"firefox", std::nullopt},
        {"firefox-esr", std::nullopt},
        {"org.gnome.Epiphany", std::nullopt},
        {"CHROMIUM", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<ScriptableBrowser> browser = ScriptableBrowser::make(c.id, 77, apps);
        ASSERT_EQ(browser.has_value(), c.name.has_value()) << c.id.value_or("(none)").toStdString();
        if (!browser)
            continue;
        EXPECT_EQ(*browser, (ScriptableBrowser{*c.id, *c.name, 77}));
    }
    EXPECT_EQ(ScriptableBrowser::make(QStringLiteral("chromium"), std::nullopt, apps)->pid, std::nullopt);
}

TEST(WindowListWithoutX, EverythingIsAbsent)
{
    X11WindowList list(":4999"); // no server listens there
    EXPECT_FALSE(list.connected());
    EXPECT_FALSE(list.onScreen().has_value());
    EXPECT_FALSE(list.active().has_value());
}

} // namespace
} // namespace tolvan
