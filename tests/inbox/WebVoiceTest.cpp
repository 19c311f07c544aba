/*
 * Checks how recordings in browser packages become text: packages go through the real inbox,
 * FeedbackInbox::transcribe is scripted per test, and settled waits for a run by counting
 * transcribingChanged, which changes twice per run. Results land in the image note, the comment,
 * feedback.md, the card title and the voiceDone flag in inbox.json. Further cases cover a model
 * not ready, unreadable recordings, how web.json decides what is written, and an accept during a
 * slow run. The last test checks the token estimate from screenshot headers under several mode,
 * agent and preset preferences.
 */
#include "inbox/InboxFixture.h"

#include "core/AppMode.h"
#include "foundation/JsonNode.h"
#include "inbox/InboxFiles.h"
#include "session/ImageBudget.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QImage>
#include <QPromise>
#include <QtEndian>

namespace tolvan {
namespace {

using test::waitUntil;
using test::writeFile;

// A RIFF/WAVE file of `samples` 16-bit values at the given rate and channels.
QByteArray wav(qsizetype samples, quint32 rate = 16000, quint16 channels = 1)
{
    // Every data byte is 0x10, so the audio is not silent; the RIFF size field is left zero.
    QByteArray data(samples * 2 * channels, char(0x10));
    // The length is given because the literal holds zero bytes that would otherwise end it.
    QByteArray bytes("RIFF\0\0\0\0WAVEfmt ", 16);
    auto put32 = [&](quint32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](quint16 v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    // Byte rate is rate × 2 × channels, 32000 for 16 kHz mono, with block align 2 × channels.
    put32(rate * 2 * channels);
    put16(2 * channels);
    put16(16);
    bytes.append("data", 4);
    put32(quint32(data.size()));
    return bytes + data;
}

// 32000 samples at 16 kHz is the 2.0 s the log line reports.
const QByteArray twoSeconds = wav(32000);
const QString imageModel = QStringLiteral(
    "(a voice recording, 01-voice.wav, came with this image; Tolvan could not turn it into text — the speech model "
    "is not on this computer)");
const QString commentLater
    = QStringLiteral("(a spoken comment, comment-voice.wav, came with this; Tolvan could not turn it into text yet)");

// Browser packages received through the real inbox; the speech hook is
// scripted per test.
class WebVoiceTest : public test::InboxTest {
protected:
    // A browser package with a recording for image 1 and one for the comment.
    FeedbackInbox::Item browserItem(const QByteArray& web, const std::optional<QString>& note = std::nullopt,
                                    const std::optional<QString>& comment = QStringLiteral("Typed comment"),
                                    const QByteArray& voice = twoSeconds)
    {
        Draft draft;
        draft.note = note;
        draft.comment = comment;
        draft.extras = {{"web.json", web}, {"01-voice.wav", voice}, {"comment-voice.wav", voice}};
        // The signal is connected once per inbox so the count is not doubled; restart connects
        // again for a new inbox.
        if (!m_watching) {
            watch();
            m_watching = true;
        }
        // Moving the mark to the current count makes settled wait for this package's own run.
        m_mark = m_changes;
        return received(package(invite(), m_reviewer, draft));
    }
    static QByteArray bothVoices()
    {
        // Image 0 ties a recording to the comment rather than to an image.
        return R"({"voice": [{"image": 1, "file": "01-voice.wav"}, {"image": 0, "file": "comment-voice.wav"}]})";
    }

    // Runs that start from here on are counted: each changes transcribing()
    // twice.
    void watch()
    {
        m_mark = m_changes = 0;
        QObject::connect(m_inbox.get(), &FeedbackInbox::transcribingChanged, [this] { ++m_changes; });
    }
    void restart()
    {
        // makeInbox replaces the inbox, so the counter is reconnected before resumeWeb starts runs
        // for packages not yet done.
        makeInbox();
        watch();
        m_inbox->resumeWeb();
    }
    // Waits for the run started last to end.
    const FeedbackInbox::Item* settled(const QString& id)
    {
        // Both changes of the run past the mark, and the id gone from transcribing(), mean the run
        // has ended.
        EXPECT_TRUE(waitUntil([&] { return m_changes >= m_mark + 2 && !m_inbox->transcribing().contains(id); }));
        m_mark = m_changes;
        // The pointer is into items() and holds only until the inbox's list changes.
        for (const auto& item : m_inbox->items())
            if (item.id() == id)
                return &item;
        return nullptr;
    }
    QString note(const QString& id) const
    {
        const auto entries = InboxFiles::entries(m_inbox->folder(id));
        return entries.isEmpty() ? QString() : entries.front().note.value_or(QString());
    }
    QString comment(const QString& id) const
    {
        return FeedbackInbox::message(m_inbox->folder(id)).value_or(QString());
    }
    bool doneOnDisk(const QString& id) const
    {
        const auto json = JsonNode::parse(test::contents(m_inbox->folder(id) + "/inbox.json"));
        // voiceDone counts as set only when present in inbox.json and true.
        const JsonNode* done = json ? json->member(QLatin1StringView("voiceDone")) : nullptr;
        return done && done->boolean;
    }
    void hook(std::function<std::optional<QString>()> answer)
    {
        // The hook ignores the samples and calls answer on each request, returning a ready future.
        FeedbackInbox::transcribe = [answer](const QList<float>&) { return QtFuture::makeReadyFuture(answer()); };
    }

    int m_changes = 0;
    int m_mark = 0;
    bool m_watching = false;
};

TEST_F(WebVoiceTest, RecognisedSpeechGoesIntoTheNoteAndTheCommentAndTheCardIsRetitled)
{
    // The log's 16 chars is the raw transcript's length, spaces and newline included; the note and
    // comment get it trimmed.
    hook([] { return QStringLiteral("  Move it left \n"); });
    test::LogCapture log;
    const auto item = browserItem(bothVoices());
    const auto* after = settled(item.id());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->voiceDone, true);
    EXPECT_TRUE(doneOnDisk(item.id()));
    EXPECT_EQ(note(item.id()), "(said aloud) Move it left");
    EXPECT_EQ(comment(item.id()), "Typed comment\n\n(said aloud) Move it left");
    EXPECT_TRUE(test::contents(m_inbox->folder(item.id()) + "/feedback.md").contains("(said aloud) Move it left"));
    // The rewritten files stay readable by their owner only.
    for (const char* file : {"entries.json", "feedback.md", "inbox.json"})
        EXPECT_EQ(test::modeOf(m_inbox->folder(item.id()) + "/" + file), 0600u) << file;
    EXPECT_EQ(m_board->card(item.id())->title, "(said aloud) Move it left");
    EXPECT_TRUE(log.contains("browser package: 2.0 s of voice → 16 chars"));
    EXPECT_TRUE(log.contains("browser package: the comment's voice → 16 chars"));
    // Done: no later run touches it.
    EXPECT_TRUE(m_inbox->finishWeb(item.id()).isFinished());
}

TEST_F(WebVoiceTest, WithoutAModelTheLinesSaySoOnceAndALaterRunWithTheModelAddsTheText)
{
    // First no hook at all, then a hook whose model is not ready yet.
    const auto item = browserItem(bothVoices(), QStringLiteral("  Typed note\n"));
    settled(item.id());
    // A hook answering nullopt writes the pending lines yet leaves voiceDone false, so the next
    // restart tries again.
    hook([] { return std::nullopt; });
    restart();
    const auto* waiting = settled(item.id());
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->voiceDone);
    EXPECT_EQ(note(item.id()), "Typed note\n\n" + imageModel);
    EXPECT_EQ(comment(item.id()), "Typed comment\n\n" + commentLater);

    hook([] { return QStringLiteral("Hello"); });
    restart();
    const auto* done = settled(item.id());
    ASSERT_TRUE(done);
    EXPECT_EQ(done->voiceDone, true);
    // The later text is appended after the note's pending line, whereas in the comment it replaces
    // the pending line.
    EXPECT_EQ(note(item.id()), "Typed note\n\n" + imageModel + "\n\n(said aloud) Hello");
    EXPECT_EQ(comment(item.id()), "Typed comment\n\n(said aloud) Hello");
}

TEST_F(WebVoiceTest, NothingHeardIsSaidForAnImageAndLeavesTheCommentAlone)
{
    hook([] { return QStringLiteral("   "); });
    const auto item = browserItem(bothVoices());
    const auto* after = settled(item.id());
    ASSERT_TRUE(after);
    // Whitespace still finishes the run: the image note says no words were heard, and the comment
    // gains nothing.
    EXPECT_EQ(after->voiceDone, true);
    EXPECT_EQ(note(item.id()),
              "(a voice recording, 01-voice.wav, came with this image; no words could be made out in it)");
    EXPECT_EQ(comment(item.id()), "Typed comment");
}

TEST_F(WebVoiceTest, UnreadableRecordingsAreSaidOnceAndDoNotHoldThePackageBack)
{
    // The last case is 16 Mi samples of two bytes, 32 MiB of data, past the 30 MiB limit.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"stereo", wav(32000, 16000, 2)},
        {"44.1 kHz", wav(32000, 44100)},
        {"cut after the header", wav(32000).left(40)},
        {"over 30 MiB", wav(16 * 1024 * 1024)},
    };
    // This text must never appear, since each recording is refused before the hook is asked.
    hook([] { return QStringLiteral("never asked"); });
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        test::LogCapture log;
        const auto item = browserItem(bothVoices(), std::nullopt, std::nullopt, QByteArray("placeholder"));
        // The recordings are put in place before the run starts.
        writeFile(m_inbox->folder(item.id()) + "/01-voice.wav", each.bytes);
        writeFile(m_inbox->folder(item.id()) + "/comment-voice.wav", each.bytes);
        const auto* after = settled(item.id());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->voiceDone, true);
        EXPECT_EQ(note(item.id()), "(a voice recording came with this image, but it could not be read)");
        // With no typed comment, the comment is just the pending line, even though voiceDone is
        // true.
        EXPECT_EQ(comment(item.id()), commentLater);
        EXPECT_TRUE(log.contains("browser package: ? s of voice → 0 chars"));
    }
}

TEST_F(WebVoiceTest, WebJsonDecidesWhatIsWritten)
{
    // 65 characters in all, one of the names the run must leave unread.
    const QString longName = QString(61, 'a') + ".wav";
    // An empty list, or one of only unsafe names, still marks the package done and rewrites
    // entries.json; without a voice key, or with unparseable JSON, nothing is written.
    const struct {
        const char* name;
        QByteArray web;
        bool written;
    } cases[] = {
        {"an empty list", R"({"voice": []})", true},
        {"unsafe names and an image without an entry",
         QStringLiteral(R"({"voice": [{"image": 1, "file": "../a.wav"}, {"image": 1, "file": ".a.wav"},
             {"image": 1, "file": "a b.wav"}, {"image": 1, "file": "%1"}, {"image": 1, "file": ""},
             {"image": 7, "file": "01-voice.wav"}], "page": 2})")
             .arg(longName)
             .toUtf8(),
         true},
        {"no voice key", R"({"page": 2})", false},
        {"garbage", "\x01{]not json", false},
    };
    hook([] { return QStringLiteral("heard"); });
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto item = browserItem(each.web, QStringLiteral("Typed"));
        const QString folder = m_inbox->folder(item.id());
        // Recordings under the unsafe names, were they ever read.
        writeFile(folder + "/a b.wav", twoSeconds);
        writeFile(folder + "/" + longName, twoSeconds);
        // A trailing newline makes any rewrite of entries.json show, even one with the same
        // entries.
        writeFile(folder + "/entries.json", test::contents(folder + "/entries.json") + "\n");
        const QByteArray entriesBefore = test::contents(folder + "/entries.json");
        const auto* after = settled(item.id());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->voiceDone.value_or(false), each.written);
        EXPECT_EQ(doneOnDisk(item.id()), each.written);
        EXPECT_EQ(test::contents(folder + "/entries.json") != entriesBefore, each.written);
        // In no case does a transcript reach the note.
        EXPECT_EQ(note(item.id()), "Typed");
    }
}

TEST_F(WebVoiceTest, ASlowHookKeepsOneRunAndAnAcceptMeanwhileEndsItQuietly)
{
    int calls = 0;
    // The promise is shared so the test decides when, and with what, the transcription ends.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    FeedbackInbox::transcribe = [&calls, promise](const QList<float>&) {
        ++calls;
        promise->start();
        return promise->future();
    };
    const auto item = browserItem(bothVoices());
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(m_inbox->transcribing().contains(item.id()));
    // finishWeb does not wait for the pending run and starts no second call.
    EXPECT_TRUE(m_inbox->finishWeb(item.id()).isFinished());
    EXPECT_EQ(calls, 1);

    const QString project = path("project");
    QDir().mkpath(project);
    // Accepting while the run is pending removes the inbox folder.
    const auto accepted = m_inbox->accept(item, project);
    ASSERT_TRUE(accepted) << accepted.error().toStdString();
    // The late answer must end the run without reaching feedback.md in the accepted folder.
    promise->addResult(std::optional<QString>(QStringLiteral("late")));
    promise->finish();
    ASSERT_TRUE(waitUntil([&] { return m_inbox->transcribing().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(m_inbox->folder(item.id())));
    EXPECT_FALSE(test::contents(*accepted + "/feedback.md").contains("late"));
}

TEST(InboxTokens, OnlyScreenshotNamesAreMeasuredFromTheirHeaders)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath("Tolvan.conf"));
    // Only preferences are supplied; the other services are null.
    FeedbackInbox inbox(dir.filePath("Inbox"), FeedbackInbox::Services{nullptr, nullptr, &preferences, nullptr});
    FeedbackInbox::Item item;
    item.manifest.id = QStringLiteral("0F4C2A1E-8B1D-4E55-9C3B-7A4F0D6E1B22");
    const QString folder = inbox.folder(item.manifest.id);
    QDir().mkpath(folder);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    // 01.webp, 012.png and 12-abc123.jpeg are measured; 1.png, 01.gif and 01-ABCDEF.png are not
    // screenshot names; 02.png and 03.png match but add nothing, being unreadable or absent.
    const struct {
        const char* name;
        const char* format;
        bool counted;
    } files[] = {
        {"01.webp", "WEBP", true},  {"012.png", "PNG", true},  {"12-abc123.jpeg", "JPEG", true},
        {"1.png", "PNG", false},    {"01.gif", "PNG", false}, {"01-ABCDEF.png", "PNG", false},
        {"02.png", nullptr, true}, // unreadable: adds nothing
        {"03.png", "missing", true},
    };
    for (const auto& file : files) {
        item.manifest.files.append({QString::fromLatin1(file.name), QString(), 0});
        if (!file.format) {
            writeFile(folder + "/" + file.name, "not an image");
        } else if (QByteArray(file.format) != "missing") {
            ASSERT_TRUE(image.save(folder + "/" + file.name, file.format)) << file.name;
        }
    }
    // In review mode neither the chosen agent nor preset is used; in build mode both are; an
    // unknown agent and preset fall back to the budget in the last row.
    const struct {
        const char* mode;
        const char* agent;
        const char* preset;
        ImageBudget budget;
    } settings[] = {
        {"review", "codex", "claude-full", {Agent::claudeCode, *Preset::builtIn("claude-economy")}},
        {"build", "codex", "claude-economy", {Agent::codex, *Preset::builtIn("claude-economy")}},
        {"build", "nobody", "no such preset", {Agent::claudeCode, *Preset::builtIn("claude-full")}},
    };
    for (const auto& each : settings) {
        SCOPED_TRACE(each.mode + std::string(" ") + each.agent);
        preferences.setModeRaw(each.mode);
        preferences.setAgentRaw(each.agent);
        preferences.setPresetID(each.preset);
        // Three measured 800 × 600 images, each priced by the expected budget.
        EXPECT_EQ(inbox.tokens(item), 3 * each.budget.tokens(QSizeF(800, 600)));
    }
}

} // namespace
} // namespace tolvan
