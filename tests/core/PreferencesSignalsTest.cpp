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

using Setting = Preferences::Setting;

// One write of each stored setting, through its own setter.
struct Write {
    Setting setting;
    std::function<void(Preferences&)> write;
};

std::vector<Write> storedWrites()
{
    std::vector<Write> writes;
#define TOLVAN_TEST_WRITE(property, setter, key, Type, fallback)                                         \
    writes.push_back({Setting::property, [](Preferences& p) { p.setter(Preferences::Type{}); }});
    TOLVAN_PREFERENCES(TOLVAN_TEST_WRITE)
#undef TOLVAN_TEST_WRITE
    writes.push_back({Setting::interfaceLanguages, [](Preferences& p) { p.setInterfaceLanguages({"en"}); }});
    return writes;
}

// Every derived value and the stored settings it is computed from, written
// out from what each accessor reads.
const std::map<Setting, std::set<Setting>>& derivedSources()
{
    static const std::map<Setting, std::set<Setting>> sources{
        {Setting::mode, {Setting::modeRaw}},
        {Setting::chatOutput, {Setting::chatOutputRaw}},
        {Setting::deleteKey, {Setting::deleteKeyRaw}},
        {Setting::pinnedArea, {Setting::pinnedAreaRaw}},
        {Setting::projectURL, {Setting::projectPath}},
        {Setting::trigger, {Setting::triggerKeyRaw, Setting::triggerIsDoubleTap}},
        {Setting::deleteTrigger,
         {Setting::deleteKeyRaw, Setting::deleteIsDoubleTap, Setting::triggerKeyRaw, Setting::triggerIsDoubleTap}},
        {Setting::noteHotKey, {Setting::noteHotKeyRaw}},
        {Setting::sendsToChat, {Setting::modeRaw, Setting::agentRaw}},
        {Setting::displayName, {Setting::reviewerName}},
        {Setting::recentProjects, {Setting::recentProjectsRaw}},
        {Setting::chatPicture, {Setting::modeRaw, Setting::agentRaw, Setting::chatOutputRaw}},
        {Setting::multiRegion, {Setting::modeRaw, Setting::agentRaw, Setting::projectPath, Setting::chatOutputRaw}},
        {Setting::copiesToClipboard, {Setting::modeRaw, Setting::copyToClipboard}},
        {Setting::hidesSecrets, {Setting::modeRaw, Setting::redactSecrets, Setting::reviewRedactSecrets}},
        {Setting::sessionsRoot, {Setting::modeRaw, Setting::agentRaw, Setting::projectPath, Setting::saveDirectoryPath}},
    };
    return sources;
}

// How often each setting's signal fired, and what the generic signal told.
struct Counts {
    explicit Counts(const Preferences& prefs)
    {
        for (int i = 0; i < Preferences::settingCount; ++i)
            prefs.onChanged(Setting(i), &context, [this, i] { ++fired[i]; });
        QObject::connect(&prefs, &Preferences::changed, &context, [this](Setting s) { generic.push_back(s); });
    }
    QObject context;
    std::map<int, int> fired;
    std::vector<Setting> generic;
};

TEST_F(PreferencesFileTest, EachWriteSignalsItsSettingAndWhatDerivesFromIt)
{
    ASSERT_EQ(storedWrites().size(), std::size_t(int(Setting::interfaceLanguages) + 1));
    ASSERT_EQ(derivedSources().size(), std::size_t(Preferences::settingCount - int(Setting::interfaceLanguages) - 1));
    Preferences prefs(iniPath());
    for (const Write& w : storedWrites()) {
        for (int round = 0; round < 2; ++round) { // the same value again signals again
            Counts counts(prefs);
            w.write(prefs);
            std::map<int, int> expected{{int(w.setting), 1}};
            for (const auto& [derived, sources] : derivedSources())
                if (sources.contains(w.setting))
                    expected[int(derived)] = 1;
            EXPECT_EQ(counts.fired, expected) << Preferences::key(w.setting).toStdString();
            EXPECT_EQ(counts.generic, std::vector<Setting>{w.setting}) << Preferences::key(w.setting).toStdString();
        }
    }
}

TEST_F(PreferencesFileTest, DerivedSettersSignalThroughWhatTheyWrite)
{
    Preferences prefs(iniPath());
    {
        Counts counts(prefs);
        prefs.setMode(AppMode::review); // writes the mode and marks review as used
        EXPECT_EQ(counts.fired[int(Setting::mode)], 1);
        EXPECT_EQ(counts.fired[int(Setting::hidesSecrets)], 1);
        EXPECT_EQ(counts.fired[int(Setting::reviewUsed)], 1);
        EXPECT_EQ(counts.generic, (std::vector<Setting>{Setting::modeRaw, Setting::reviewUsed}));
    }
    {
        Counts counts(prefs);
        prefs.setMode(AppMode::review); // nothing written, nothing told
        prefs.setInterfaceLanguages({}); // removing the key is a write of it
        EXPECT_EQ(counts.generic, std::vector<Setting>{Setting::interfaceLanguages});
    }
    {
        Counts counts(prefs);
        prefs.selectProject(QStringLiteral("/tmp/project"));
        EXPECT_EQ(counts.fired[int(Setting::projectURL)], 1);
        EXPECT_EQ(counts.fired[int(Setting::recentProjects)], 1);
        EXPECT_EQ(counts.fired[int(Setting::sessionsRoot)], 1);
    }
}

TEST(PreferencesKeyTest, StoredSettingsNameTheirKeysDerivedOnesNone)
{
    EXPECT_EQ(Preferences::key(Setting::modeRaw), QStringLiteral("mode"));
    EXPECT_EQ(Preferences::key(Setting::saveDirectoryPath), QStringLiteral("saveDirectory"));
    EXPECT_EQ(Preferences::key(Setting::interfaceLanguages), QStringLiteral("interfaceLanguages"));
    EXPECT_EQ(Preferences::key(Setting::mode), QString());
}

} // namespace
