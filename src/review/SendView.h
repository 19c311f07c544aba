#pragma once

#include "exchange/Invite.h"
#include "review/SendFooter.h"
#include "session/Session.h"
#include "session/SessionEntry.h"
#include "session/TextNote.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvan {

class GrowingText;
class Preferences;

// The last look at a review draft before it goes out: every shot with its
// note, the notes without a screenshot, a general comment and the name the
// recipient sees. It keeps its own working copy of the notes, reads nothing
// of the draft but its images, and hands every change to its owner through
// the callbacks; it never closes its window. Main thread.
class SendView : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        // A shot was removed: its entry's index.
        std::function<void(qint64)> onRemove;
        // Shot notes changed since the window opened: entry index → note.
        std::function<void(const QHash<qint64, QString>&)> onNotesChanged;
        // The whole list of notes without a screenshot, as edited.
        std::function<void(const QList<TextNote>&)> onTextNotesChanged;
        // Send: the entries (notes set), the trimmed name and the comment;
        // an error text to show, or none when the work has begun.
        std::function<std::optional<QString>(const QList<SessionEntry>&, const QString&, const QString&)> onSend;
        std::function<void()> onCancel;
    };
    struct Item {
        SessionEntry entry;
        QString note;
    };

    static constexpr int fixedWidth = 640;
    static constexpr int listMin = 260;
    static constexpr int listMax = 420;
    static constexpr int nameMax = 240;
    static constexpr QSize thumbnail{150, 96};

    // `mailboxAvailable` is asked at every change of the view's state.
    SendView(const QString& draft, const Session& session, const std::optional<Invite>& recipient,
             Callbacks callbacks, Preferences& prefs, std::function<bool()> mailboxAvailable,
             QWidget* parent = nullptr);
    ~SendView() override;

    const QList<Item>& items() const { return m_items; }
    const QList<TextNote>& textNotes() const { return m_textNotes; }
    bool sending() const { return m_sending; }
    std::optional<QString> error() const { return m_error; }
    bool canSend() const;

    // The owner's word on a send it took over: an error to show (none
    // clears it), and the end of Sending when delivery failed.
    void setError(const std::optional<QString>& error);
    void endSending();

    // The rows' texts, for the window and its tests.
    static QString context(const SessionEntry& entry);
    static QString privacyLine(const QList<SessionEntry>& entries, bool windowTitles);
    // How many thumbnails this process has decoded.
    static qint64 thumbnailsDecoded();

    void send();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void rebuildList();
    QWidget* shotRow(const Item& item);
    QWidget* noteRow(const TextNote& note);
    void keepHeight();
    void removeShot(qint64 index);
    void removeNote(qint64 number);
    void saveNotes();
    void refresh();

    QString m_draft;
    std::optional<Invite> m_recipient;
    Callbacks m_callbacks;
    Preferences& m_prefs;
    std::function<bool()> m_mailboxAvailable;
    QList<Item> m_items;
    QList<TextNote> m_textNotes;
    std::optional<QString> m_error;
    bool m_sending = false;
    bool m_shown = false;

    QVBoxLayout* m_list = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_privacy = nullptr;
    QLabel* m_sealNote = nullptr;
    SendFooter m_footer;
    GrowingText* m_comment = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace tolvan
