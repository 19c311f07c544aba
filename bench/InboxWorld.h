#pragma once

// A maker's inbox over a temporary folder for the inbox benchmarks: the
// stores it writes into, this computer's keys in a file keyring, an invite
// of this computer, and a reviewer's identity that seals packages for it
// from a session folder of incompressible shots.
#include "NoiseShots.h"
#include "core/Clock.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "platform/FileKeyring.h"
#include "stats/StatsStore.h"

#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>

namespace tolvan::bench {

struct InboxWorld {
    QTemporaryDir dir;
    FileKeyring keys{dir.path() + "/keys"};
    Identity reviewer{*SigningKey::generate(), *AgreementKey::generate()};
    Preferences preferences{dir.path() + "/Tolvan.conf"};
    InviteStore invites{dir.path() + "/Invites.json"};
    BoardStore board{dir.path() + "/Board.json", Clock::system(), &invites};
    Notify notify{QDBusConnection(QStringLiteral("tolvan-bench-no-bus"))};
    StatsStore stats{dir.path() + "/Stats.json", [] { return QDateTime::currentDateTime(); }};
    FeedbackInbox inbox{dir.path() + "/Inbox", FeedbackInbox::Services{&invites, &board, &preferences, &notify, &stats}};
    QByteArray sealKey;
    Invite to;
    QString session = dir.path() + "/session";
    QList<SessionEntry> entries;

    // 40 shots of 500 KB: a 20 MB package.
    InboxWorld()
    {
        DeviceKeys::shared().restart(keys);
        sealKey = Identity::current()->seal.publicKey();
        to = *invites.make(std::nullopt, QStringLiteral("Bench"));
        entries = writeNoiseShots(session, 40, 500'000);
    }

    // A new package of the session's shots, sealed for this computer; none
    // when it could not be built. Each has its own id.
    std::optional<QByteArray> sealed(const std::optional<QString>& comment = std::nullopt) const
    {
        const auto built = FeedbackPackage::build(entries, {}, session, "Rita", comment, to, reviewer, std::nullopt, {});
        if (!built)
            return std::nullopt;
        const auto box = *Hpke::seal(sealKey, FeedbackPackage::info(), {}, built->archive);
        QByteArray bytes = FeedbackPackage::magic().toByteArray();
        bytes.append(char(0));
        bytes.append(char(box.enc.size()));
        bytes += box.enc + box.ciphertext;
        return bytes;
    }
};

} // namespace tolvan::bench
