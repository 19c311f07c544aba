/*
 * Receives sealed feedback packages, keeps each as a folder under the inbox root and lists them as
 * items, handing each edit that is not user feedback to the board as a card. receive() opens a
 * package, refuses duplicates, a mismatched kind and invite problems, hands a verdict to the
 * verdict work, and otherwise lets keep() stage the files and rename them into place before the
 * item is listed and its card added. accepted.json remembers handled package ids, so a redelivery
 * is refused even after its folder is gone. reload() rebuilds the list from the folders, removes
 * unfinished staging folders, settles accepts a stop cut short and gives kept packages any card
 * they lack.
 */
#include "inbox/FeedbackInbox.h"

#include "core/Log.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "core/SupportFiles.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "foundation/FileTree.h"
#include "foundation/JsonNode.h"
#include "foundation/JsonWriter.h"
#include "foundation/LocalFile.h"
#include "foundation/StoreFile.h"
#include "foundation/UtcDate.h"
#include "inbox/BoardStore.h"
#include "inbox/InboxFiles.h"
#include "session/RecordJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace tolvan {

namespace {

// remember() keeps only the newest this many ids and drops the rest from the front of the list.
constexpr qsizetype maxAccepted = 5000;
// accepted.json holds at most 5,000 ids of 36 characters; inbox.json one
// manifest. Both are ours, yet read with room to spare and a bound.
constexpr qint64 acceptedCap = 4 * 1024 * 1024;
constexpr qint64 itemCap = 1024 * 1024;
// An accepted folder's feedback.json holds the package's manifest.
constexpr qint64 acceptedRecordCap = 16 * 1024 * 1024;
// Bound for reply.json and verdict.json; when such a read fails, the card is made without a reply
// key or the verdict is ignored.
constexpr qint64 replyCap = 4096;
// Staging folders made by keep() begin with this; reload() removes anything under such a name as
// an unfinished package.
const QString incomingPrefix = QStringLiteral(".incoming-");

void logInfo(const QString& text)
{
    Log::write(Log::Level::info, Log::Category::output, text);
}

void logError(const QString& text)
{
    Log::write(Log::Level::error, Log::Category::output, text);
}

// Only kind and refusal.kind are set; the other members keep their defaults.
FeedbackInbox::ReceiveError refused(FeedbackInbox::Refusal::Kind kind)
{
    FeedbackInbox::ReceiveError error;
    error.kind = FeedbackInbox::ReceiveError::Kind::refusal;
    error.refusal.kind = kind;
    return error;
}

// A file error's text is itself the message that ReceiveError::message() returns.
FeedbackInbox::ReceiveError fileError(const QString& text)
{
    FeedbackInbox::ReceiveError error;
    error.kind = FeedbackInbox::ReceiveError::Kind::file;
    error.file = text;
    return error;
}

} // namespace

// Empty when the manifest has no signing key or it is not base64url; receive() compares this with
// an invite's bound fingerprint, so a keyless package meets a bound invite as a different sender.
QString FeedbackInbox::senderFingerprint(const FeedbackPackage::Manifest& manifest)
{
    if (!manifest.from.signKey)
        return {};
    const std::optional<QByteArray> key = fromBase64url(*manifest.from.signKey);
    return key ? Identity::fingerprint(*key) : QString();
}

FeedbackInbox::Transcriber FeedbackInbox::transcribe;

// ---- the item

QJsonObject FeedbackInbox::Item::toJson() const
{
    // The project and the optional flags are written only when set, so an absent key reads back as
    // none.
    QJsonObject json{{"manifest", manifest.toJson()},
                     {"receivedAt", UtcDate::format(receivedAt)},
                     {"verified", verified}};
    if (project)
        json.insert("project", *project);
    if (userFeedback)
        json.insert("userFeedback", *userFeedback);
    if (web)
        json.insert("web", *web);
    if (voiceDone)
        json.insert("voiceDone", *voiceDone);
    return json;
}

std::optional<FeedbackInbox::Item> FeedbackInbox::Item::read(const JsonNode& json)
{
    // Every field is read before a single check, so the record is refused whole when the reader
    // reports a problem, the manifest object is missing or verified is absent; reload() then skips
    // its folder.
    RecordJson record(json);
    Item item;
    const JsonNode* manifest = record.optionalObject(QLatin1StringView("manifest"));
    item.receivedAt = record.date(QLatin1StringView("receivedAt"));
    const std::optional<bool> verified = record.optionalBoolean(QLatin1StringView("verified"));
    item.project = record.optionalString(QLatin1StringView("project"));
    item.userFeedback = record.optionalBoolean(QLatin1StringView("userFeedback"));
    item.web = record.optionalBoolean(QLatin1StringView("web"));
    item.voiceDone = record.optionalBoolean(QLatin1StringView("voiceDone"));
    // A manifest that does not decode also refuses the item.
    if (!record.ok() || !manifest || !verified)
        return std::nullopt;
    std::optional<FeedbackPackage::Manifest> read = FeedbackPackage::Manifest::read(*manifest);
    if (!read)
        return std::nullopt;
    item.manifest = std::move(*read);
    item.verified = *verified;
    return item;
}

// ---- refusals

QString FeedbackInbox::Refusal::message() const
{
    switch (kind) {
    case Kind::already: return QCoreApplication::translate("FeedbackInbox", "These edits were already received.");
    case Kind::revoked: return QCoreApplication::translate("FeedbackInbox", "The invite for these edits was revoked.");
    case Kind::wrongSender:
        return QCoreApplication::translate("FeedbackInbox",
                                           "These edits come with an invite that another person already used.");
    case Kind::notOurs:
        return QCoreApplication::translate("FeedbackInbox", "This package was not made for this computer.");
    case Kind::damaged:
        return QCoreApplication::translate("FeedbackInbox", "The package is damaged or was changed on the way.");
    }
    return {};
}

// Fixed, untranslated names, one for each kind.
QString FeedbackInbox::Refusal::caseName() const
{
    switch (kind) {
    case Kind::already: return QStringLiteral("already");
    case Kind::revoked: return QStringLiteral("revoked");
    case Kind::wrongSender: return QStringLiteral("wrongSender");
    case Kind::notOurs: return QStringLiteral("notOurs");
    case Kind::damaged: return QStringLiteral("damaged");
    }
    return {};
}

QString FeedbackInbox::ReceiveError::message() const
{
    switch (kind) {
    case Kind::refusal: return refusal.message();
    case Kind::package: return package.message();
    case Kind::file: return file;
    }
    return {};
}

// ---- the inbox

FeedbackInbox& FeedbackInbox::shared()
{
    // Made on the first call; the static bool runs watchInvites() once, after construction,
    // because the shared inbox is built without injected services.
    static FeedbackInbox inbox(supportFile(QStringLiteral("Inbox")));
    static const bool watching = (inbox.watchInvites(), true);
    Q_UNUSED(watching);
    return inbox;
}

FeedbackInbox::FeedbackInbox(const QString& root, QObject* parent)
    : FeedbackInbox(root, Services{}, parent)
{
}

FeedbackInbox::FeedbackInbox(const QString& root, Services services, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_services(services)
{
    reload();
    // With injected invites the inbox starts watching them at once; the shared inbox starts from
    // shared().
    if (m_services.invites)
        watchInvites();
}

InviteStore& FeedbackInbox::invites() const
{
    // Each service accessor falls back to the program-wide instance when none was injected.
    return m_services.invites ? *m_services.invites : InviteStore::shared();
}

BoardStore& FeedbackInbox::board() const
{
    return m_services.board ? *m_services.board : BoardStore::shared();
}

Preferences& FeedbackInbox::preferences() const
{
    return m_services.preferences ? *m_services.preferences : Preferences::shared();
}

Notify& FeedbackInbox::notify() const
{
    return m_services.notify ? *m_services.notify : Notify::shared();
}

QString FeedbackInbox::acceptedFile() const
{
    return m_root + QStringLiteral("/accepted.json");
}

QString FeedbackInbox::folderName(const QString& id)
{
    // Only the 36-character hyphenated form counts as a UUID, in either case.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // Lower-case hex comes back upper-cased, so ids that differ only in case share one folder;
    // anything else, such as "../x", becomes "invalid", so an id never names a path outside the
    // root.
    return uuid.match(id).hasMatch() ? id.toUpper() : QStringLiteral("invalid");
}

QString FeedbackInbox::folder(const QString& id) const
{
    return m_root + u'/' + folderName(id);
}

FeedbackInbox::Person FeedbackInbox::person(const Item& item) const
{
    return person(item, invites());
}

std::expected<std::optional<FeedbackInbox::Item>, FeedbackInbox::ReceiveError>
FeedbackInbox::receive(const QByteArray& sealed, bool userFeedback)
{
    using Kind = Refusal::Kind;
    auto opened = FeedbackPackage::open(sealed);
    if (!opened) {
        // notOurs and damaged become refusals; any other opening failure goes back as a package
        // error carrying its own message.
        switch (opened.error().kind) {
        case FeedbackPackage::Failure::Kind::notOurs: return std::unexpected(refused(Kind::notOurs));
        case FeedbackPackage::Failure::Kind::damaged: return std::unexpected(refused(Kind::damaged));
        default: {
            ReceiveError error;
            error.kind = ReceiveError::Kind::package;
            error.package = opened.error();
            return std::unexpected(error);
        }
        }
    }
    // The opened files live in "<temp>/tolvan-open-<UUID>/files"; the whole
    // of that folder goes, whatever happens below.
    const QString openFolder = QFileInfo(opened->folder).absolutePath();
    const auto removeOpened = qScopeGuard([&] {
        // The parent is removed only when its name has the tolvan-open- prefix, so an unexpected
        // layout never deletes an unrelated folder.
        if (QFileInfo(openFolder).fileName().startsWith(u"tolvan-open-"))
            (void)FileTree::remove(openFolder);
    });
    const FeedbackPackage::Manifest& manifest = opened->manifest;

    // A package already remembered in accepted.json or still listed is refused; acceptedIds()
    // rereads the file on each call.
    if (acceptedIds().contains(manifest.id)
        || std::ranges::any_of(m_items, [&](const Item& item) { return item.manifest.id == manifest.id; }))
        return std::unexpected(refused(Kind::already));

    // The caller's channel must match the manifest's kind: a user-feedback package arriving as an
    // edit, or the reverse, is treated as damaged.
    const bool isUserFeedback = manifest.kind == u"userFeedback";
    if (isUserFeedback != userFeedback)
        return std::unexpected(refused(Kind::damaged));

    Item item;
    item.manifest = manifest;
    const QString fingerprint = senderFingerprint(manifest);
    if (isUserFeedback) {
        // User feedback goes to the project chosen in preferences; with none set, the item has no
        // project.
        const QString project = preferences().userFeedbackProject();
        if (!project.isEmpty())
            item.project = project;
    } else if (manifest.invite) {
        // An invite the store knows is checked and bound to this sender before anything is kept; a
        // revoked invite or one bound to another fingerprint refuses the package, and an unknown
        // invite leaves the item unverified and without a project.
        InviteStore& store = invites();
        if (const auto invite = store.invite(*manifest.invite)) {
            if (invite->revoked)
                return std::unexpected(refused(Kind::revoked));
            if (invite->senderFingerprint && *invite->senderFingerprint != fingerprint)
                return std::unexpected(refused(Kind::wrongSender));
            store.bind(*manifest.invite, manifest.from.name, fingerprint, manifest.from.signKey);
            item.verified = true;
            item.project = invite->project;
        }
    }
    // web.json marks a package made in the browser; it sets the web flag and, further down, the
    // deferred finishWeb().
    const bool web = QFileInfo(opened->folder + QStringLiteral("/web.json")).isFile();
    // Whole seconds, as inbox.json keeps it.
    item.receivedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // The flags are set only when true, so otherwise they stay absent from inbox.json; a
    // user-feedback package is never flagged web.
    if (isUserFeedback)
        item.userFeedback = true;
    else if (web)
        item.web = true;

    if (manifest.kind == u"verdict") {
        // The invite may be among those the locked keyring keeps unread: a
        // verdict dropped now would be lost for good. It stays on the
        // mailbox for a fetch once the invites are read.
        if (!item.verified && manifest.invite && invites().waitingForKey())
            return std::unexpected(
                fileError(QStringLiteral("a verdict waits on the mailbox until the invites can be read")));
        // Remembered before it is read, so a redelivery is refused as already received even when
        // the verdict is then ignored as unverified or unreadable.
        remember(manifest.id);
        if (!item.verified)
            return std::optional<Item>();
        const auto bytes = LocalFile::read(opened->folder + QStringLiteral("/verdict.json"), replyCap);
        const auto json = bytes ? JsonNode::parse(*bytes, JsonNode::Limits{64}) : std::nullopt;
        const auto verdict = json ? BoardStore::Verdict::read(*json) : std::nullopt;
        if (!verdict)
            return std::optional<Item>();
        // A verdict never becomes an item: its work goes to startVerdict() and receive() returns
        // success with an empty optional.
        VerdictWork work{*verdict, message(opened->folder), fingerprint, std::nullopt};
        // A browser verdict may carry a spoken comment; its samples are read from
        // comment-voice.wav into the work.
        if (web)
            work.samples = wavSamples(opened->folder + QStringLiteral("/comment-voice.wav"));
        startVerdict(std::move(work));
        return std::optional<Item>();
    }

    // Only a package kept on disk is listed and gets a card; when keeping fails, nothing is
    // appended and the error goes back to the caller.
    auto kept = keep(*opened, item);
    if (!kept)
        return std::unexpected(kept.error());
    m_items.append(*kept);
    // User feedback never gets a card on the board.
    if (!isUserFeedback)
        addCard(*kept);
    const QString what = isUserFeedback ? QStringLiteral("feedback from a buyer")
        : web                           ? QStringLiteral("package from the browser")
                                        : QStringLiteral("package");
    QString line = QStringLiteral("inbox: %1 received · %2 image(s)").arg(what).arg(manifest.counts.images);
    if (!isUserFeedback)
        line += item.verified ? QStringLiteral(" · verified") : QStringLiteral(" · unverified");
    logInfo(line);
    emit itemsChanged();
    // The spoken remarks are turned into text once receive() has returned.
    if (web && !isUserFeedback)
        QTimer::singleShot(0, this, [this, id = manifest.id] { finishWeb(id); });
    return std::optional<Item>(*kept);
}

std::expected<FeedbackInbox::Item, FeedbackInbox::ReceiveError>
FeedbackInbox::keep(const FeedbackPackage::Opened& opened, Item item)
{
    // The package is put together in a hidden folder beside its place and
    // renamed into it whole: a crash or a full disk never leaves a folder
    // that looks kept but lacks files or its inbox.json, while the mailbox
    // may already have deleted its copy.
    if (const QString failed = InboxFiles::makePrivateFolder(m_root); !failed.isEmpty())
        return std::unexpected(fileError(QStringLiteral("the inbox folder could not be made: ") + failed));
    // A fresh UUID for each staging folder keeps two receives from sharing one.
    const QString staging = m_root + u'/' + incomingPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The guard deletes the staging folder on every early return; it is dismissed only after the
    // final rename succeeds.
    auto removeStaging = qScopeGuard([&] { (void)FileTree::remove(staging); });
    // The opened folder is removed once receive() returns, so its files may
    // simply move when it lies on the same file system; else they are copied.
    if (!InboxFiles::rename(opened.folder, staging).isEmpty()) {
        if (const QString failed = InboxFiles::copyFolder(opened.folder, staging); !failed.isEmpty())
            return std::unexpected(fileError(failed));
    }
    // Written into the staging folder, so the folder appears under its id already holding
    // inbox.json, which reload() needs to list it.
    const auto bytes = JsonWriter::write(item.toJson(), {JsonWriter::Layout::pretty});
    if (!bytes)
        return std::unexpected(fileError(QStringLiteral("inbox.json: ") + bytes.error().message()));
    if (const std::error_code error = StoreFile::replace(staging + QStringLiteral("/inbox.json"), *bytes))
        return std::unexpected(fileError(QStringLiteral("inbox.json: ") + Log::errorText(error)));
    const QString target = folder(item.id());
    // Any older folder under the same name is removed first, so the rename has a free target; if
    // that fails, the guard removes the staging copy and nothing is kept.
    if (!FileTree::remove(target))
        return std::unexpected(fileError(QStringLiteral("an older copy could not be removed")));
    if (const QString failed = InboxFiles::rename(staging, target); !failed.isEmpty())
        return std::unexpected(fileError(failed));
    removeStaging.dismiss();
    return item;
}

void FeedbackInbox::addCard(const Item& item)
{
    const QString packageFolder = folder(item.id());
    std::optional<QString> replyKey;
    // The reply key is taken only when reply.json is an object whose sealKey is a base64url string
    // of 32 decoded bytes; otherwise the card is made without one, and the reply pass treats it as
    // not due.
    if (const auto bytes = LocalFile::read(packageFolder + QStringLiteral("/reply.json"), replyCap)) {
        if (const auto json = JsonNode::parse(*bytes, JsonNode::Limits{64}); json && json->type == JsonNode::Type::object) {
            const JsonNode* key = json->member(QLatin1StringView("sealKey"));
            if (key && key->type == JsonNode::Type::string) {
                const auto raw = fromBase64url(key->string);
                if (raw && raw->size() == 32)
                    replyKey = key->string;
            }
        }
    }
    const QList<SessionEntry> entries = InboxFiles::entries(packageFolder);
    board().received(item, title(entries, message(packageFolder)), replyKey);
}

// ---- the accepted list

QStringList FeedbackInbox::acceptedIds() const
{
    // A missing, unreadable or non-array file counts as no ids, and elements that are not strings
    // are skipped.
    QStringList ids;
    const auto bytes = LocalFile::read(acceptedFile(), acceptedCap);
    if (!bytes)
        return ids;
    const auto json = JsonNode::parse(*bytes);
    if (!json || json->type != JsonNode::Type::array)
        return ids;
    ids.reserve(qsizetype(json->elements.size()));
    for (const JsonNode& element : json->elements)
        if (element.type == JsonNode::Type::string)
            ids.append(element.string);
    return ids;
}

void FeedbackInbox::remember(const QString& id)
{
    // Rewrites the list with the id moved to the end and duplicates dropped, then keeps the newest
    // entries. Example: [A, B, C] with B gives [A, C, B]; a full list of 5,000 plus a new D drops
    // A from the front.
    const QStringList known = acceptedIds();
    QStringList ids;
    ids.reserve(known.size() + 1);
    QSet<QString> seen{id};
    for (const QString& each : known)
        if (!seen.contains(each)) {
            seen.insert(each);
            ids.append(each);
        }
    ids.append(id);
    if (ids.size() > maxAccepted)
        ids.remove(0, ids.size() - maxAccepted);
    // Failures are only logged; the caller carries on and the id stays unremembered on disk.
    if (const QString failed = InboxFiles::makePrivateFolder(m_root); !failed.isEmpty()) {
        logError(QStringLiteral("inbox: accepted.json not saved: the inbox folder could not be made: ") + failed);
        return;
    }
    const auto bytes = JsonWriter::write(QJsonArray::fromStringList(ids));
    if (!bytes) {
        logError(QStringLiteral("inbox: accepted.json not saved: ") + bytes.error().message());
        return;
    }
    if (const std::error_code error = StoreFile::replace(acceptedFile(), *bytes))
        logError(QStringLiteral("inbox: accepted.json not saved: ") + Log::errorText(error));
}

// ---- loading and dropping

void FeedbackInbox::reload()
{
    QList<Item> items;
    QDir root(m_root);
    // An inbox made open to others by an older version is closed now.
    if (QFileInfo(m_root).isDir())
        if (const QString failed = InboxFiles::makePrivateFolder(m_root); !failed.isEmpty())
            logError(QStringLiteral("inbox: the inbox folder could not be made private: ") + failed);
    // Hidden entries are listed so that staging folders, whose names begin with a dot, are found
    // and removed.
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = root.filePath(name);
        if (name.startsWith(incomingPrefix)) {
            // A package that was being kept when the program stopped: it
            // was never listed, and the mailbox still holds it. Whatever
            // stands under that name goes as itself: a link is never
            // followed into the folder it names.
            if (const auto removed = FileTree::remove(path); !removed)
                logError(QStringLiteral("inbox: an unfinished package could not be removed: ")
                         + Log::errorText(removed.error()));
            continue;
        }
        const auto bytes = LocalFile::read(path + QStringLiteral("/inbox.json"), itemCap);
        const auto json = bytes ? JsonNode::parse(*bytes) : std::nullopt;
        std::optional<Item> item = json ? Item::read(*json) : std::nullopt;
        // A folder counts only when its inbox.json reads and names the id the folder is named for;
        // anything else stays on disk but is not listed.
        if (!item || folderName(item->id()) != name)
            continue;
        items.append(std::move(*item));
    }
    // A stable sort by arrival, so items received in the same second keep folder-name order.
    std::ranges::stable_sort(items, {}, &Item::receivedAt);
    m_items = std::move(items);
    // Stopped accepts are settled before missing cards are added, so an item they drop gets no new
    // card.
    finishStoppedAccepts();
    // A package is kept before its card is saved: one kept just before the
    // program stopped gets its card now. Without it the edit would never
    // reach the board, and its next delivery would be refused as already
    // received, so the reviewer would hear nothing of it.
    for (const Item& item : std::as_const(m_items))
        if (!item.userFeedback.value_or(false) && !board().card(item.id())) {
            // A package kept just before a stop may lack its card; without one its edit never
            // reaches the board, and a redelivery is refused as already received.
            addCard(item);
            logInfo(QStringLiteral("inbox: a kept package got its missing card"));
        }
    emit itemsChanged();
}

// A program stopped during an accept left an item whose package may
// already be in the project: its "accepting.json" says where, and the
// accept is finished or taken back from it. Items an older version left
// without that file are finished when their card names a folder or their
// id is remembered. A card of an older version's order (the package
// remembered and dropped, the card still "received") gets the folder its
// edit was accepted into, found by the package id in the project's
// accepted folders.
void FeedbackInbox::finishStoppedAccepts()
{
    const QStringList accepted = acceptedIds();
    // drop() removes from m_items while the loop runs, so the loop walks a copy.
    const QList<Item> items = m_items;
    for (const Item& item : items) {
        if (const std::optional<Accepting> stopped = readAccepting(item)) {
            resumeAccept(item, *stopped);
            continue;
        }
        const std::optional<BoardStore::Card> card = board().card(item.id());
        const bool remembered = accepted.contains(item.id());
        // An item without accepting.json is finished only when its id is remembered or its card
        // already names a folder; otherwise it stays a waiting item.
        if (!remembered && !(card && card->folder))
            continue;
        if (!remembered)
            remember(item.id());
        drop(item);
        logInfo(QStringLiteral("inbox: an accept that had stopped midway was finished"));
    }
    for (const BoardStore::Card& card : board().cards()) {
        // Only cards still received, with no folder, a remembered id and no listed item, are
        // looked for in their project.
        if (card.state != EditState::received || card.folder || !accepted.contains(card.id)
            || std::ranges::any_of(m_items, [&](const Item& item) { return item.id() == card.id; }))
            continue;
        const std::optional<QString> folder = card.project ? acceptedFolder(*card.project, card.id) : std::nullopt;
        if (!folder) {
            logError(QStringLiteral("inbox: an accepted edit's card stays received: its folder was not found"));
            continue;
        }
        board().accepted(card.id, *folder, *card.project);
        logInfo(QStringLiteral("inbox: an accepted edit's card was marked accepted"));
    }
}

std::optional<QString> FeedbackInbox::acceptedFolder(const QString& project, const QString& id)
{
    const QString base = project + QStringLiteral("/.feedback");
    // Folders are tried in reverse name order with symbolic links skipped; the first whose
    // feedback.json names the id wins.
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::Reversed);
    for (const QString& name : names) {
        const QString folder = base + u'/' + name;
        if (recordNames(folder, id))
            return folder;
    }
    return std::nullopt;
}

bool FeedbackInbox::recordNames(const QString& folder, const QString& id)
{
    // No file, JSON that does not parse, no manifest, or an id that is not a string all mean no
    // match.
    const auto bytes = LocalFile::read(folder + QStringLiteral("/feedback.json"), acceptedRecordCap);
    const auto json = bytes ? JsonNode::parse(*bytes) : std::nullopt;
    const JsonNode* manifest = json ? json->member(QLatin1StringView("manifest")) : nullptr;
    const JsonNode* packageId = manifest ? manifest->member(QLatin1StringView("id")) : nullptr;
    return packageId && packageId->type == JsonNode::Type::string && packageId->string == id;
}

void FeedbackInbox::drop(const Item& item)
{
    // A failed removal is only logged and the item still leaves the list, so it comes back only if
    // reload() finds its folder again.
    if (const auto removed = FileTree::remove(folder(item.id())); !removed)
        logError(QStringLiteral("inbox: a package folder could not be removed: ") + Log::errorText(removed.error()));
    // Matched by manifest id, so every listed entry with that id goes.
    m_items.removeIf([&](const Item& each) { return each.manifest.id == item.manifest.id; });
    emit itemsChanged();
}

} // namespace tolvan
