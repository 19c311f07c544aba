#pragma once

#include "exchange/Invite.h"
#include "exchange/InviteStore.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tolvan {

class InviteStore;
class Preferences;
class Prompts;
class RecipientStore;

// Invites as the program's actions: on the reviewer's side taking a link (a
// short one is resolved first), showing whose key it carries and adding it
// as the recipient; on the maker's side the dialog that makes an invite,
// registering it with the mailbox and putting its link on the clipboard.
// The application delegate owns one and forwards to it. Main thread only;
// the waits on the mailbox run as tasks this object owns, and a task whose
// object is gone does nothing more.
class InviteActions : public QObject {
    Q_OBJECT

public:
    struct Services {
        RecipientStore& recipients;
        InviteStore& invites;
        Preferences& prefs;
        Prompts& prompts;
    };

    explicit InviteActions(Services services, QObject* parent = nullptr);
    ~InviteActions() override;

    // What the program around does; the defaults stand alone (the mode set
    // in the settings, the clipboard, the host's name) and tests put their own.
    // Review mode on, announced to every view of the draft.
    std::function<void()> switchToReview;
    // Asks whether the shots taken before go to this recipient.
    std::function<void(const Invite& invite)> offerEarlierShots;
    // The clipboard's text.
    std::function<QString()> clipboardText;
    // Puts a link on the clipboard, kept out of clipboard histories.
    std::function<void(const QString& link)> copyLink;
    // Asks for the notification permission unless that was decided.
    std::function<void()> askNotifications;
    // This computer's name on the network; empty when there is none.
    std::function<QString()> hostName;

    // Takes a long link, the bare invite text or a short link (resolved
    // through the mailbox first), confirms it and makes it the recipient.
    void acceptInvite(const QString& text);
    // The invite on the clipboard, else a dialog that asks for it.
    void addInviteFromClipboard();
    // The dialog that makes an invite, then its link on the clipboard.
    void makeInvite();
    // Copies the link and explains it.
    void showInvite(const Invite& invite, const QString& link, bool offline);
    // With no mailbox service to go through: copies the link and says what
    // review mode needs and how to get it.
    void showWithoutMailbox(const Invite& invite, const QString& link);

    // "<web>/i#<base64url of the canonical JSON>"; the prefix alone when the
    // invite does not encode.
    static QString longLink(const Invite& invite);
    // The fingerprint of a base64url key; empty when it does not decode.
    static QString keyFingerprint(const QString& key);

    // Mailbox tasks still waiting (resolving, syncing, making a link).
    int pending() const { return m_pending; }

private:
    void confirm(const Invite& invite);
    // The keyring may ask to be unlocked first (the one prompt of the
    // user's "Add"), then the recipient is added, or the keys alert says why not.
    void add(const Invite& invite);
    void addWithKeys(const Invite& invite);
    // The same for "Make the link": the invite is made, or the alert says why not.
    void make(const std::optional<QString>& project, const QString& label,
              const std::optional<InviteStore::Reviewer>& reviewer);
    // After the invite is stored: the mailbox learns its token, then the link.
    void publish(const Invite& invite);
    void notAnInvite();
    // The paragraph that says what the reviewer does with the link.
    static QString sendThisLink(const Invite& invite);
    // The alert that shows a copied link under its explanation.
    void explainLink(const QString& message, const QString& informative, const QString& link);

    Services m_services;
    int m_pending = 0;
};

} // namespace tolvan
