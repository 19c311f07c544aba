#pragma once

#include "inbox/FeedbackInbox.h"
#include "session/SessionEntry.h"
#include "session/TextNote.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvan {

class Preferences;

// The Inbox tab of the "Edits" window: one card per received package that
// waits for a decision (edits first, then buyers' feedback), who sent it
// and whether an invite of this computer vouches for it, what it holds, a
// look inside, and the buttons that accept, decline or copy it into a chat.
// It changes nothing itself: every decision goes to its callbacks. It keeps
// no copy of the inbox and is built again whenever the inbox or the
// settings change. Main thread.
class InboxView : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void(const FeedbackInbox::Item&)> onAccept;
        std::function<void(const FeedbackInbox::Item&)> onDecline;
        // The part (from 0) to copy; the number of parts, 0 when nothing was.
        std::function<int(const FeedbackInbox::Item&, int part)> onChat;
    };
    // For an item copied into the chat: the part the next copy takes and
    // how many the last copy reported.
    struct ChatPart {
        int next = 0;
        int of = 0;
        bool operator==(const ChatPart&) const = default;
    };
    static constexpr QSize thumbnail{220, 130};

    InboxView(FeedbackInbox& inbox, Preferences& prefs, Callbacks callbacks, QWidget* parent = nullptr);
    ~InboxView() override;

    // The one item whose look inside is shown.
    const std::optional<QString>& open() const { return m_open; }
    const QHash<QString, ChatPart>& chatParts() const { return m_chatPart; }
    // Forgets the open item and the chat parts (the tab is shown anew).
    void reset();
    // Builds the cards from the inbox as it is now.
    void rebuild();

    // "Look" / "Hide": opens this item's look inside, closing any other.
    void toggleLook(const QString& id);
    // The chat button: copies the next part and remembers what came back.
    void copyToChat(const FeedbackInbox::Item& item);

    // Texts of a card.
    static QString chatTitle(const std::optional<ChatPart>& part);
    static QString subLine(const FeedbackInbox::Item& item);
    static QString countsLine(const FeedbackInbox::Item& item, qint64 tokens);
    static QString voiceLine(const FeedbackInbox::Item& item, bool transcribing);
    static QString caption(const SessionEntry& entry);
    static QString noteHeading(const TextNote& note);
    // The sender key's fingerprint, empty without a key that decodes.
    static QString keyText(const FeedbackInbox::Item& item);
    // The package's notes without a screenshot; empty when missing or broken.
    static QList<TextNote> notes(const QString& folder);

    // How many thumbnails this process has decoded.
    static qint64 thumbnailsDecoded();

private:
    QWidget* card(const FeedbackInbox::Item& item);
    QWidget* preview(const FeedbackInbox::Item& item);

    FeedbackInbox& m_inbox;
    Preferences& m_prefs;
    Callbacks m_callbacks;
    std::optional<QString> m_open;
    QHash<QString, ChatPart> m_chatPart;
    // The token counts by item: its images never change once received, so
    // they are read again only when the settings (agent, preset) change.
    QHash<QString, qint64> m_tokens;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_outer = nullptr;
    bool m_rebuildQueued = false;
};

} // namespace tolvan
