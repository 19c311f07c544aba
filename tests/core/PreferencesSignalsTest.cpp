#include "core/AppLanguage.h"
#include "core/Preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <set>

using namespace tolvan;

namespace {

class PreferencesFileTest : public ::testing::Test {
protected:
    QString iniPath() const { return m_dir.path() + QStringLiteral("/Tolvan.conf"); }

    QByteArray fileBytes() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// The settings file is read by earlier and later versions of the program:
// whatever the store's inside looks like, the same writes give the same text.
TEST_F(PreferencesFileTest, WritesKeepTheFileTextByteForByte)
{
    {
        Preferences prefs(iniPath());
        prefs.setSaveDirectoryPath(QStringLiteral("/home/ann/Shots, new"));
        prefs.setTriggerKeyRaw(QStringLiteral("rightOption"));
        prefs.setTriggerIsDoubleTap(false);
        prefs.setSmartBox(true);
        prefs.setCleanReadAfterDays(-30);
        prefs.setNotchUsesRaw(QStringLiteral("{\"page\":1,\"pin\":2}"));
        prefs.setNotchManualRaw(QStringLiteral("pin,note"));
        prefs.setReviewerName(QStringLiteral("Анна = \"A\"; #1"));
        prefs.setMode(AppMode::review);
        prefs.setChatOutput(ChatOutput::imageThenText);
        prefs.setDeleteKey(ModifierKey::leftControl);
        prefs.setDeleteKey(std::nullopt);
        prefs.setPinnedArea(QRectF(120, 80.5, 640, 400));
        prefs.selectProject(QStringLiteral("/tmp/a"));
        prefs.selectProject(QStringLiteral("/tmp/b"));
        prefs.selectProject(std::nullopt);
        prefs.setInterfaceLanguages({QStringLiteral("ru"), QStringLiteral("en")});
        prefs.setNoteHotKeyRaw(QStringLiteral("off"));
    }
    EXPECT_EQ(fileBytes(), QByteArray(R"([General]
chatOutput=imageThenText
cleanReadAfterDays=-30
deleteKey=
interfaceLanguages=ru, en
mode=review
notchManual="pin,note"
notchUses="{\"page\":1,\"pin\":2}"
noteHotKey=off
pinnedArea="120.0,80.5,640.0,400.0"
projectPath=
recentProjects=/tmp/b\n/tmp/a
reviewUsed=true
reviewerName="Анна = \"A\"; #1"
saveDirectory="/home/ann/Shots, new"
smartBox=true
triggerIsDoubleTap=false
triggerKey=rightOption
)")) << fileBytes().toStdString();
}

} // namespace
