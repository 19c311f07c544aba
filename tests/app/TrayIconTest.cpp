#include "app/TrayIcon.h"

#include "core/Preferences.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QSettings>
#include <QTemporaryDir>

using tolvan::TrayIcon;

TEST(TrayIconTest, ShownUnlessThePlaceIsExactlyTheTaskbar)
{
    const std::pair<QString, bool> cases[] = {
        {"menuBar", true}, {"both", true}, {"", true}, {"xyz", true}, {"Dock", true}, {"dock ", true}, {"dock", false}};
    for (const auto& [place, shown] : cases)
        EXPECT_EQ(TrayIcon::wanted(place), shown) << qPrintable(place);
}

TEST(TrayIconTest, FollowsThePlaceWhileRunningAndNeverStoresIt)
{
    QTemporaryDir dir;
    tolvan::Preferences preferences(dir.filePath("Tolvan.conf"));
    TrayIcon tray(preferences);
    EXPECT_TRUE(tray.isShown()); // unset: the default tray place

    preferences.setIconPlaceRaw("dock");
    EXPECT_FALSE(tray.isShown());
    preferences.setIconPlaceRaw("both");
    EXPECT_TRUE(tray.isShown());

    // No tray host here: a tray that comes and goes changes nothing stored.
    QMetaObject::invokeMethod(&tray, "trayChanged");
    EXPECT_TRUE(tray.isShown());
    EXPECT_EQ(preferences.iconPlaceRaw(), "both");
}

TEST(TrayIconTest, AMissingTrayNeverMovesTheIconToTheTaskbar)
{
    QTemporaryDir dir;
    tolvan::Preferences preferences(dir.filePath("Tolvan.conf"));
    {
        TrayIcon tray(preferences);
        QMetaObject::invokeMethod(&tray, "trayChanged");
    }
    EXPECT_FALSE(QSettings(preferences.fileName(), QSettings::IniFormat).contains("iconPlace"));
}

TEST(TrayIconTest, MarksRedrawThePicture)
{
    QTemporaryDir dir;
    tolvan::Preferences preferences(dir.filePath("Tolvan.conf"));
    TrayIcon tray(preferences);
    const QImage plain = tray.image();
    tray.setWaiting(true);
    EXPECT_NE(tray.image(), plain);
    tray.setWaiting(false);
    EXPECT_EQ(tray.image(), plain);
    tray.setPreparing(true);
    EXPECT_NE(tray.image(), plain);
}
