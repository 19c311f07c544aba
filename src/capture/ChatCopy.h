#pragma once

#include "capture/Captured.h"
#include "capture/ImagePipeline.h"
#include "core/ChatOutput.h"
#include "session/ChatPicture.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace tolvan {

class Preferences;
class ShotStatus;
class SoundPlayer;

// The picture of a shot, or of edits received from a reviewer, put on the
// clipboard for a chat as one PNG; the swap of that picture for its notes
// after the first paste; and the shutter sound of a saved shot. Main thread.
class ChatCopy : public QObject {
    Q_OBJECT

public:
    // The chat picture last copied, for drawing it again with a note.
    struct LastChat {
        Captured captured;
        ChatOutput chat = ChatOutput::textOnImage;
    };

    static constexpr std::chrono::seconds chatNotesWait{600};
    static constexpr std::chrono::milliseconds pasteSwapDelay{400};

    // `sound` plays the shutter; none: shots are silent.
    ChatCopy(Preferences& prefs, ShotStatus& status, SoundPlayer* sound, QObject* parent = nullptr);

    // The clock of the wait of chat notes; tests move it by hand.
    void setMonotonicClock(std::function<std::chrono::steady_clock::time_point()> now)
    {
        m_monotonic = std::move(now);
    }

    // Copies the shot as one PNG for a chat. False, with the error shown and
    // the clipboard untouched, when no picture could be drawn; an error of
    // scaling or encoding is returned and nothing is copied.
    std::expected<bool, ImagePipeline::Error> copyForChat(const Captured& captured, ChatOutput chat);
    // The same for edits received from a reviewer; true when copied.
    bool copyEditsForChat(const QList<ChatPicture::Block>& blocks, const std::optional<QImage>& overview,
                          const QString& title);
    // The paste key was pressed: notes waiting for the chat picture's paste
    // replace it on the clipboard 400 ms later.
    void pasteSeen();
    // Notes waiting for a paste no longer wait.
    void dropNotes() { m_chatNotes.reset(); }
    const std::optional<LastChat>& lastChat() const { return m_lastChat; }

    // Plays the shutter sound of the desktop's sound theme, when it has one.
    void playSavedSound() const;

    // Whether the chat picture of this capture shows the whole screen too.
    static bool showsScreen(const Preferences& prefs, const Captured& captured);
    // The long edge of the chat picture's overview: 1400 points wide.
    static double chatOverviewEdge(QSizeF screen);
    // The clipboard's generation while it holds the program's own last write.
    static std::optional<quint64> ownClipboard();

private:
    struct ChatNotes {
        QString text;
        std::chrono::steady_clock::time_point until;
    };

    Preferences& m_prefs;
    ShotStatus& m_status;
    SoundPlayer* m_sound = nullptr;
    ImagePipeline m_pipeline;
    std::function<std::chrono::steady_clock::time_point()> m_monotonic;
    std::optional<ChatNotes> m_chatNotes;
    std::optional<LastChat> m_lastChat;
    // The shutter's file once looked up; inside, none: the theme has none.
    mutable std::optional<std::optional<QString>> m_shutter;
};

} // namespace tolvan
