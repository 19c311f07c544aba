// Packages that came while the invites could not be read: a locked keyring
// keeps the invite store's tokens sealed, so receive() found no invite and
// kept the package unverified. Once the invite store holds the invite, the
// package is checked as it would have been on arrival.
#include "inbox/FeedbackInbox.h"

#include "core/Log.h"
#include "exchange/InviteStore.h"
#include "foundation/JsonWriter.h"
#include "foundation/StoreFile.h"
#include "inbox/BoardStore.h"

#include <QScopeGuard>

namespace tolvan {

void FeedbackInbox::watchInvites()
{
    // Queued: the store's own operations emit changed(), and bind() is one.
    connect(&invites(), &InviteStore::changed, this, &FeedbackInbox::verifyAgain, Qt::QueuedConnection);
    verifyAgain();
}

void FeedbackInbox::verifyAgain()
{
    if (m_verifying)
        return;
    m_verifying = true;
    const auto done = qScopeGuard([this] { m_verifying = false; });
    InviteStore& store = invites();
    QList<Item> verified;
    for (Item& item : m_items) {
        if (item.verified || item.userFeedback.value_or(false) || !item.manifest.invite)
            continue;
        const auto invite = store.invite(*item.manifest.invite);
        if (!invite)
            continue;
        // Revoked or taken by another sender meanwhile: as on arrival, the
        // invite does not vouch for it. It stays as it is.
        const QString fingerprint = senderFingerprint(item.manifest);
        if (invite->revoked || (invite->senderFingerprint && *invite->senderFingerprint != fingerprint))
            continue;
        item.verified = true;
        item.project = invite->project;
        const auto bytes = JsonWriter::write(item.toJson(), {JsonWriter::Layout::pretty});
        if (!bytes || StoreFile::replace(folder(item.id()) + QStringLiteral("/inbox.json"), *bytes)) {
            // Checked again at the next start; the card waits until then.
            Log::write(Log::Level::error, Log::Category::output,
                       QStringLiteral("inbox: a package verified now could not be written — verified at the next start"));
        }
        store.bind(*item.manifest.invite, item.manifest.from.name, fingerprint, item.manifest.from.signKey);
        verified.append(item);
    }
    if (verified.isEmpty())
        return;
    for (const Item& item : std::as_const(verified))
        board().verified(item);
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("inbox: %1 package(s) that came while the invites could not be read verified now")
                   .arg(verified.size()));
    emit itemsChanged();
}

} // namespace tolvan
