/*
 * Tests the settings store, which keeps app options as text in an INI file through QSettings. The
 * typed accessors are checked against a separate table of keys and defaults, along with how
 * hand-edited or damaged files read and which writes change the file, emit changed or log. Each
 * test opens Preferences on a numbered file in a temporary folder, and nextFile moves to an absent
 * path wherever one file would be rewritten quickly. The derived readers (triggers, pinned area,
 * sessions root, shot behaviour, display name) are checked with case tables fed through the raw
 * setters, and the last tests cover the language and enum text helpers.
 */
#include "core/AppLanguage.h"
#include "core/IconPlace.h"
#include "core/Preferences.h"
#include "platform/XdgPaths.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <variant>

using namespace tolvan;
using tolvan::test::LogCapture;

namespace {

using Value = std::variant<bool, qint64, QString>;

// One stored setting seen from outside: how to read and write it through the
// typed accessors, its key in the file and the default a fresh store reads.
struct Setting {
    const char* key;
    std::function<Value(const Preferences&)> get;
    std::function<void(Preferences&, const Value&)> set;
    Value fallback;
};

// Builds a Setting whose set lambda takes from the variant the getter's own return type, and whose
// get wraps the getter's result in a Value. Because std::variant equality compares the held
// alternative before the value, a default listed with the wrong type fails the comparison even
// when the numbers agree.
#define SETTING(getter, setter, key, fallback)                                                          \
    Setting                                                                                            \
    {                                                                                                  \
        key, [](const Preferences& p) { return Value(p.getter()); },                                   \
            [](Preferences& p, const Value& v) { p.setter(std::get<decltype(p.getter())>(v)); },       \
            Value(fallback)                                                                            \
    }

// Wraps a literal so that the table's string defaults hold the QString alternative explicitly,
// rather than leaving the choice to the variant's converting constructor for a const char*.
QString str(const char* text)
{
    return QString::fromUtf8(text);
}

// The 53 settings in the store's order, written out independently of the
// store's own table so a wrong key, type or default shows.
std::vector<Setting> allSettings()
{
    // These defaults depend on the machine, so they are computed the same way the expected store
    // would see them: the pictures folder and a dictation language of ru only when the preferred
    // language starts with ru.
    const QString pictures = XdgPaths::picturesDir() + "/Tolvan";
    const QString dictation = preferredLanguage().startsWith("ru") ? "ru" : "en";
    // A null QString; QString equality treats null and empty as equal, so a store returning either
    // one matches.
    const QString none;
    return {
        SETTING(saveDirectoryPath, setSaveDirectoryPath, "saveDirectory", pictures),
        SETTING(presetID, setPresetID, "presetID", str("claude-full")),
        SETTING(agentRaw, setAgentRaw, "agent", str("claudeCode")),
        SETTING(triggerKeyRaw, setTriggerKeyRaw, "triggerKey", str("rightCommand")),
        SETTING(triggerIsDoubleTap, setTriggerIsDoubleTap, "triggerIsDoubleTap", true),
        SETTING(smartBox, setSmartBox, "smartBox", true),
        SETTING(showLoupe, setShowLoupe, "showLoupe", true),
        SETTING(notchHUD, setNotchHUD, "notchHUD", true),
        SETTING(notchPill, setNotchPill, "notchPill", true),
        SETTING(notchRest, setNotchRest, "notchRest", true),
        SETTING(iconPlaceRaw, setIconPlaceRaw, "iconPlace", str("menuBar")),
        SETTING(iconHiddenAsked, setIconHiddenAsked, "iconHiddenAsked", false),
        SETTING(notchReady, setNotchReady, "notchReady", true),
        SETTING(notchByUse, setNotchByUse, "notchByUse", true),
        SETTING(notchUsesRaw, setNotchUsesRaw, "notchUses", none),
        SETTING(notchOrderRaw, setNotchOrderRaw, "notchOrder", none),
        SETTING(notchOrderDay, setNotchOrderDay, "notchOrderDay", none),
        SETTING(notchManualRaw, setNotchManualRaw, "notchManual", none),
        SETTING(notchHiddenRaw, setNotchHiddenRaw, "notchHidden", none),
        SETTING(shareStats, setShareStats, "shareStats", true),
        SETTING(pinnedAreaRaw, setPinnedAreaRaw, "pinnedArea", none),
        SETTING(clickTakesWindow, setClickTakesWindow, "clickTakesWindow", true),
        SETTING(deleteKeyRaw, setDeleteKeyRaw, "deleteKey", str("rightOption")),
        SETTING(cleanReadAfterDays, setCleanReadAfterDays, "cleanReadAfterDays", qint64(7)),
        SETTING(noteHotKeyRaw, setNoteHotKeyRaw, "noteHotKey", str("optionCommandN")),
        SETTING(deleteIsDoubleTap, setDeleteIsDoubleTap, "deleteIsDoubleTap", true),
        SETTING(copyToClipboard, setCopyToClipboard, "copyToClipboard", true),
        SETTING(chatOutputRaw, setChatOutputRaw, "chatOutput", str("textOnImage")),
        SETTING(chatOverview, setChatOverview, "chatOverview", true),
        SETTING(playSound, setPlaySound, "playSound", false),
        SETTING(hasSeenWelcome, setHasSeenWelcome, "hasSeenWelcome", false),
        SETTING(onboardingStep, setOnboardingStep, "onboardingStep", none),
        SETTING(hintAfterShotShown, setHintAfterShotShown, "hintAfterShotShown", false),
        SETTING(hintAfterReadShown, setHintAfterReadShown, "hintAfterReadShown", false),
        SETTING(redactSecrets, setRedactSecrets, "redactSecrets", true),
        SETTING(textFromImage, setTextFromImage, "textFromImage", true),
        SETTING(showWelcomeOnNextLaunch, setShowWelcomeOnNextLaunch, "showWelcomeOnNextLaunch", false),
        SETTING(askedScreenRecording, setAskedScreenRecording, "askedScreenRecording", false),
        SETTING(askedAccessibility, setAskedAccessibility, "askedAccessibility", false),
        SETTING(voiceEnabled, setVoiceEnabled, "voiceEnabled", true),
        SETTING(dictationLanguage, setDictationLanguage, "dictationLanguage", dictation),
        SETTING(micOnTap, setMicOnTap, "micOnTap", true),
        SETTING(lastSessionPath, setLastSessionPath, "lastSessionPath", none),
        SETTING(projectPath, setProjectPath, "projectPath", none),
        SETTING(modeRaw, setModeRaw, "mode", str("build")),
        SETTING(modeChosen, setModeChosen, "modeChosen", false),
        SETTING(reviewerName, setReviewerName, "reviewerName", none),
        SETTING(reviewRedactSecrets, setReviewRedactSecrets, "reviewRedactSecrets", true),
        SETTING(reviewSendWindowTitles, setReviewSendWindowTitles, "reviewSendWindowTitles", false),
        SETTING(assessEdits, setAssessEdits, "assessEdits", true),
        SETTING(recentProjectsRaw, setRecentProjectsRaw, "recentProjects", none),
        SETTING(reviewUsed, setReviewUsed, "reviewUsed", false),
        SETTING(notchModeSwitch, setNotchModeSwitch, "notchModeSwitch", true),
        SETTING(userFeedbackProject, setUserFeedbackProject, "userFeedbackProject", none),
    };
}

// A value unlike the default, and the text the file should hold for it.
std::pair<Value, QString> otherThan(const Value& fallback)
{
    // A bool flips, and the text is the flipped value's spelling, e.g. a default of true gives
    // {false, "false"}. No integer default in the table is -42, and no string default is "changed
    // value", so each write is a real change.
    if (const bool* b = std::get_if<bool>(&fallback))
        return {!*b, *b ? "false" : "true"};
    if (std::holds_alternative<qint64>(fallback))
        return {qint64(-42), "-42"};
    return {QString("changed value"), "changed value"};
}

// Spells a Value for failure messages only; the three branches cover all alternatives of Value.
std::string describe(const Value& value)
{
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    if (const qint64* i = std::get_if<qint64>(&value))
        return std::to_string(*i);
    return std::get<QString>(value).toStdString();
}

class PreferencesTest : public ::testing::Test {
protected:
    // The file name carries m_file, so %1 becomes 3 after three nextFile calls and each number
    // names a different file in the same temporary folder.
    QString iniPath() const { return m_dir.path() + QString("/Tolvan%1.conf").arg(m_file); }

    // Moves on to a new, absent file. Rewriting one file at once could go
    // unseen: QSettings keeps a parsed file while its size and time agree.
    void nextFile() { ++m_file; }

    // Returns an empty array both when the file is absent and when it is empty; the fresh-store
    // test relies on either one meaning nothing was written.
    QByteArray fileBytes() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A hand-edited settings file.
    void writeFile(const QByteArray& text) const
    {
        // Truncate makes the hand-written text the whole file. A fatal assertion in a void helper
        // returns only from the helper, so the calling test goes on running.
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // What another reader of the file sees under a key.
    QVariant storedValue(const QString& key) const { return QSettings(iniPath(), QSettings::IniFormat).value(key); }

    // QTemporaryDir removes the folder with the fixture, so files written by one test never reach
    // the next.
    QTemporaryDir m_dir;
    int m_file = 0;
};

// A store on an absent file must answer with defaults from reads alone; neither the plain readers
// nor the derived ones may create the file or add keys.
TEST_F(PreferencesTest, FreshStoreReadsEveryDefaultAndWritesNothing)
{
    const std::vector<Setting> settings = allSettings();
    // Fatal here, so that a table of the wrong length stops before the per-setting loop reports
    // confusing mismatches.
    ASSERT_EQ(settings.size(), 54u);
    Preferences prefs(iniPath());
    for (const Setting& setting : settings)
        EXPECT_EQ(setting.get(prefs), setting.fallback) << setting.key << " reads " << describe(setting.get(prefs));
    // Reading the derived values writes nothing either.
    (void)prefs.mode();
    (void)prefs.trigger();
    (void)prefs.deleteTrigger();
    (void)prefs.sessionsRoot();
    (void)prefs.pinnedArea();
    // Checked both as bytes and through a separate INI reader, since an empty General section
    // would pass the second check but not the first.
    EXPECT_TRUE(fileBytes().isEmpty());
    EXPECT_TRUE(QSettings(iniPath(), QSettings::IniFormat).allKeys().isEmpty());
}

TEST_F(PreferencesTest, EverySettingIsStoredUnderItsKeyAndReadBack)
{
    // Each setting gets its own absent file, so the key list read afterwards can only contain what
    // that one setter wrote.
    for (const Setting& setting : allSettings()) {
        nextFile();
        // Declared before the inner scope so that the same expected value and text serve the
        // in-memory check, the file check and the reopened check.
        const auto [value, text] = otherThan(setting.fallback);
        {
            Preferences prefs(iniPath());
            setting.set(prefs, value);
            EXPECT_EQ(setting.get(prefs), value) << setting.key;
        }
        // The inner scope has ended, so this reader sees the file only after the writing store is
        // gone. A raw setter such as setModeRaw must write exactly one key, unlike setMode, which
        // also writes reviewUsed.
        const QSettings file(iniPath(), QSettings::IniFormat);
        EXPECT_EQ(file.allKeys(), QStringList{setting.key}) << setting.key;
        // Bools are stored as the words true and false, and integers as plain decimal text, which
        // otherThan spells out.
        EXPECT_EQ(file.value(setting.key).toString(), text) << setting.key;
        // A new store on the same file proves the value round-trips through the disk and not only
        // through memory.
        Preferences reopened(iniPath());
        EXPECT_EQ(setting.get(reopened), value) << setting.key;
    }
}

// Bools accept only the exact lowercase words; yes, 1, TRUE and an encoded invalid variant all
// read as the setting's default. That is why smartBox and showLoupe read true while playSound and
// hasSeenWelcome read false.
TEST_F(PreferencesTest, MistypedValuesReadAsDefaults)
{
    writeFile("[General]\n"
              "smartBox=yes\n"            // Bool: only true/false
              "playSound=1\n"
              "showLoupe=TRUE\n"
              "notchPill=false\n"         // the one valid Bool here
              "cleanReadAfterDays=12abc\n"
              "hasSeenWelcome=@Invalid()\n");
    Preferences prefs(iniPath());
    EXPECT_TRUE(prefs.smartBox());
    EXPECT_FALSE(prefs.playSound());
    EXPECT_TRUE(prefs.showLoupe());
    EXPECT_FALSE(prefs.notchPill());
    EXPECT_FALSE(prefs.hasSeenWelcome());

    struct Case {
        const char* text;
        qint64 expected;
    };
    // An integer must be an optional minus sign followed by decimal digits that fit in 64 bits. A
    // plus sign, exponent, fraction, hex prefix, comma, blank text or an overflow falls back to
    // the default of 7, while both int64 limits read exactly.
    const Case ints[] = {
        {"12abc", 7},
        {"1e3", 7},
        {"12.0", 7},
        {"0x10", 7},
        {"+5", 7},
        {"", 7},
        {"true", 7},
        {"1,2", 7},
        {"99999999999999999999", 7}, // beyond int64
        {"30", 30},
        {"0", 0},
        {"-3", -3},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
    };
    for (const Case& c : ints) {
        // Each case writes to its own file, for the reason given at nextFile.
        nextFile();
        writeFile(QByteArray("[General]\ncleanReadAfterDays=") + c.text + "\n");
        EXPECT_EQ(Preferences(iniPath()).cleanReadAfterDays(), c.expected) << c.text;
    }
}

TEST_F(PreferencesTest, StringsSurviveTheFileExactly)
{
    // Texts that INI syntax treats specially: commas, equals and semicolons, a leading @, quotes,
    // an embedded newline, edge spaces, a backslash and a section header. Each must come back
    // unchanged from a new store.
    const QString texts[] = {
        "",
        "a,b,c",
        "key=value; comment",
        "@Variant(x)",
        "\"quoted\"",
        "/home/user/My Project\n/home/user/other",
        "  padded  ",
        QString::fromUtf8("Ёжик в тумане — ✓"),
        "back\\slash",
        "[General]",
    };
    for (const QString& text : texts) {
        {
            Preferences prefs(iniPath());
            prefs.setReviewerName(text);
        }
        EXPECT_EQ(Preferences(iniPath()).reviewerName(), text) << text.toStdString();
    }
}

TEST_F(PreferencesTest, HandEditedListReadsAsItsText)
{
    // Without quotes the INI reader splits at the commas; the setting is text.
    writeFile("[General]\npinnedArea=10,20,300,200\nnotchOrder=a,b,c\n");
    // The store joins the pieces the reader split apart, so the raw text and the parsed rectangle
    // both match the hand-written line.
    Preferences prefs(iniPath());
    EXPECT_EQ(prefs.pinnedAreaRaw(), "10,20,300,200");
    EXPECT_EQ(prefs.notchOrderRaw(), "a,b,c");
    EXPECT_EQ(prefs.pinnedArea(), QRectF(10, 20, 300, 200));
}

TEST_F(PreferencesTest, UnwritableFileKeepsTheValueForThisRunAndLogs)
{
    // A plain file where the folder should be: no one can create it.
    QFile blocker(m_dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = m_dir.path() + "/blocked/Tolvan.conf";
    Preferences prefs(path);
    LogCapture log;
    // A failed save still leaves the new value readable from this store, and the log holds exactly
    // one error line naming the path.
    prefs.setPlaySound(true);
    EXPECT_TRUE(prefs.playSound());
    EXPECT_EQ(log.entries(), QStringList{"ERROR settings: settings not saved: " + path});
}

TEST_F(PreferencesTest, AnUnreadableFileIsToldOnceAndWrittenAnew)
{
    // Random bytes where the settings should be: the values are kept and
    // read back, and the log tells once what failed, not at every write.
    QByteArray junk(4096, Qt::Uninitialized);
    // A fixed-seed linear congruential step keeps the bytes the same on every run, and the top
    // byte of each state gives the most mixed bits.
    quint32 state = 12345;
    for (char& byte : junk) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    writeFile(junk);
    LogCapture log;
    {
        // Three writes to a store whose file failed to parse must produce one error line, not one
        // per write.
        Preferences prefs(iniPath());
        prefs.setPlaySound(true);
        prefs.setCleanReadAfterDays(3);
        prefs.setReviewerName("Ann");
        EXPECT_TRUE(prefs.playSound());
    }
    EXPECT_EQ(log.entries(),
              QStringList{"ERROR settings: settings file unreadable, written anew with the next change: " + iniPath()})
        << log.entries().join('\n').toStdString();
    // The file was written whole: a new reader finds nothing wrong with it.
    const QSettings file(iniPath(), QSettings::IniFormat);
    // After the rewrite the damaged bytes are gone entirely, so QSettings reports no format error.
    EXPECT_EQ(file.status(), QSettings::NoError);
    Preferences reopened(iniPath());
    EXPECT_TRUE(reopened.playSound());
    EXPECT_EQ(reopened.cleanReadAfterDays(), 3);
    EXPECT_EQ(reopened.reviewerName(), "Ann");
    // Still one entry: reopening the rewritten file adds no second error.
    EXPECT_EQ(log.entries().size(), 1);
}

TEST_F(PreferencesTest, SharedStoreLivesInTheConfigFolder)
{
    // The same object comes back on each call, and its file lives in the XDG config folder.
    Preferences& shared = Preferences::shared();
    EXPECT_EQ(&shared, &Preferences::shared());
    EXPECT_EQ(shared.fileName(), XdgPaths::configDir() + "/Tolvan.conf");
}

TEST_F(PreferencesTest, EveryWriteSignalsItsKey)
{
    Preferences prefs(iniPath());
    QStringList keys;
    // Records each emitted key in order, so the expected list also checks which key comes first
    // when one call writes two.
    QObject::connect(&prefs, &Preferences::changed,
                     [&](Preferences::Setting setting) { keys << Preferences::key(setting); });

    // setSmartBox signals even when it writes the default value, whereas setMode, two lines below,
    // skips an unchanged mode.
    prefs.setSmartBox(true); // the default, written and announced all the same
    prefs.setCleanReadAfterDays(3);
    // Turning review mode on announces mode and then reviewUsed, while selectProject announces
    // projectPath and then recentProjects.
    prefs.setMode(AppMode::review);
    prefs.setMode(AppMode::review); // no change: no write
    prefs.setChatOutput(ChatOutput::imageOnly);
    prefs.setDeleteKey(std::nullopt);
    prefs.selectProject(QString("/tmp/project"));
    apply(AppLanguage::english, prefs);
    EXPECT_EQ(keys, (QStringList{"smartBox", "cleanReadAfterDays", "mode", "reviewUsed", "chatOutput", "deleteKey",
                                 "projectPath", "recentProjects", "interfaceLanguages"}));
}

TEST_F(PreferencesTest, ModeReadsOnlyExactReviewAndWritesOnlyChanges)
{
    // Only the exact lowercase word review selects review mode, so the capitalised text reads as
    // build.
    writeFile("[General]\nmode=Review\n");
    Preferences prefs(iniPath());
    EXPECT_EQ(prefs.mode(), AppMode::build);

    const QByteArray before = fileBytes();
    int emitted = 0;
    QObject::connect(&prefs, &Preferences::changed, [&] { ++emitted; });
    {
        LogCapture log;
        // setMode compares against the parsed mode, which is build, so the stored text Review
        // stays on disk untouched, no signal is emitted and nothing is logged.
        prefs.setMode(AppMode::build);
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(emitted, 0);
        EXPECT_TRUE(log.entries().isEmpty()) << log.entries().join('\n').toStdString();
    }
    {
        LogCapture log;
        // Entering review writes mode and sets reviewUsed in the same call, and logs a single
        // line.
        prefs.setMode(AppMode::review);
        EXPECT_EQ(storedValue("mode").toString(), "review");
        EXPECT_EQ(storedValue("reviewUsed").toString(), "true");
        EXPECT_TRUE(prefs.reviewUsed());
        EXPECT_EQ(log.entries(), QStringList{"INFO settings: mode → review"});
    }
    {
        // Back to build: reviewUsed only ever turns on.
        LogCapture log;
        prefs.setMode(AppMode::build);
        EXPECT_EQ(storedValue("mode").toString(), "build");
        EXPECT_TRUE(prefs.reviewUsed());
        EXPECT_TRUE(log.contains("mode → build"));
    }
}

// Unlike setMode, setChatOutput writes and logs on each call, even when the output already
// matches.
TEST_F(PreferencesTest, ChatOutputWritesAndLogsEvenWhenUnchanged)
{
    Preferences prefs(iniPath());
    EXPECT_EQ(prefs.chatOutput(), ChatOutput::textOnImage);
    LogCapture log;
    prefs.setChatOutput(ChatOutput::textOnImage);
    prefs.setChatOutput(ChatOutput::textOnImage);
    EXPECT_EQ(storedValue("chatOutput").toString(), "textOnImage");
    EXPECT_EQ(log.entries(), (QStringList{"INFO settings: chat output → textOnImage",
                                          "INFO settings: chat output → textOnImage"}));

    // Parsing is case-sensitive, and unknown or empty text reads as the default, textOnImage.
    for (const char* raw : {"TextOnImage", "", "picture"}) {
        prefs.setChatOutputRaw(raw);
        EXPECT_EQ(prefs.chatOutput(), ChatOutput::textOnImage) << raw;
    }
    prefs.setChatOutputRaw("imageThenText");
    EXPECT_EQ(prefs.chatOutput(), ChatOutput::imageThenText);
}

TEST_F(PreferencesTest, PinnedAreaReadsFourNumbersOfAUsableArea)
{
    struct Case {
        const char* text;
        std::optional<QRectF> expected;
    };
    // Text splits at commas, empty pieces are dropped and pieces that are not numbers are skipped.
    // Exactly four numbers must remain, all finite, with width and height above zero. For example,
    // 1e999 overflows, counts as no number, and leaves three.
    const Case cases[] = {
        {"10,20,300,200", QRectF(10, 20, 300, 200)},
        {"10,20,x,300,200", QRectF(10, 20, 300, 200)}, // the non-number is skipped
        {"10,,20,300,200,", QRectF(10, 20, 300, 200)}, // empty pieces dropped
        {"-1920.5,0.25,640,400", QRectF(-1920.5, 0.25, 640, 400)},
        {"120.0,80.0,640.0,400.0", QRectF(120, 80, 640, 400)},
        {"10,20,300", std::nullopt},
        {"", std::nullopt},
        {"1,2,3,4,5", std::nullopt},
        // An area that cannot be captured is no pinned area.
        {"10,20,0,200", std::nullopt},
        {"10,20,300,-5", std::nullopt},
        {"10,20,inf,200", std::nullopt},
        {"10,20,300,nan", std::nullopt},
        {"nan,20,300,200", std::nullopt},
        {"1e999,20,300,200", std::nullopt}, // out of range: not a number, three remain
    };
    // The static parser and the store's reader must agree on each case; the reused file is safe
    // here because every case writes through the store.
    for (const Case& c : cases) {
        EXPECT_EQ(Preferences::parsePinnedArea(c.text), c.expected) << c.text;
        Preferences prefs(iniPath());
        prefs.setPinnedAreaRaw(c.text);
        EXPECT_EQ(prefs.pinnedArea(), c.expected) << c.text;
    }
}

TEST_F(PreferencesTest, PinnedAreaWritesShortestRoundTripText)
{
    Preferences prefs(iniPath());
    prefs.setPinnedArea(QRectF(120, 80, 640, 400));
    // Whole numbers keep a trailing .0, and the file holds the same text as the store.
    EXPECT_EQ(prefs.pinnedAreaRaw(), "120.0,80.0,640.0,400.0");
    EXPECT_EQ(storedValue("pinnedArea").toString(), "120.0,80.0,640.0,400.0");

    // Drawn from right to left: stored as its top-left corner and size.
    prefs.setPinnedArea(QRectF(300, 200, -100, -50));
    EXPECT_EQ(prefs.pinnedAreaRaw(), "200.0,150.0,100.0,50.0");

    // Doubles are written with the shortest text that parses back to the same bits, so an awkward
    // value such as one third reads back exactly, both in memory and from a new store.
    const QRectF odd(0.1, -3.3333333333333335, 1.0 / 3.0, 1e21);
    prefs.setPinnedArea(odd);
    EXPECT_EQ(prefs.pinnedAreaRaw(), "0.1,-3.3333333333333335,0.3333333333333333,1e+21");
    EXPECT_EQ(prefs.pinnedArea(), odd);
    EXPECT_EQ(Preferences(iniPath()).pinnedArea(), odd);

    // Clearing the area stores empty text, which parses as no area.
    prefs.setPinnedArea(std::nullopt);
    EXPECT_EQ(storedValue("pinnedArea").toString(), "");
    EXPECT_EQ(prefs.pinnedArea(), std::nullopt);
}

TEST_F(PreferencesTest, SelectProjectKeepsSixRecentNewestFirst)
{
    Preferences prefs(iniPath());
    // Each selection goes to the front of the list, so three picks read newest first.
    for (const char* path : {"/p/a", "/p/b", "/p/c"})
        prefs.selectProject(QString(path));
    EXPECT_EQ(prefs.recentProjects(), (QStringList{"/p/c", "/p/b", "/p/a"}));

    // Third in the list: moved to the front, not repeated.
    prefs.selectProject(QString("/p/a"));
    EXPECT_EQ(prefs.projectPath(), "/p/a");
    EXPECT_EQ(prefs.recentProjects(), (QStringList{"/p/a", "/p/c", "/p/b"}));
    EXPECT_EQ(storedValue("recentProjects").toString(), "/p/a\n/p/c\n/p/b");

    // The list is capped at six: a, c and b plus four more make seven, so the oldest, b, is
    // dropped.
    for (const char* path : {"/p/d", "/p/e", "/p/f", "/p/g"})
        prefs.selectProject(QString(path));
    EXPECT_EQ(prefs.recentProjects(), (QStringList{"/p/g", "/p/f", "/p/e", "/p/d", "/p/a", "/p/c"}));

    LogCapture log;
    // Clearing the project empties projectPath but leaves the recent list as it was, and the log
    // says none.
    prefs.selectProject(std::nullopt);
    EXPECT_EQ(prefs.projectPath(), "");
    EXPECT_EQ(prefs.projectURL(), std::nullopt);
    EXPECT_EQ(prefs.recentProjects().size(), 6);
    EXPECT_EQ(prefs.recentProjects().first(), "/p/g");
    EXPECT_EQ(log.entries(), QStringList{"INFO settings: project → none"});

    // An empty path is no project too, not an empty entry in the list.
    prefs.selectProject(QString());
    EXPECT_EQ(prefs.recentProjects().first(), "/p/g");
}

TEST_F(PreferencesTest, SelectProjectLogsTheShortPath)
{
    Preferences prefs(iniPath());
    LogCapture log;
    // A path under test::homeDir() is logged with that prefix shortened to a tilde, while
    // projectURL keeps the full path.
    prefs.selectProject(test::homeDir() + "/x");
    EXPECT_EQ(prefs.projectURL(), test::homeDir() + "/x");
    EXPECT_EQ(log.entries(), QStringList{"INFO settings: project → ~/x"});
}

TEST_F(PreferencesTest, RecentProjectsDropEmptyLines)
{
    Preferences prefs(iniPath());
    // Leading, trailing and doubled newlines would otherwise give empty entries; all of them are
    // dropped.
    prefs.setRecentProjectsRaw("\n/p/a\n\n/p/b\n");
    EXPECT_EQ(prefs.recentProjects(), (QStringList{"/p/a", "/p/b"}));
}

TEST_F(PreferencesTest, TriggersFromTheStoredKeys)
{
    struct Case {
        const char* triggerKey;
        bool triggerDouble;
        const char* deleteKey;
        bool deleteDouble;
        Trigger trigger;
        std::optional<Trigger> deleteTrigger;
    };
    using enum ModifierKey;
    // An unknown or empty trigger name falls back to rightCommand but keeps the stored tap count.
    // Delete key names are case-sensitive, and an empty or unknown one means no delete trigger.
    const Case cases[] = {
        {"rightCommand", true, "rightOption", true, Trigger::doubleTap(rightCommand), Trigger::doubleTap(rightOption)},
        {"leftShift", false, "fn", false, Trigger::singleTap(leftShift), Trigger::singleTap(fn)},
        {"bogus", true, "leftControl", false, Trigger::doubleTap(rightCommand), Trigger::singleTap(leftControl)},
        {"", false, "rightOption", true, Trigger::singleTap(rightCommand), Trigger::doubleTap(rightOption)},
        // No delete key at all.
        {"rightCommand", true, "", true, Trigger::doubleTap(rightCommand), std::nullopt},
        {"rightCommand", true, "RightOption", true, Trigger::doubleTap(rightCommand), std::nullopt},
        // The trigger's own key can never delete, whatever the tap counts.
        {"leftOption", true, "leftOption", true, Trigger::doubleTap(leftOption), std::nullopt},
        {"leftOption", true, "leftOption", false, Trigger::doubleTap(leftOption), std::nullopt},
        {"leftOption", false, "leftOption", true, Trigger::singleTap(leftOption), std::nullopt},
        {"leftOption", false, "leftOption", false, Trigger::singleTap(leftOption), std::nullopt},
        // Also when the trigger key is the fallback for an unknown name.
        {"bogus", true, "rightCommand", false, Trigger::doubleTap(rightCommand), std::nullopt},
    };
    for (const Case& c : cases) {
        Preferences prefs(iniPath());
        prefs.setTriggerKeyRaw(c.triggerKey);
        prefs.setTriggerIsDoubleTap(c.triggerDouble);
        prefs.setDeleteKeyRaw(c.deleteKey);
        prefs.setDeleteIsDoubleTap(c.deleteDouble);
        const std::string label = std::string(c.triggerKey) + "/" + c.deleteKey;
        EXPECT_EQ(prefs.trigger(), c.trigger) << label;
        EXPECT_EQ(prefs.deleteTrigger(), c.deleteTrigger) << label;
    }
}

TEST_F(PreferencesTest, DeleteKeyOffIsStoredAsEmptyText)
{
    Preferences prefs(iniPath());
    // Turning the delete key off stores empty text, which differs from an absent key: an absent
    // key reads as the default rightOption.
    EXPECT_EQ(prefs.deleteKey(), ModifierKey::rightOption);
    prefs.setDeleteKey(std::nullopt);
    EXPECT_EQ(storedValue("deleteKey").toString(), "");
    EXPECT_EQ(prefs.deleteKey(), std::nullopt);
    prefs.setDeleteKey(ModifierKey::leftShift);
    EXPECT_EQ(storedValue("deleteKey").toString(), "leftShift");
}

TEST_F(PreferencesTest, WhatAShotDoesFollowsModeAgentAndProject)
{
    struct Case {
        const char* label;
        const char* mode;
        const char* agent;
        const char* project;
        ChatOutput chatOutput;
        bool sendsToChat;
        std::optional<ChatOutput> chatPicture;
        bool multiRegion;
    };
    // In these rows, only build mode with the chat agent sends to chat, and a chat picture exists
    // only when the output is not imageOnly. Multi-region follows the chat picture for chat, the
    // project for another agent, and is on in review.
    const Case cases[] = {
        {"chat, picture only", "build", "chat", "", ChatOutput::imageOnly, true, std::nullopt, false},
        {"chat, notes on picture", "build", "chat", "", ChatOutput::textOnImage, true, ChatOutput::textOnImage, true},
        {"chat, then text", "build", "chat", "/p", ChatOutput::imageThenText, true, ChatOutput::imageThenText, true},
        {"chat with a project, picture only", "build", "chat", "/p", ChatOutput::imageOnly, true, std::nullopt,
         false},
        {"agent, no project", "build", "claudeCode", "", ChatOutput::textOnImage, false, std::nullopt, false},
        {"agent with a project", "build", "codex", "/p", ChatOutput::imageOnly, false, std::nullopt, true},
        {"review with the chat agent", "review", "chat", "", ChatOutput::textOnImage, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        Preferences prefs(iniPath());
        prefs.setModeRaw(c.mode);
        prefs.setAgentRaw(c.agent);
        prefs.setProjectPath(c.project);
        prefs.setChatOutputRaw(toString(c.chatOutput));
        EXPECT_EQ(prefs.sendsToChat(), c.sendsToChat) << c.label;
        EXPECT_EQ(prefs.chatPicture(), c.chatPicture) << c.label;
        EXPECT_EQ(prefs.multiRegion(), c.multiRegion) << c.label;
    }
}

TEST_F(PreferencesTest, ReviewModeNeverCopiesAndHidesByItsOwnSetting)
{
    // Build mode copies when copyToClipboard is set and hides secrets by redactSecrets. Review
    // mode never copies and hides secrets by reviewRedactSecrets alone.
    Preferences prefs(iniPath());
    prefs.setCopyToClipboard(true);
    prefs.setRedactSecrets(true);
    prefs.setReviewRedactSecrets(false);
    EXPECT_TRUE(prefs.copiesToClipboard());
    EXPECT_TRUE(prefs.hidesSecrets());
    prefs.setModeRaw("review");
    EXPECT_FALSE(prefs.copiesToClipboard());
    EXPECT_FALSE(prefs.hidesSecrets());
    prefs.setReviewRedactSecrets(true);
    prefs.setRedactSecrets(false);
    EXPECT_TRUE(prefs.hidesSecrets());
}

TEST_F(PreferencesTest, SessionsRootFollowsModeProjectAndRecipient)
{
    Preferences prefs(iniPath());
    const QString saveFolder = XdgPaths::picturesDir() + "/Tolvan";
    const QString drafts = XdgPaths::supportDir() + "/Review/Drafts/";

    // In build mode with no project, shots go to the save folder. With a project they go to its
    // .screenshots folder, and a trailing slash on the project path is not doubled.
    EXPECT_EQ(prefs.sessionsRoot(), saveFolder); // build, no project
    prefs.setProjectPath("/home/u/app");
    EXPECT_EQ(prefs.sessionsRoot(), "/home/u/app/.screenshots");
    prefs.setProjectPath("/home/u/app/");
    EXPECT_EQ(prefs.sessionsRoot(), "/home/u/app/.screenshots");
    prefs.setAgentRaw("chat");
    EXPECT_EQ(prefs.sessionsRoot(), saveFolder); // a chat shot goes to the save folder, project or not
    prefs.setSaveDirectoryPath("/data/shots");
    EXPECT_EQ(prefs.sessionsRoot(), "/data/shots");

    // Review sessions go under the support folder's Review/Drafts, in a subfolder named by the
    // current invite id, or none when there is no provider or it returns no id.
    prefs.setMode(AppMode::review);
    EXPECT_EQ(prefs.sessionsRoot(), drafts + "none"); // no provider yet
    std::optional<QString> current;
    prefs.setCurrentInviteIdProvider([&] { return current; });
    EXPECT_EQ(prefs.sessionsRoot(), drafts + "none");
    current = "3f9a0c7d";
    EXPECT_EQ(prefs.sessionsRoot(), drafts + "3f9a0c7d");
    // sessionsRoot only computes a path and never creates the folder.
    EXPECT_FALSE(QFileInfo::exists(drafts)); // a location only
}

class RememberReviewUseTest : public PreferencesTest {
protected:
    // The Review folder sits in the support folder shared by tests rather than in the temporary
    // folder, so it is removed after each test.
    void TearDown() override { QDir(XdgPaths::supportDir() + "/Review").removeRecursively(); }
};

TEST_F(RememberReviewUseTest, TracesOfReviewModeTurnItOn)
{
    const QString review = XdgPaths::supportDir() + "/Review";
    struct Case {
        const char* label;
        std::function<void(Preferences&)> arrange;
        bool used;
    };
    // Any one trace counts: review mode, a Drafts folder, or a Sent.json file. A Review folder
    // holding other things, such as a Sent folder, does not.
    const Case cases[] = {
        {"no trace", [](Preferences&) {}, false},
        {"mode is review", [](Preferences& p) { p.setModeRaw("review"); }, true},
        {"drafts folder", [&](Preferences&) { QDir().mkpath(review + "/Drafts/none"); }, true},
        {"sent list", [&](Preferences&) {
             // Opening for writing creates an empty Sent.json, and the file closes when the lambda
             // returns.
             QDir().mkpath(review);
             QFile file(review + "/Sent.json");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         true},
        {"only other review files", [&](Preferences&) { QDir().mkpath(review + "/Sent"); }, false},
    };
    for (const Case& c : cases) {
        // A fresh file and an emptied Review folder make each case start with reviewUsed off and
        // no traces left from the last case.
        nextFile();
        QDir(review).removeRecursively();
        Preferences prefs(iniPath());
        c.arrange(prefs);
        LogCapture log;
        prefs.rememberReviewUse();
        EXPECT_EQ(prefs.reviewUsed(), c.used) << c.label;
        const QStringList expected =
            c.used ? QStringList{"INFO settings: review mode used before: the island's mode switch shows"}
                   : QStringList{};
        EXPECT_EQ(log.entries(), expected) << c.label;
    }
}

TEST_F(RememberReviewUseTest, AlreadyUsedChangesNothing)
{
    // Once reviewUsed is true, rememberReviewUse neither writes, signals nor logs, even with
    // review mode set.
    Preferences prefs(iniPath());
    prefs.setReviewUsed(true);
    prefs.setModeRaw("review");
    LogCapture log;
    int emitted = 0;
    QObject::connect(&prefs, &Preferences::changed, [&] { ++emitted; });
    prefs.rememberReviewUse();
    EXPECT_EQ(emitted, 0);
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(DisplayNameTest, ReviewerNameElseFirstWordOfFullNameElseLogin)
{
    struct Case {
        const char* reviewer;
        const char* fullName;
        const char* login;
        const char* expected;
    };
    // A reviewer name that is not blank wins and is trimmed but otherwise kept whole. Otherwise
    // the first space-separated word of the full name is used, and then the login when the full
    // name is blank too.
    const Case cases[] = {
        {"  Anna K.\n", "Boris Petrov", "bp", "Anna K."},
        {" \t\n", "Boris Petrov", "bp", "Boris"},
        {"", "  Boris   Petrov ", "bp", "Boris"},
        {"", "", "bp", "bp"},
        {"", "   ", "bp", "bp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Preferences::displayNameFrom(c.reviewer, c.fullName, c.login), c.expected) << c.reviewer;
}

TEST_F(PreferencesTest, DisplayNameFallsBackToTheAccount)
{
    Preferences prefs(iniPath());
    prefs.setReviewerName("  Anna \n");
    EXPECT_EQ(prefs.displayName(), "Anna");
    // A blank reviewer name falls back to the account, and the test only checks that the result is
    // one non-empty word without commas.
    prefs.setReviewerName("   ");
    const QString fromAccount = prefs.displayName();
    EXPECT_FALSE(fromAccount.isEmpty());
    EXPECT_FALSE(fromAccount.contains(' '));
    EXPECT_FALSE(fromAccount.contains(','));
}

TEST_F(PreferencesTest, LanguageOverrideIsStoredForTheNextLaunch)
{
    Preferences prefs(iniPath());
    EXPECT_EQ(currentAppLanguage(prefs), AppLanguage::system);

    // The override is stored as a one-item list of language codes for the next launch. Choosing
    // system removes the key rather than storing a value.
    apply(AppLanguage::russian, prefs);
    EXPECT_EQ(storedValue("interfaceLanguages").toStringList(), QStringList{"ru"});
    EXPECT_EQ(currentAppLanguage(prefs), AppLanguage::russian);
    apply(AppLanguage::english, prefs);
    EXPECT_EQ(currentAppLanguage(Preferences(iniPath())), AppLanguage::english);
    apply(AppLanguage::system, prefs);
    EXPECT_FALSE(QSettings(iniPath(), QSettings::IniFormat).contains("interfaceLanguages"));
    EXPECT_EQ(currentAppLanguage(prefs), AppLanguage::system);

    struct Case {
        const char* line;
        AppLanguage expected;
    };
    // Only the first entry counts, matched by its language prefix, so ru-RU first reads as Russian
    // while de before ru reads as system. Empty or invalid text also reads as system.
    const Case cases[] = {
        {"interfaceLanguages=en-GB", AppLanguage::english},
        {"interfaceLanguages=de", AppLanguage::system},
        {"interfaceLanguages=ru-RU, en", AppLanguage::russian},
        {"interfaceLanguages=de, ru", AppLanguage::system},
        {"interfaceLanguages=", AppLanguage::system},
        {"interfaceLanguages=@Invalid()", AppLanguage::system},
    };
    for (const Case& c : cases) {
        nextFile();
        writeFile(QByteArray("[General]\n") + c.line + "\n");
        EXPECT_EQ(currentAppLanguage(Preferences(iniPath())), c.expected) << c.line;
    }
}

TEST(AppLanguageTest, LoadedLanguageIsEnglishUntilTheAppSaysOtherwise)
{
    EXPECT_EQ(loadedAppLanguage(), "en");
    EXPECT_TRUE(isLoaded(AppLanguage::english));
    EXPECT_FALSE(isLoaded(AppLanguage::russian));
    // The loaded language is process-wide state, so the test puts back en to leave later tests
    // with the starting value.
    setLoadedAppLanguage("ru");
    EXPECT_TRUE(isLoaded(AppLanguage::russian));
    EXPECT_FALSE(isLoaded(AppLanguage::english));
    setLoadedAppLanguage("en");
}

TEST(PreferenceEnumsTest, RawValuesAndTitles)
{
    EXPECT_EQ(toString(AppMode::build), "build");
    EXPECT_EQ(toString(AppMode::review), "review");
    EXPECT_EQ(title(AppMode::review), "Review");
    EXPECT_EQ(choice(AppMode::build), "I make a project and give screenshots to an AI agent");
    EXPECT_EQ(choice(AppMode::review), "I check someone's work and send edits");

    EXPECT_EQ(title(ChatOutput::imageOnly), "Only the picture");
    EXPECT_EQ(title(ChatOutput::textOnImage), "Notes on the picture");
    EXPECT_EQ(title(ChatOutput::imageThenText), "Picture, then notes as text");

    EXPECT_EQ(title(IconPlace::menuBar), "In the tray");
    EXPECT_EQ(title(IconPlace::dock), "In the taskbar");
    EXPECT_EQ(title(IconPlace::both), "In the tray and the taskbar");

    // The generic lambda takes the enum type from the list's elements and checks both directions
    // of the text conversion for each value, in list order.
    const auto roundTrips = [](const auto& all, QStringList raws) {
        using Enum = std::decay_t<decltype(all[0])>;
        ASSERT_EQ(qsizetype(all.size()), raws.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(toString(all[i]), raws[qsizetype(i)]);
            EXPECT_EQ(fromString<Enum>(raws[qsizetype(i)]), all[i]);
            // Conversion from text is case-sensitive: each raw name contains lowercase letters, so
            // its uppercase form differs and must not parse.
            EXPECT_EQ(fromString<Enum>(raws[qsizetype(i)].toUpper()), std::nullopt);
        }
        EXPECT_EQ(fromString<Enum>(u""), std::nullopt);
    };
    roundTrips(allAppModes, {"build", "review"});
    roundTrips(allChatOutputs, {"imageOnly", "textOnImage", "imageThenText"});
    roundTrips(allIconPlaces, {"menuBar", "dock", "both"});
    roundTrips(allAppLanguages, {"system", "english", "russian"});
}

} // namespace
