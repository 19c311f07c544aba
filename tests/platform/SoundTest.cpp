// The shutter sound: found in the XDG sound themes (the user's first, the
// themes a theme inherits after, a loop of inheritance ending) and played by
// libcanberra into ALSA's null device.
#include "platform/CanberraSoundPlayer.h"
#include "platform/SoundTheme.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tolvan;
using namespace tolvan::test;

namespace {

class SoundThemeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    QString user() const { return temp.path() + "/user"; }
    QString system() const { return temp.path() + "/system"; }

    void sound(const QString& base, const QString& theme, const QString& file)
    {
        const QString path = base + "/sounds/" + theme + "/stereo/" + file;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        writeFile(path, "sound");
    }
    void inherits(const QString& base, const QString& theme, const QByteArray& parents)
    {
        const QString path = base + "/sounds/" + theme + "/index.theme";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        writeFile(path, "[Sound Theme]\nName=" + theme.toUtf8() + "\nInherits=" + parents + "\nDirectories=stereo\n");
    }
    std::optional<QString> find(const QString& name, const QString& theme = QStringLiteral("freedesktop"))
    {
        return SoundTheme::find(name, theme, {user(), system()});
    }

    // ALSA reads the user's configuration from the test's private home:
    // every sound goes to the null device there, which takes a sound as
    // fast as it is written. Returns a quarter second of silence to play.
    QString nullDeviceAndSound()
    {
        writeFile(QDir::homePath() + "/.asoundrc", "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
        const QString file = temp.path() + "/shutter.wav";
        writeFile(file, silence());
        return file;
    }

    static QByteArray silence();

    QTemporaryDir temp;
};

// A quarter second of silence, 16-bit mono WAV.
QByteArray SoundThemeTest::silence()
{
    const quint32 rate = 8000;
    const quint32 samples = rate / 4;
    QByteArray wav;
    const auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    u32(36 + samples * 2);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(samples * 2);
    wav.append(QByteArray(int(samples * 2), '\0'));
    return wav;
}

} // namespace

TEST_F(SoundThemeTest, UserThemeFirstThenSystemThenInherited)
{
    EXPECT_EQ(find("screen-capture"), std::nullopt);

    sound(system(), "freedesktop", "camera-shutter.oga");
    EXPECT_EQ(find("camera-shutter"), system() + "/sounds/freedesktop/stereo/camera-shutter.oga");
    EXPECT_EQ(find("screen-capture"), std::nullopt);

    // Inherited: found after the theme's own folders.
    inherits(system(), "freedesktop", "base");
    sound(system(), "base", "screen-capture.ogg");
    EXPECT_EQ(find("screen-capture"), system() + "/sounds/base/stereo/screen-capture.ogg");

    // The user's copy of the theme comes first; .oga before .wav.
    sound(user(), "freedesktop", "screen-capture.wav");
    EXPECT_EQ(find("screen-capture"), user() + "/sounds/freedesktop/stereo/screen-capture.wav");
    sound(user(), "freedesktop", "screen-capture.oga");
    EXPECT_EQ(find("screen-capture"), user() + "/sounds/freedesktop/stereo/screen-capture.oga");

    // A disabled sound is none, whatever the other folders hold.
    sound(user(), "freedesktop", "camera-shutter.disabled");
    EXPECT_EQ(find("camera-shutter"), std::nullopt);
}

TEST_F(SoundThemeTest, LoopsAndNamesThatLeaveTheFolderEndInNone)
{
    inherits(system(), "freedesktop", "a, b");
    inherits(system(), "a", "freedesktop");
    inherits(system(), "b", "b,a,../../etc");
    EXPECT_EQ(find("screen-capture"), std::nullopt);
    sound(system(), "b", "screen-capture.oga");
    EXPECT_EQ(find("screen-capture"), system() + "/sounds/b/stereo/screen-capture.oga");

    sound(temp.path(), "x", "secret.oga");
    EXPECT_EQ(find("../../../x/stereo/secret"), std::nullopt);
    EXPECT_EQ(find("screen-capture", "../system/sounds/b"), std::nullopt);
    EXPECT_EQ(find(""), std::nullopt);
}

TEST_F(SoundThemeTest, DataDirsFollowTheEnvironment)
{
    {
        ScopedEnv home("XDG_DATA_HOME", QByteArray("/h"));
        ScopedEnv dirs("XDG_DATA_DIRS", QByteArray("/a:/b"));
        EXPECT_EQ(SoundTheme::dataDirs(), (QStringList{"/h", "/a", "/b"}));
    }
    ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
    EXPECT_EQ(SoundTheme::dataDirs().mid(1), (QStringList{"/usr/local/share", "/usr/share"}));
}

TEST_F(SoundThemeTest, CanberraPlaysIntoTheNullDevice)
{
    const QString file = nullDeviceAndSound();
    ScopedEnv driver("CANBERRA_DRIVER", QByteArray("alsa"));

    CanberraSoundPlayer player;
    std::atomic<int> finished{-1};
    ASSERT_TRUE(player.play(file, [&](bool played) { finished = played ? 1 : 0; }));
    ASSERT_TRUE(waitUntil([&] { return finished != -1; }, 5000));
    EXPECT_EQ(finished, 1);
    // A second sound on the same context.
    EXPECT_TRUE(player.play(file));
    EXPECT_FALSE(player.play(temp.path() + "/missing.wav"));
}

// canberra tells a sound's end from its player thread, and again from the
// context's destruction when the sound has not finished telling by then. The
// player passes the word on once, and nothing it frees is reached again.
TEST_F(SoundThemeTest, ASoundEndingAsThePlayerGoesIsToldOnce)
{
    const QString file = nullDeviceAndSound();
    ScopedEnv driver("CANBERRA_DRIVER", QByteArray("alsa"));

    auto player = std::make_unique<CanberraSoundPlayer>();
    std::mutex lock;
    std::condition_variable changed;
    std::vector<bool> told;
    ASSERT_TRUE(player->play(file, [&](bool played) {
        std::unique_lock guard(lock);
        told.push_back(played);
        changed.notify_all();
        // The first word is still being told while the player goes: a
        // second word for the sound would come now, from the destruction.
        if (told.size() == 1)
            changed.wait_for(guard, std::chrono::milliseconds(500), [&] { return told.size() > 1; });
    }));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return !told.empty(); }));
    }
    player.reset();
    EXPECT_EQ(told, std::vector<bool>{true});
}

// Sounds started from several threads at once, some of files canberra cannot
// read, and the player destroyed while the last are still playing: each sound
// that started is told once, one that did not start never.
TEST_F(SoundThemeTest, ParallelPlaysAreEachToldOnce)
{
    const QString file = nullDeviceAndSound();
    const QString noise = temp.path() + "/noise.wav";
    writeFile(noise, "RIFF but not a sound");
    ScopedEnv driver("CANBERRA_DRIVER", QByteArray("alsa"));

    constexpr int rounds = 5;
    constexpr int threads = 4;
    constexpr int plays = 12;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        struct Sound {
            std::atomic<int> told{0};
            std::atomic<bool> started{false};
        };
        std::vector<Sound> sounds(threads * plays);
        auto player = std::make_unique<CanberraSoundPlayer>();
        std::vector<std::thread> players;
        for (int t = 0; t < threads; ++t) {
            players.emplace_back([&, t] {
                for (int i = 0; i < plays; ++i) {
                    Sound& sound = sounds[size_t(t * plays + i)];
                    const bool readable = i % 3 != 2;
                    sound.started = player->play(readable ? file : noise, [&sound](bool) { ++sound.told; });
                }
            });
        }
        for (std::thread& thread : players)
            thread.join();
        player.reset();
        for (size_t i = 0; i < sounds.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sounds[i].started.load(), i % plays % 3 != 2);
            EXPECT_EQ(sounds[i].told.load(), sounds[i].started ? 1 : 0);
        }
    }
}
