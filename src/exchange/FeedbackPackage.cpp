#include "exchange/FeedbackPackage.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "exchange/Crypto.h"
#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/Invite.h"
#include "exchange/VerifyingKey.h"
#include "exchange/ZipReader.h"
#include "exchange/ZipWriter.h"
#include "foundation/CanonicalJson.h"
#include "foundation/Encodings.h"
#include "foundation/LocalFile.h"
#include "platform/FileSystem.h"
#include "session/Session.h"
#include "session/SessionFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtGlobal>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::FeedbackPackage {

namespace {

const QString manifestName = QStringLiteral("manifest.json");
const QString feedbackName = QStringLiteral("feedback.md");
const QString entriesName = QStringLiteral("entries.json");
const QString notesName = QStringLiteral("notes.json");
const QString replyName = QStringLiteral("reply.json");

std::unexpected<Failure> fail(Failure::Kind kind, qint64 count = 0)
{
    return std::unexpected(Failure::of(kind, count));
}

std::unexpected<Failure> fileFailure(const QString& text)
{
    return std::unexpected(Failure{Failure::Kind::fileSystem, 0, text});
}

// The image names an entry list may use: "01.png", "123.jpeg", "07-a1b2c3.webp".
const QRegularExpression& imagePattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2,3}(-[0-9a-z]{6})?\\.(webp|png|jpe?g)")));
    return pattern;
}

const QRegularExpression& voicePattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2,3}-voice\\.wav")));
    return pattern;
}

bool isImageName(const QString& name)
{
    return imagePattern().match(name).hasMatch();
}

// The members the opener writes out; anything else, though listed and
// checked, stays in memory.
bool isKnownMember(const QString& name)
{
    static const QSet<QString> fixed{manifestName, feedbackName, entriesName, notesName, replyName,
                                     QStringLiteral("verdict.json"), QStringLiteral("web.json"),
                                     QStringLiteral("comment-voice.wav")};
    return fixed.contains(name) || isImageName(name) || voicePattern().match(name).hasMatch();
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isCanonicalUuid(const QString& text)
{
    const QUuid uuid = QUuid::fromString(text);
    return uuid.toString(QUuid::WithoutBraces).toUpper() == text;
}

// The records the opener reads, and those the program reads later from the
// opened folder, each capped before it is inflated.
const ZipReader::MemberLimits& jsonMemberLimits()
{
    static const ZipReader::MemberLimits limits{{manifestName, manifestCap.bytes},
                                                {entriesName, entriesCap.bytes},
                                                {notesName, notesCap.bytes},
                                                {replyName, replyCap.bytes}};
    return limits;
}

// A JSON record of the package, read within its caps.
std::optional<JsonNode> readRecord(const QByteArray& json, JsonCap cap)
{
    if (json.size() > cap.bytes)
        return std::nullopt;
    return JsonNode::parse(json, JsonNode::Limits{cap.values});
}

std::optional<QList<SessionEntry>> readEntries(const QByteArray& json)
{
    const std::optional<JsonNode> node = readRecord(json, entriesCap);
    if (!node || node->type != JsonNode::Type::array)
        return std::nullopt;
    QList<SessionEntry> entries;
    for (const JsonNode& element : node->elements) {
        std::optional<SessionEntry> entry = SessionEntry::read(element);
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}

bool signatureHolds(const Manifest& manifest)
{
    if (!manifest.signature || !manifest.from.signKey)
        return false;
    const std::optional<QByteArray> signature = fromBase64url(*manifest.signature);
    const std::optional<QByteArray> publicKey = fromBase64url(*manifest.from.signKey);
    if (!signature || !publicKey)
        return false;
    const std::optional<VerifyingKey> key = VerifyingKey::fromRaw(*publicKey);
    if (!key)
        return false;
    const std::optional<QByteArray> bytes = manifest.signedBytes();
    return bytes && key->verify(*bytes, *signature);
}

// Writes the known members into a new private folder in the temporary
// folder; on any failure the folder goes again before the error is told.
std::expected<QString, Failure> writeOut(const QMap<QString, QByteArray>& members)
{
    const QString base = QDir::tempPath();
    const QString top = base + QStringLiteral("/tolvan-open-") + newUuid();
    const QString folder = top + QStringLiteral("/files");
    // Other people's screenshots: the temporary folder is shared on Linux,
    // so only this user may look inside.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QDir().mkpath(base) || !QDir().mkdir(top, owner)) {
        const int error = errno;
        return fileFailure(QCoreApplication::translate("FeedbackPackage", "Could not create the folder %1: %2")
                               .arg(top, qt_error_string(error)));
    }
    if (!QDir().mkdir(folder, owner)) {
        const int error = errno;
        (void)FileSystem::removeTree(top);
        return fileFailure(QCoreApplication::translate("FeedbackPackage", "Could not create the folder %1: %2")
                               .arg(folder, qt_error_string(error)));
    }
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (!isKnownMember(it.key()))
            continue;
        QFile file(folder + u'/' + it.key());
        // 0600 from the start: the folder may be copied to another file
        // system, and the copy keeps nobody else out by its folder alone.
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                             && file.write(it.value()) == it.value().size() && file.flush();
        if (!written) {
            const QString text = file.errorString();
            file.close();
            (void)FileSystem::removeTree(top);
            return fileFailure(text);
        }
    }
    return folder;
}

// The extension of a file name as the path form knows it: the part after the
// last "."; none for a name without one or whose only "." opens it.
QString pathExtension(const QString& file)
{
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot <= 0 ? QString() : file.mid(dot + 1);
}

// The entry's file, as a plain name inside the session folder.
bool plainFileName(const QString& file)
{
    return !file.isEmpty() && !file.contains(u'/') && !file.contains(u"..") && !file.contains(QChar(0));
}

// Whether a real path lies in the real path of a folder.
bool isUnder(const QString& root, const QString& real)
{
    return real.startsWith(root == u"/" ? root : root + u'/');
}

// The bytes of an entry's image, read from inside the session folder only.
// A link there that leads out of it (however many links and folders on the
// way) would seal a file the reviewer never meant to send, so the real path
// of every folder on the way is judged, and once more that of the file
// actually opened, which a link swapped in between cannot escape. Anything
// but a regular file (a pipe would block the build forever) is refused as
// well: zip, as for any other entry file that is no image in the folder. A
// file that is missing or unreadable is the file system's failure.
std::expected<QByteArray, Failure> readImage(const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (!root.isEmpty() && !LocalFile::writesInside(folder, path))
        return fail(Failure::Kind::zip);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fileFailure(qt_error_string(errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fileFailure(file.errorString());
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(Failure::Kind::zip);
    const QString opened = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    if (!opened.isEmpty() && !isUnder(root, opened))
        return fail(Failure::Kind::zip);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fileFailure(file.errorString());
    return bytes;
}

std::expected<QByteArray, Failure> canonical(const QJsonValue& value)
{
    auto bytes = canonicalJSON(value);
    if (!bytes)
        return std::unexpected(Failure{Failure::Kind::encoding, 0, bytes.error().message()});
    return std::move(*bytes);
}

Manifest::File fileEntry(const QString& name, const QByteArray& bytes)
{
    return Manifest::File{name, FeedbackPackage::hex(Crypto::sha256(bytes)), bytes.size()};
}

// The new afterImage of a note: the new number of the entry it followed,
// else of the nearest earlier entry, else 0 (before the first image).
qint64 placeNote(qint64 afterImage, const QList<std::pair<qint64, qint64>>& oldToNew)
{
    qint64 bestOld = 0;
    qint64 result = 0;
    for (const auto& [oldIndex, newNumber] : oldToNew) {
        if (oldIndex == afterImage)
            return newNumber;
        if (oldIndex < afterImage && (result == 0 || oldIndex > bestOld)) {
            bestOld = oldIndex;
            result = newNumber;
        }
    }
    return result;
}

} // namespace

QByteArrayView magic()
{
    return QByteArrayView("TOLVANPKG1");
}

QByteArrayView info()
{
    return QByteArrayView("tolvan-package-v1");
}

std::optional<JsonCap> jsonCap(QStringView member)
{
    if (member == manifestName)
        return manifestCap;
    if (member == entriesName)
        return entriesCap;
    if (member == notesName)
        return notesCap;
    if (member == replyName)
        return replyCap;
    return std::nullopt;
}

QString hex(QByteArrayView digest)
{
    return tolvan::hex(digest.toByteArray());
}

namespace {

std::expected<Opened, Failure> openChecked(QByteArrayView sealed)
{
    if (sealed.size() > maxSealedBytes || sealed.size() <= 12 || sealed.first(10) != magic())
        return fail(Failure::Kind::damaged);
    const std::optional<Identity> identity = Identity::current();
    if (!identity)
        return fail(Failure::Kind::noKeys);
    const qint64 encLength = qint64(quint8(sealed[10])) << 8 | quint8(sealed[11]);
    if (12 + encLength >= sealed.size())
        return fail(Failure::Kind::damaged);
    const std::expected<QByteArray, Hpke::Error> plaintext =
        Hpke::open(identity->seal, sealed.sliced(12, encLength), info(), {}, sealed.sliced(12 + encLength));
    if (!plaintext)
        return fail(Failure::Kind::notOurs);
    return unpack(*plaintext);
}

} // namespace

std::expected<Opened, Failure> open(QByteArrayView sealed)
{
    // The caps bound what a package can make this program hold; should
    // memory still run out, a package it cannot hold is not one it opens.
    try {
        return openChecked(sealed);
    } catch (const std::bad_alloc&) {
        return fail(Failure::Kind::damaged);
    }
}

std::expected<Opened, Failure> unpack(QByteArrayView archive)
{
    // One member more than the manifest may list: the manifest itself.
    const auto members = ZipReader::read(archive, maxFiles + 1, maxUnpackedBytes, jsonMemberLimits());
    if (!members || members->isEmpty())
        return fail(Failure::Kind::damaged);

    const auto manifestBytes = members->constFind(manifestName);
    if (manifestBytes == members->cend())
        return fail(Failure::Kind::damaged);
    const std::optional<JsonNode> json = readRecord(*manifestBytes, manifestCap);
    std::optional<Manifest> manifest = json ? Manifest::read(*json) : std::nullopt;
    if (!manifest || manifest->format != 1 || !isCanonicalUuid(manifest->id) || !signatureHolds(*manifest))
        return fail(Failure::Kind::damaged);

    QSet<QString> listed{manifestName};
    for (const Manifest::File& file : manifest->files)
        listed.insert(file.name);
    const QList<QString> names = members->keys();
    if (listed != QSet<QString>(names.cbegin(), names.cend()))
        return fail(Failure::Kind::damaged);
    if (manifest->files.size() > maxFiles)
        return fail(Failure::Kind::damaged);
    for (const Manifest::File& file : manifest->files)
        if (!ZipReader::safeName(file.name))
            return fail(Failure::Kind::damaged);
    for (const Manifest::File& file : manifest->files) {
        const QByteArray& bytes = *members->constFind(file.name);
        if (bytes.size() != file.bytes || FeedbackPackage::hex(Crypto::sha256(bytes)) != file.sha256)
            return fail(Failure::Kind::damaged);
    }

    if (const auto entriesBytes = members->constFind(entriesName); entriesBytes != members->cend()) {
        const std::optional<QList<SessionEntry>> entries = readEntries(*entriesBytes);
        if (!entries)
            return fail(Failure::Kind::damaged);
        for (const SessionEntry& entry : *entries)
            if (!members->contains(entry.file) || !ZipReader::safeName(entry.file) || !isImageName(entry.file))
                return fail(Failure::Kind::damaged);
    }

    std::expected<QString, Failure> folder = writeOut(*members);
    if (!folder)
        return std::unexpected(folder.error());
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("package opened: %1 image(s), signature and hashes hold").arg(manifest->counts.images));
    return Opened{std::move(*manifest), std::move(*folder)};
}

std::expected<Built, Failure> build(const QList<SessionEntry>& entries, const QList<TextNote>& notes, const QString& from,
                                    const QString& name, const std::optional<QString>& comment, const Invite& recipient,
                                    const Identity& identity, const std::optional<QString>& kind,
                                    const QMap<QString, QByteArray>& extras)
{
    // What makes a package worth sending.
    const bool hasComment = kind && !comment.value_or(QString()).trimmed().isEmpty();
    QList<TextNote> kept;
    for (const TextNote& note : notes)
        if (!note.text.trimmed().isEmpty())
            kept.append(note);
    const bool hasShot = std::any_of(entries.cbegin(), entries.cend(), [](const SessionEntry& e) { return !e.isOverview(); });
    const bool verdict = kind && *kind == u"verdict";
    if (!hasComment && !verdict && !hasShot && kept.isEmpty())
        return fail(Failure::Kind::empty);
    if (entries.size() > maxEntries)
        return fail(Failure::Kind::tooMany, entries.size());

    // Overviews that frame none of the given entries go.
    QSet<qint64> present;
    for (const SessionEntry& entry : entries) {
        // A repeated index would point covers and notes at the wrong image.
        if (present.contains(entry.index))
            return fail(Failure::Kind::zip);
        present.insert(entry.index);
    }
    QList<SessionEntry> chosen;
    QSet<qint64> covered;
    for (const SessionEntry& entry : entries) {
        if (entry.isOverview()) {
            const QList<qint64> frames = entry.covers.value_or(QList<qint64>());
            if (std::none_of(frames.cbegin(), frames.cend(), [&](qint64 i) { return present.contains(i); }))
                continue;
            for (const qint64 i : frames)
                covered.insert(i);
        }
        chosen.append(entry);
    }

    // New numbers and names, checked before anything is read: a name the
    // maker's opener would refuse must fail here, not after sending.
    QHash<qint64, qint64> newNumber;
    QList<std::pair<qint64, qint64>> oldToNew;
    QStringList imageNames;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const SessionEntry& entry = chosen[i];
        const QString newName = SessionEntry::fileName(i + 1, pathExtension(entry.file));
        if (!plainFileName(entry.file) || !isImageName(newName))
            return fail(Failure::Kind::zip);
        newNumber.insert(entry.index, i + 1);
        oldToNew.append({entry.index, i + 1});
        imageNames.append(newName);
    }
    for (auto it = extras.cbegin(); it != extras.cend(); ++it) {
        const QString& extra = it.key();
        if (!ZipReader::safeName(extra) || extra == feedbackName || extra == entriesName || extra == manifestName
            || imageNames.contains(extra))
            return fail(Failure::Kind::zip);
    }

    QList<ZipWriter::Member> members;
    QList<Manifest::File> files;
    QList<SessionEntry> packaged;
    bool allScanned = true;
    qint64 notedEntries = 0;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        SessionEntry record = chosen[i];
        const QString source = record.file;
        record.index = i + 1;
        record.file = imageNames[i];
        if (record.covers) {
            QList<qint64> frames;
            for (const qint64 old : *record.covers)
                if (newNumber.contains(old))
                    frames.append(newNumber.value(old));
            record.covers = frames;
        }
        if (!covered.contains(chosen[i].index))
            record.area.reset();
        allScanned = allScanned && record.secretsScanned == true;
        record.secretsScanned.reset();
        if (record.note && !record.note->isEmpty())
            ++notedEntries;

        std::expected<QByteArray, Failure> image = readImage(from, source);
        if (!image)
            return std::unexpected(image.error());
        QByteArray bytes = std::move(*image);
        files.append(fileEntry(record.file, bytes));
        members.append({record.file, std::move(bytes), false});
        packaged.append(std::move(record));
    }

    std::stable_sort(kept.begin(), kept.end(),
                     [](const TextNote& a, const TextNote& b) { return a.createdAt < b.createdAt; });
    for (qsizetype p = 0; p < kept.size(); ++p) {
        kept[p].number = p + 1;
        kept[p].afterImage = placeNote(kept[p].afterImage, oldToNew);
    }

    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    Session session;
    session.id = QStringLiteral("feedback");
    session.createdAt = now;
    session.entries = packaged;
    if (!kept.isEmpty())
        session.notes = kept;
    const QByteArray feedback =
        SessionFormat::renderFeedback(session, name, recipient.label, comment).toUtf8();
    files.prepend(fileEntry(feedbackName, feedback));
    members.append({feedbackName, feedback, true});

    QJsonArray entryList;
    for (const SessionEntry& record : packaged)
        entryList.append(record.toJson());
    auto entriesJson = canonical(entryList);
    if (!entriesJson)
        return std::unexpected(entriesJson.error());
    files.insert(1, fileEntry(entriesName, *entriesJson));
    members.append({entriesName, *entriesJson, true});

    QMap<QString, QByteArray> more = extras;
    if (!kind) {
        auto reply = canonical(QJsonObject{{QStringLiteral("sealKey"), base64url(identity.seal.publicKey())}});
        if (!reply)
            return std::unexpected(reply.error());
        more.insert(replyName, *reply);
    }
    if (!kept.isEmpty()) {
        QJsonArray noteList;
        for (const TextNote& note : kept)
            noteList.append(note.toJson());
        auto notesJson = canonical(noteList);
        if (!notesJson)
            return std::unexpected(notesJson.error());
        more.insert(notesName, *notesJson);
    }
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        files.append(fileEntry(it.key(), it.value()));
        members.append({it.key(), it.value(), true});
    }

    Manifest manifest;
    manifest.format = 1;
    manifest.kind = kind;
    manifest.id = newUuid();
    manifest.createdAt = now;
    manifest.from.name = name;
    manifest.from.signKey = base64url(identity.sign.publicKey());
    manifest.from.fingerprint = Identity::fingerprint(identity.sign.publicKey());
    if (!recipient.token.isEmpty())
        manifest.invite = recipient.token;
    manifest.label = recipient.label;
    manifest.files = files;
    manifest.counts = {packaged.size(), notedEntries + kept.size()};
    manifest.checks.secretsScanned = allScanned;
    manifest.checks.pathsRemoved = true;
    manifest.checks.titlesRemoved = kind ? true : !Preferences::shared().reviewSendWindowTitles();

    const std::optional<QByteArray> signedBytes = manifest.signedBytes();
    if (!signedBytes)
        return std::unexpected(Failure{Failure::Kind::encoding, 0, QString()});
    const std::optional<QByteArray> signature = identity.sign.sign(*signedBytes);
    if (!signature)
        return fail(Failure::Kind::signing);
    manifest.signature = base64url(*signature);
    auto manifestJson = canonical(manifest.toJson());
    if (!manifestJson)
        return std::unexpected(manifestJson.error());
    members.append({manifestName, *manifestJson, true});

    std::optional<QByteArray> archive = ZipWriter::write(members);
    if (!archive)
        return fail(Failure::Kind::zip);
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("package: %1 image(s), %2 note(s), %3 KB")
                   .arg(packaged.size())
                   .arg(manifest.counts.notes)
                   .arg(archive->size() / 1024));
    return Built{std::move(*archive), manifest.id};
}

std::expected<Sealed, Failure> seal(const QList<SessionEntry>& entries, const QList<TextNote>& notes, const QString& from,
                                    const QString& name, const std::optional<QString>& comment, const Invite& to,
                                    const std::optional<QString>& kind, const QMap<QString, QByteArray>& extras)
{
    const std::optional<Identity> identity = Identity::current();
    if (!identity)
        return fail(Failure::Kind::noKeys);
    const std::optional<QByteArray> recipientKey = fromBase64url(to.sealKey);
    if (!recipientKey || recipientKey->size() != Hpke::encLength)
        return fail(Failure::Kind::damaged);

    std::expected<Built, Failure> built = build(entries, notes, from, name, comment, to, *identity, kind, extras);
    if (!built)
        return std::unexpected(built.error());

    const std::expected<Hpke::Sealed, Hpke::Error> sealed = Hpke::seal(*recipientKey, info(), {}, built->archive);
    if (!sealed) {
        // A key of small order cannot be sealed to: the invite's key is unusable.
        const bool badKey = sealed.error() == Hpke::Error::badRecipientKey
                            || sealed.error() == Hpke::Error::zeroSharedSecret;
        return fail(badKey ? Failure::Kind::damaged : Failure::Kind::sealing);
    }

    const qint64 size = magic().size() + 2 + sealed->enc.size() + sealed->ciphertext.size();
    if (size > maxSealedBytes)
        return fail(Failure::Kind::tooBig, size / 1'048'576);
    QByteArray container;
    container.reserve(size);
    container.append(magic());
    container.append(char(sealed->enc.size() >> 8 & 0xFF));
    container.append(char(sealed->enc.size() & 0xFF));
    container.append(sealed->enc);
    container.append(sealed->ciphertext);
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("package sealed: %1 KB").arg(container.size() / 1024));
    return Sealed{std::move(container), std::move(built->id)};
}

std::expected<QByteArray, Failure> seal(const QList<SessionEntry>& entries, const QString& from, const QString& name,
                                        const std::optional<QString>& comment, const Invite& to,
                                        const std::optional<QString>& kind)
{
    auto sealed = seal(entries, {}, from, name, comment, to, kind, {});
    if (!sealed)
        return std::unexpected(sealed.error());
    return std::move(sealed->bytes);
}

QString fileName(const QString& name, const QDateTime& time)
{
    QString slug;
    for (const QChar c : name.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            slug += c;
    const QString date = QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmm"));
    if (slug.isEmpty())
        return QStringLiteral("feedback-%1.tolvanfeedback").arg(date);
    return QStringLiteral("feedback-%1-%2.tolvanfeedback").arg(slug, date);
}

} // namespace tolvan::FeedbackPackage
