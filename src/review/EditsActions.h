#pragma once

#include "inbox/EditState.h"
#include "inbox/FeedbackInbox.h"
#include "session/ChatPicture.h"
#include "session/SessionEntry.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvan {

class BoardStore;
class BoardView;
class Preferences;
class Prompts;

// The maker's actions on received edits: opening a package file, accepting
// an inbox item into a project (with the offer of the skill that reads it
// and the agent's command on the clipboard), declining one, copying one for
// a chat a few shots at a time, and the "Edits" window that shows the inbox
// and the board. The application delegate owns one and forwards to it.
// Main thread only.
class EditsActions : public QObject {
    Q_OBJECT

public:
    // The largest file taken as a package: a sealed package is never bigger.
    static constexpr qint64 maxPackageBytes = 26'214'400;
    // Screenshots per chat picture.
    static constexpr int chatPartSize = 4;
    static constexpr double toastSeconds = 2;
    static constexpr double commandToastSeconds = 6;

    using ChatCopier = std::function<bool(const QList<ChatPicture::Block>& blocks,
                                          const std::optional<QImage>& overview, const QString& title)>;

    struct Services {
        FeedbackInbox& inbox;
        BoardStore& board;
        Preferences& prefs;
        Prompts& prompts;
        // Composes the chat picture and puts it on the clipboard; true when done.
        ChatCopier copyForChat;
    };

    explicit EditsActions(Services services, QObject* parent = nullptr);
    ~EditsActions() override;

    // What the board's "Invite a reviewer…" does: the delegate's invite
    // dialog; a log line where nothing set it.
    std::function<void()> makeInvite;
    // What "Check now" awaits: the number of packages taken in.
    std::function<QFuture<qint64>()> fetch;
    // Shows a folder in the file manager; tests put their own.
    std::function<void(const QString& folder)> reveal;
    // Between two passes of the board's refresh loop.
    std::chrono::milliseconds refreshInterval{4000};

    // A ".tolvanfeedback" file handed to the program: received into the
    // inbox, then the "Edits" window; an alert when it cannot be opened.
    void receivePackage(const QString& path);
    // Accepts the item into its project, or one the maker chooses.
    void acceptPackage(const FeedbackInbox::Item& item);
    // Declines the item: remembered, dropped, its card declined.
    void decline(const FeedbackInbox::Item& item);
    // Copies part `part` (from 0, clamped) for a chat; the number of parts
    // when the picture is on the clipboard, else 0.
    int copyEditsForChat(const FeedbackInbox::Item& item, int part);

    // The "Edits" window: brought forward when it is on screen, else made
    // anew, on the Inbox tab while packages wait.
    void showInbox();
    // None before the first showInbox(); kept (hidden) when closed.
    QWidget* window() const;
    BoardView* boardView() const;

    // Which shots one chat part holds and how they are numbered.
    struct ChatPlan {
        struct Shot {
            SessionEntry entry;
            std::optional<int> number;
        };
        QList<Shot> shots;
        std::optional<SessionEntry> overview; // only for a single picture
        int part = 0;                          // the clamped part, from 0
        int parts = 0;
    };
    // None when the entries hold no shot.
    static std::optional<ChatPlan> chatPlan(const QList<SessionEntry>& entries, int part, bool chatOverview);
    static QString chatTitle(const QString& from, const ChatPlan& plan);

    // The agent's command and the skill that reads the package.
    struct Hand {
        QString skillPath;
        QString templateName;
        QString command;
    };
    static Hand hand(bool userFeedback, const QString& agentRaw);

private:
    // "Check now": the keyring may ask to be unlocked first (the one prompt
    // of the click); without keys the keys alert says why, and no check runs (-1).
    QFuture<qint64> checkNow();
    // "Move to" on a card.
    void moveByHand(const QString& id, EditState state);

    void acceptInto(const FeedbackInbox::Item& item, const QString& project);

    Services m_services;
    std::unique_ptr<QWidget> m_window;
    QPointer<BoardView> m_board;
};

} // namespace tolvan
