/*
 * Checks how the XDG base folders are found: an absolute environment variable is taken with its
 * trailing slash dropped, and a relative or empty one falls back to a folder under the test home.
 * The program's own folders are a "Tolvan" folder inside those bases, and the pictures folder
 * follows user-dirs.dirs in the config home. makePrivateDir creates only the missing folders with
 * mode 0700 and returns an error code that is empty on success. ScopedEnv restores each variable
 * when its scope ends, so the cases do not leak into one another.
 */
#include "platform/XdgPaths.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace tolvan;
using tolvan::test::modeOf;
using tolvan::test::ScopedEnv;

namespace {

} // namespace

TEST(XdgPathsTest, UsesAbsoluteVariablesAndDefaultsOtherwise)
{
    const QString home = test::homeDir();
    // Each case pairs the variable, the lookup it drives and the folder under home used when the
    // variable is unusable.
    struct Case {
        const char* variable;
        QString (*folder)();
        const char* fallback;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", &XdgPaths::configHome, "/.config"},
        {"XDG_DATA_HOME", &XdgPaths::dataHome, "/.local/share"},
        {"XDG_STATE_HOME", &XdgPaths::stateHome, "/.local/state"},
        {"XDG_CACHE_HOME", &XdgPaths::cacheHome, "/.cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        {
            ScopedEnv env(c.variable, "/elsewhere/base/");
            EXPECT_EQ(c.folder(), "/elsewhere/base");
        }
        {
            ScopedEnv env(c.variable, "relative/base");
            // A relative value is ignored: with home "/h", XDG_CACHE_HOME="relative/base" gives
            // "/h/.cache".
            EXPECT_EQ(c.folder(), home + c.fallback);
        }
        {
            ScopedEnv env(c.variable, "");
            EXPECT_EQ(c.folder(), home + c.fallback);
        }
    }
}

TEST(XdgPathsTest, ProgramFoldersLieInsideTheBaseFolders)
{
    ScopedEnv data("XDG_DATA_HOME", "/d");
    ScopedEnv state("XDG_STATE_HOME", "/s");
    ScopedEnv config("XDG_CONFIG_HOME", "/c");
    EXPECT_EQ(XdgPaths::supportDir(), "/d/Tolvan");
    EXPECT_EQ(XdgPaths::logDir(), "/s/Tolvan");
    EXPECT_EQ(XdgPaths::configDir(), "/c/Tolvan");
}

TEST(XdgPathsTest, PicturesFolderFollowsUserDirs)
{
    EXPECT_EQ(XdgPaths::picturesDir(), test::homeDir() + "/Pictures");

    const QString config = XdgPaths::configHome();
    QDir().mkpath(config);
    QFile dirs(config + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // $HOME in the file stands for the home folder, so this names <home>/Bilder.
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    dirs.close();
    EXPECT_EQ(XdgPaths::picturesDir(), test::homeDir() + "/Bilder");
    dirs.remove();
}

TEST(XdgPathsTest, MakePrivateDirCreatesOnlyMissingFoldersWith0700)
{
    const QString base = test::homeDir() + "/private-dirs";
    QDir().mkpath(base);
    // Qt keeps owner and user as separate hex digits: owner 7, user 7, group 5, other 5, which the
    // file system sees as 0755.
    QFile::setPermissions(base, QFileDevice::Permissions(0x7755)); // 0755
    const mode_t before = modeOf(base);

    // A false error_code means success; every missing level from a to c is made, each with 0700.
    EXPECT_FALSE(XdgPaths::makePrivateDir(base + "/a/b/c"));
    EXPECT_EQ(modeOf(base + "/a"), 0700u);
    EXPECT_EQ(modeOf(base + "/a/b/c"), 0700u);
    // The existing base folder keeps its mode: only folders that were created get 0700.
    EXPECT_EQ(modeOf(base), before);
    EXPECT_FALSE(XdgPaths::makePrivateDir(base + "/a/b/c")); // already there
}

TEST(XdgPathsTest, MakePrivateDirFailsBelowAFile)
{
    const QString file = test::homeDir() + "/plain-file";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A plain file in the path fails with ENOTDIR instead of creating anything.
    const std::error_code error = XdgPaths::makePrivateDir(file + "/sub");
    EXPECT_EQ(error.value(), ENOTDIR);
}
