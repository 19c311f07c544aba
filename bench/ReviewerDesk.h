#pragma once

// The reviewer's side of the sending benchmarks, over a temporary folder:
// this computer's keys in a file keyring, the stores and the actions that
// send a draft, review mode with one accepted invite, alerts answered with
// Cancel, and drafts of noted 1568×882 WebP screenshots of a checkout page.
#include "core/AppMode.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "exchange/DeviceKeys.h"
#include "exchange/RecipientStore.h"
#include "inbox/SentStore.h"
#include "platform/FileKeyring.h"
#include "platform/Trash.h"
#include "platform/XdgPaths.h"
#include "review/Prompts.h"
#include "review/ReviewActions.h"
#include "session/SessionStore.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace tolvan::bench {

// A screenshot of a checkout page, its boxes and texts placed by `seed`,
// as WebP of quality 80.
inline QByteArray checkoutShot(int seed)
{
    QImage image(1568, 882, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 247));
    QPainter painter(&image);
    for (int i = 0; i < 60; ++i) {
        painter.fillRect(QRect((i * 97 + seed * 31) % 1400, (i * 53 + seed * 17) % 800, 160, 40),
                         QColor((i * 40 + seed) % 255, (i * 70) % 255, 200));
        painter.drawText(QPoint((i * 61) % 1400, (i * 29) % 860), QStringLiteral("Checkout · item %1").arg(i));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "WEBP", 80);
    return bytes;
}

struct ReviewerDesk {
    // Sessions stamped by `clock`.
    explicit ReviewerDesk(Clock& clock = Clock::system()) : sessions(prefs, clock, trash)
    {
        DeviceKeys::shared().restart(keyring);
        prefs.setMode(AppMode::review);
        prefs.setReviewerName(QStringLiteral("Bo"));
        prefs.setCurrentInviteIdProvider([this] { return std::optional(invite.id()); });
        prompts.setAlertRunner([](const Prompts::Alert&, std::function<void(int)> done) { done(-1); });
        // Drafts an earlier desk left in the same home would join this one's.
        QDir(XdgPaths::supportDir() + "/Review").removeRecursively();
    }

    // The maker the drafts go to.
    void accept(const Invite& to)
    {
        invite = to;
        recipients.add(invite);
    }

    // A new draft of `count` shots, each with a note.
    SessionStore::Last draft(int count)
    {
        sessions.startNew();
        for (int i = 0; i < count; ++i) {
            if (i == shots.size())
                shots.append(checkoutShot(i));
            SessionEntry entry;
            entry.note = QStringLiteral("shot %1: the price wraps").arg(i + 1);
            (void)sessions.addImage(shots[i], QStringLiteral("webp"), entry);
        }
        return *sessions.sessionHere();
    }

    QTemporaryDir dir;
    FileKeyring keyring{dir.path() + "/keys"};
    Preferences prefs{dir.path() + "/settings.ini"};
    RecipientStore recipients{dir.path() + "/Recipients.json"};
    SentStore sent{dir.path() + "/Review/Sent.json", recipients};
    const Trash trash{};
    SessionStore sessions;
    Prompts prompts;
    ReviewActions actions{ReviewActions::Services{sessions, recipients, sent, prefs, prompts}};
    Invite invite;
    QList<QByteArray> shots;
};

} // namespace tolvan::bench
