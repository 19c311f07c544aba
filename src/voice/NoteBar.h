#pragma once

#include "capture/ShotNoteBar.h"
#include "core/VoiceStatus.h"
#include "island/IslandScreens.h"
#include "island/MessageLayout.h"
#include "platform/WindowStates.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QWidget;

namespace tolvan {

class DictationController;
class GlassCard;
class IslandClickView;
class IslandPanel;
class NotchHUD;
class NoteBarField;

struct NoteBarTimes {
    std::chrono::milliseconds idle{10000};
    std::chrono::milliseconds tapDelay{300}; // a second tap within it starts voice only once
};

// The small editor in which a note is typed or spoken: after a shot, next
// to the captured area (the note goes to that shot), or without a
// screenshot (a text note of the session). A card in the island under the
// notch where the island can show, else a floating glass panel. Enter
// saves, Escape drops; dictated pieces are merged after the typed text;
// after 10 s without activity the bar saves what it holds, unless it has
// the keyboard, the microphone is open or a phrase is still being written
// down. The bar's window is left out of every capture. Main thread only.
class NoteBar final : public QObject, public ShotNoteBar {
    Q_OBJECT

public:
    using Times = NoteBarTimes;

    // `states`: the window-manager states of the floating panel (the
    // program hands the platform's).
    NoteBar(DictationController& dictation, std::shared_ptr<WindowStates> states,
            IslandScreens screens = IslandScreens::desktop(), NotchHUD* hud = nullptr, Times times = Times(),
            QObject* parent = nullptr);
    ~NoteBar() override;

    // ShotNoteBar
    void show(const QRectF& area, const std::optional<QString>& keyName,
              std::function<void(const QString&)> onCommit) override;
    void dismiss(bool commit, bool flush) override;
    bool isShown() const override;
    void tapped() override;

    // A note without a screenshot, on the screen under the pointer, with
    // voice started when it can be.
    void showStandalone(std::function<void(const QString&)> onCommit);

    // The window showing the bar (the floating panel or the island's), while shown.
    QWidget* panel() const { return m_panel; }
    bool isFinishing() const { return m_finishing; }
    bool isIsland() const { return m_island != nullptr; }
    QString text() const;
    QString statusText() const { return m_statusText; }
    VoiceStatus voice() const { return m_voice; }
    NoteBarField* field() const;
    // Puts a piece of dictated text into the bar, as the dictation does.
    void apply(const QString& text, int chunk);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin(const std::optional<QString>& keyName, std::function<void(const QString&)> onCommit);
    bool openIsland(const ScreenFacts& screen, bool keepMessage);
    void buildPanel(const ScreenFacts& screen);
    // Shows the floating panel above every window, left out of captures.
    void presentPanel();
    void makeField(QWidget* parent, bool island);
    void layoutNear(const QRectF& area);
    QRectF layoutIsland();
    void relayout();
    void updateStatus();
    // The status line's text, elided to the label's width.
    void showStatusText();
    void startOrResumeVoice();
    void focusField();
    void resetIdle();
    void idleEnded();
    void close(QWidget* window, bool messageFollows);
    void textEdited();
    void becameKey();
    void resignedKey();
    bool isKey() const;
    bool dictationIdle() const;
    std::optional<ScreenFacts> screenAt(QPointF point) const;
    void drawHeader(QPainter& painter, const QRectF& bounds) const;

    DictationController& m_dictation;
    std::shared_ptr<WindowStates> m_states;
    IslandScreens m_screens;
    NotchHUD* m_hud;
    Times m_times;

    QPointer<QWidget> m_panel;
    std::unique_ptr<IslandPanel> m_island;
    std::optional<NotchMessage> m_header;
    QPointer<IslandClickView> m_card, m_headerView, m_dots;
    QPointer<NoteBarField> m_field;
    QPointer<QLabel> m_status;
    QPointer<QWidget> m_body;
    QString m_statusText;
    std::function<void(const QString&)> m_onCommit;
    QTimer* m_idle;
    QTimer* m_pendingTap;
    VoiceStatus m_voice = VoiceStatus::Kind::off;
    std::optional<QString> m_keyName;
    QUuid m_id = QUuid::createUuid();
    QString m_base;
    std::map<int, QString> m_chunks;
    bool m_finishing = false;
    bool m_standalone = false;
    QRectF m_anchor;
    QRectF m_visible; // the visible frame the floating panel was placed in
};

} // namespace tolvan
