#pragma once

#include "exchange/Invite.h"
#include "exchange/PackageFailure.h"
#include "inbox/SentStore.h"
#include "session/Session.h"
#include "session/SessionEntry.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvan {

class Preferences;
class Prompts;
class RecipientStore;
class SendView;
class SessionStore;

// The reviewer's actions on a review draft and on sent edits: the send
// window over the draft, sending it sealed through the mailbox or saving it
// as a file, recording and archiving what went, clearing the draft, taking
// in the shots taken before an invite, and the verdict on finished edits.
// The application delegate owns one and forwards to it. Main thread only.
class ReviewActions : public QObject {
    Q_OBJECT

public:
    struct Services {
        SessionStore& sessions;
        RecipientStore& recipients;
        SentStore& sent;
        Preferences& prefs;
        Prompts& prompts;
    };

    explicit ReviewActions(Services services, QObject* parent = nullptr);
    ~ReviewActions() override;

    // Shows a saved file in the file manager; tests put their own.
    std::function<void(const QString& file)> reveal;

    // Brings back the send window the user still has, as it is; else opens
    // a new one over the current draft, closing the one before; nothing
    // without a draft that holds shots or notes.
    void showSendWindow();
    // The window "Send edits", kept (hidden) when closed; none before the first.
    QWidget* sendWindow() const;
    SendView* sendView() const;
    void closeSendWindow();

    // Seals the entries of `draft` for `to` and starts posting them; an error
    // text for the send view, or none once the post has begun (also when
    // saving took its place: without a mailbox it saves, and a failed save
    // reaches the view later). `to` must still be an accepted invite.
    std::optional<QString> sendFeedback(const QList<SessionEntry>& entries, const QString& draft, const QString& name,
                                        const QString& comment, const std::optional<Invite>& to);
    // Seals the same package into a file the user chooses; `done` gets an
    // error text, none when saved or when the panel was cancelled.
    void saveFeedback(const QList<SessionEntry>& entries, const QString& draft, const QString& name,
                      const QString& comment, const std::optional<Invite>& to,
                      std::function<void(const std::optional<QString>&)> done);

    // Asks, then moves the current draft to the Trash.
    void clearDraft();
    // Asks whether the shots taken before `invite` go into its draft.
    void offerEarlierShots(const Invite& invite);
    // Moves those shots; a toast says how it went.
    void addEarlierShots();

    // The reviewer's verdict on a sent edit: accepted, or sent back with the
    // comment. None once the maker's mailbox has it (the item's state is
    // then set), else the sentence to show.
    QFuture<std::optional<QString>> sendVerdict(const SentStore::Sent& sent, bool accept, const QString& comment);
    // The session kept in an archived draft folder; none when it is missing
    // or does not read.
    static std::optional<Session> session(const QString& folder);

    // The bytes of "verdict.json".
    static QByteArray verdictJson(const QString& refersTo, bool accept);
    // The one-line title of sent edits.
    static QString editTitle(const QList<SessionEntry>& entries, const QString& comment);

    // Whether a post is on its way.
    bool posting() const { return m_posts > 0; }

    // "Check now" of My edits: the keyring may ask once first; without the
    // keys the keys alert says why and nothing is fetched.
    QFuture<void> checkReplies();

private:
    // The send window over the current draft, the recipients at hand.
    void openSendWindow();
    // The verdict once the keyring was given its chance to be unlocked.
    QFuture<std::optional<QString>> sendVerdictWithKeys(const SentStore::Sent& sent, bool accept,
                                                        const QString& comment);

    // The accepted invite with that id now, none when it was removed.
    std::optional<Invite> accepted(const QString& id) const;
    void posted(const Invite& to, const QString& id, const QList<SessionEntry>& entries, const QList<qint64>& notes,
                const QString& draft, const QString& comment);
    void postFailed(const QString& why, const QList<SessionEntry>& entries, const QString& draft, const QString& name,
                    const QString& comment, const Invite& to);
    // The line a window shows for a package that could not be made; without
    // the keys, also the alert that says what to do about them, whose
    // sentence the line then repeats.
    QString said(const FeedbackPackage::Failure& failure);

    Services m_services;
    std::unique_ptr<QWidget> m_window;
    QPointer<SendView> m_view;
    int m_posts = 0;
};

} // namespace tolvan
