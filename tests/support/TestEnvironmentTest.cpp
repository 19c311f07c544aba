#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(TestEnvironmentTest, HomeAndXdgFoldersArePrivate)
{
    const QString home = tolvan::test::homeDir();
    ASSERT_FALSE(home.isEmpty());
    EXPECT_EQ(QDir::homePath(), home);
    EXPECT_EQ(qEnvironmentVariable("XDG_CONFIG_HOME"), home + "/.config");
    EXPECT_EQ(qEnvironmentVariable("XDG_STATE_HOME"), home + "/.local/state");
}
