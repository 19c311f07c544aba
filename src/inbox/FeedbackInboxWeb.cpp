// Packages made in a browser: their spoken remarks turned into text on this
// computer and written into the notes and the general comment; and the
// image-token estimate of any item.
#include "inbox/FeedbackInbox.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "foundation/JsonNode.h"
#include "foundation/JsonWriter.h"
#include "foundation/LocalFile.h"
#include "foundation/StoreFile.h"
#include "inbox/BoardStore.h"
#include "inbox/InboxFiles.h"
#include "platform/FileSystem.h"
#include "session/ImageBudget.h"
#include "session/Session.h"
#include "session/SessionFormat.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

namespace tolvan {

namespace {

constexpr qint64 webCap = 1024 * 1024;
constexpr qint64 itemCap = 1024 * 1024;

struct Voice {
    qint64 image = 0;
    QString file;
};

// "web.json": {"voice": [{"image": n, "file": name}, …]}; none when the
// list is missing or an element lacks either member.
std::optional<QList<Voice>> readWeb(const QString& folder)
{
    const auto bytes = LocalFile::read(folder + QStringLiteral("/web.json"), webCap);
    const auto json = bytes ? JsonNode::parse(*bytes, JsonNode::Limits{4096}) : std::nullopt;
    if (!json || json->type != JsonNode::Type::object)
        return std::nullopt;
    const JsonNode* voice = json->member(QLatin1StringView("voice"));
    if (!voice || voice->type != JsonNode::Type::array)
        return std::nullopt;
    QList<Voice> list;
    for (const JsonNode& element : voice->elements) {
        if (element.type != JsonNode::Type::object)
            return std::nullopt;
        const JsonNode* image = element.member(QLatin1StringView("image"));
        const JsonNode* file = element.member(QLatin1StringView("file"));
        if (!image || !file || file->type != JsonNode::Type::string)
            return std::nullopt;
        const std::optional<qint64> number = image->type == JsonNode::Type::number ? image->integer : std::nullopt;
        if (!number)
            return std::nullopt;
        list.append({*number, file->string});
    }
    return list;
}

// entries.json whole, or none when any of it does not decode.
std::optional<QList<SessionEntry>> readEntries(const QString& folder)
{
    const auto cap = FeedbackPackage::entriesCap;
    const auto bytes = LocalFile::read(folder + QStringLiteral("/entries.json"), cap.bytes);
    const auto json = bytes ? JsonNode::parse(*bytes, JsonNode::Limits{cap.values}) : std::nullopt;
    if (!json || json->type != JsonNode::Type::array)
        return std::nullopt;
    QList<SessionEntry> list;
    for (const JsonNode& element : json->elements) {
        std::optional<SessionEntry> entry = SessionEntry::read(element);
        if (!entry)
            return std::nullopt;
        list.append(std::move(*entry));
    }
    return list;
}

// A plain file name of the package folder: no path steps, not hidden.
bool safeVoiceName(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return allowed.match(name).hasMatch() && !name.startsWith(u'.') && !name.contains(QStringLiteral(".."));
}

// `text` followed by a blank line and `line`; unchanged when it already
// ends with that line, so that a run repeated after a crash or a restart
// never writes a line twice.
QString appendLine(const QString& text, const QString& line)
{
    const QString kept = text.trimmed();
    if (kept.endsWith(line))
        return kept;
    return kept.isEmpty() ? line : kept + QStringLiteral("\n\n") + line;
}

void logVoice(const QString& text)
{
    Log::write(Log::Level::info, Log::Category::voice, text);
}

// Written into a folder that still exists, never re-creating one that was
// accepted or declined meanwhile; through a private temporary, so a crash
// leaves the old file or the new one, and the file stays the owner's alone
// like every other file of a received package.
bool writeInto(const QString& folder, const QString& name, const QByteArray& bytes)
{
    if (!FileSystem::isRealFolder(folder))
        return false;
    return !StoreFile::replace(folder + u'/' + name, bytes);
}

} // namespace

struct FeedbackInbox::WebRun {
    QString id;
    QString folder;
    FeedbackPackage::Manifest manifest;
    QList<Voice> voice;
    QList<SessionEntry> entries;
    qsizetype next = 0;
    bool done = true;
    std::optional<QString> commentLine;
    QPromise<void> promise;
};

QFuture<void> FeedbackInbox::finishWeb(const QString& id)
{
    const auto found = std::ranges::find_if(m_items, [&](const Item& item) { return item.manifest.id == id; });
    if (found == m_items.end() || !found->web.value_or(false) || found->voiceDone.value_or(false)
        || m_transcribing.contains(id))
        return QtFuture::makeReadyFuture();

    auto run = std::make_shared<WebRun>();
    run->id = id;
    run->folder = folder(id);
    run->manifest = found->manifest;
    run->promise.start();
    QFuture<void> future = run->promise.future();
    m_transcribing.insert(id);
    emit transcribingChanged();

    std::optional<QList<Voice>> voice = readWeb(run->folder);
    std::optional<QList<SessionEntry>> entries = voice ? readEntries(run->folder) : std::nullopt;
    if (!voice || !entries) {
        Log::write(Log::Level::error, Log::Category::voice,
                   QStringLiteral("browser package: web.json or entries.json could not be read"));
        m_transcribing.remove(id);
        emit transcribingChanged();
        run->promise.finish();
        return future;
    }
    run->voice = std::move(*voice);
    run->entries = std::move(*entries);
    stepWeb(run);
    return future;
}

// Handles the recordings from run->next on, synchronously until one has to
// wait for the speech hook; the hook's answer continues here on the main
// thread.
void FeedbackInbox::stepWeb(const std::shared_ptr<WebRun>& run)
{
    while (run->next < run->voice.size()) {
        // Accepted or declined while the hook was busy: the rest is moot.
        if (!std::ranges::any_of(m_items, [&](const Item& item) { return item.manifest.id == run->id; }))
            break;
        const Voice voice = run->voice.at(run->next++);
        if (!safeVoiceName(voice.file))
            continue;
        // A recording for an image no entry has changes nothing.
        if (voice.image != 0
            && std::ranges::find(run->entries, voice.image, &SessionEntry::index) == run->entries.end())
            continue;
        const std::optional<QList<float>> samples = wavSamples(run->folder + u'/' + voice.file);

        // What the hook gave (none: no hook or no model) becomes the lines.
        auto apply = [run, voice, image = voice.image, count = samples ? samples->size() : -1](
                         const std::optional<QString>& heard, bool hooked) {
            const QString said = heard ? heard->trimmed() : QString();
            const qsizetype chars = heard ? heard->size() : 0;
            if (image != 0) {
                const auto it = std::ranges::find(run->entries, image, &SessionEntry::index);
                QString line;
                if (count < 0) {
                    // A file that cannot be read now never can: its line once,
                    // and the package may be done.
                    line = QStringLiteral("(a voice recording came with this image, but it could not be read)");
                } else if (!said.isEmpty()) {
                    line = QStringLiteral("(said aloud) ") + said;
                } else if (heard && hooked) {
                    line = QStringLiteral("(a voice recording, %1, came with this image; no words could be made "
                                          "out in it)")
                               .arg(voice.file);
                } else {
                    line = QStringLiteral("(a voice recording, %1, came with this image; Tolvan could not turn it "
                                          "into text — the speech model is not on this computer)")
                               .arg(voice.file);
                    run->done = false;
                }
                if (it != run->entries.end())
                    it->note = appendLine(it->note.value_or(QString()), line);
                const QString seconds
                    = count < 0 ? QStringLiteral("?") : QString::number(double(count) / 16000.0, 'f', 1);
                logVoice(QStringLiteral("browser package: %1 s of voice → %2 chars").arg(seconds).arg(chars));
            } else {
                if (count < 0) {
                    run->commentLine = QStringLiteral("(a spoken comment, %1, came with this; Tolvan could not turn "
                                                      "it into text yet)")
                                           .arg(voice.file);
                } else if (!said.isEmpty()) {
                    run->commentLine = QStringLiteral("(said aloud) ") + said;
                } else if (!heard) {
                    // No hook or no model yet: said so, and tried again later.
                    run->commentLine = QStringLiteral("(a spoken comment, %1, came with this; Tolvan could not "
                                                      "turn it into text yet)")
                                           .arg(voice.file);
                    run->done = false;
                }
                logVoice(QStringLiteral("browser package: the comment's voice → %1 chars").arg(chars));
            }
        };

        if (!samples || !transcribe) {
            apply(std::nullopt, false);
            continue;
        }
        QFuture<std::optional<QString>> heard = transcribe(*samples);
        heard
            .then(this,
                  [this, run, apply](const std::optional<QString>& text) {
                      apply(text, true);
                      stepWeb(run);
                  })
            .onCanceled(this, [this, run, apply] {
                apply(std::nullopt, true);
                stepWeb(run);
            });
        return;
    }
    endWeb(run);
}

void FeedbackInbox::endWeb(const std::shared_ptr<WebRun>& run)
{
    const auto finish = [&] {
        m_transcribing.remove(run->id);
        emit transcribingChanged();
        run->promise.finish();
    };
    // Accepted or declined while the hook was busy: nothing is written.
    if (!std::ranges::any_of(m_items, [&](const Item& item) { return item.manifest.id == run->id; })
        || !FileSystem::isRealFolder(run->folder)) {
        finish();
        return;
    }

    std::optional<QString> comment = message(run->folder);
    if (run->commentLine) {
        const QString& line = *run->commentLine;
        if (!comment || !comment->contains(line)) {
            QString typed = comment.value_or(QString());
            // An earlier spoken-comment line and what follows it give way to
            // the new one; the typed comment before it stays.
            const QLatin1StringView spoken("(a spoken comment");
            if (typed.startsWith(spoken))
                typed.clear();
            else if (const qsizetype at = typed.indexOf(QStringLiteral("\n\n") + spoken); at >= 0)
                typed.truncate(at);
            comment = typed.isEmpty() ? line : typed + QStringLiteral("\n\n") + line;
        }
    }

    Session session;
    session.id = QStringLiteral("feedback");
    session.createdAt = run->manifest.createdAt;
    session.entries = run->entries;
    const QString text = SessionFormat::renderFeedback(session, run->manifest.from.name, run->manifest.label, comment);

    QJsonArray list;
    for (const SessionEntry& entry : run->entries)
        list.append(entry.toJson());
    if (const auto bytes = JsonWriter::write(list, {JsonWriter::Layout::pretty}); bytes)
        writeInto(run->folder, QStringLiteral("entries.json"), *bytes);
    writeInto(run->folder, QStringLiteral("feedback.md"), text.toUtf8());

    const auto item = std::ranges::find_if(m_items, [&](const Item& each) { return each.manifest.id == run->id; });
    if (run->done)
        item->voiceDone = true;
    if (const auto bytes = JsonWriter::write(item->toJson(), {JsonWriter::Layout::pretty}); bytes)
        writeInto(run->folder, QStringLiteral("inbox.json"), *bytes);
    board().retitle(run->id, title(run->entries, message(run->folder)));
    finish();
    emit itemsChanged();
}

void FeedbackInbox::resumeWeb()
{
    for (const Item& item : std::as_const(m_items)) {
        if (!item.web.value_or(false) || item.voiceDone.value_or(false))
            continue;
        QTimer::singleShot(0, this, [this, id = item.id()] { finishWeb(id); });
    }
}

qint64 FeedbackInbox::tokens(const Item& item) const
{
    const Preferences& settings = preferences();
    const ImageBudget budget
        = ImageBudget::choose(settings.mode(), settings.agentRaw(), settings.presetID(), std::nullopt);
    static const QRegularExpression screenshot(QStringLiteral("^[0-9]{2,3}(-[0-9a-z]{6})?\\.(webp|png|jpe?g)$"));
    const QString packageFolder = folder(item.id());
    qint64 sum = 0;
    for (const auto& file : item.manifest.files) {
        if (!screenshot.match(file.name).hasMatch())
            continue;
        const QString path = packageFolder + u'/' + file.name;
        // Only regular files: a reader must never wait on a pipe.
        if (!QFileInfo(path).isFile())
            continue;
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty())
            sum += budget.tokens(QSizeF(size));
    }
    return sum;
}

} // namespace tolvan
