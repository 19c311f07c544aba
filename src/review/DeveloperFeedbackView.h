#pragma once

#include "review/DeveloperFeedback.h"
#include "review/FeedbackVoice.h"
#include "review/SendFooter.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tolvan {

class DictationController;
class TopicChip;

// The form in which a user writes to the developer: the message, typed or
// dictated, any topics, a way to reach the user and the line of what else
// goes. "Send" hands it to DeveloperFeedback::send; the form closes when
// the developer has it and stays, with the problem in words, when the send
// failed. Main thread.
class DeveloperFeedbackView : public QWidget {
    Q_OBJECT

public:
    enum class Phase { editing, sending };

    struct Services {
        // The program's dictation: the model's state and the transcription.
        DictationController& dictation;
        // The voice input's own microphone and its permission.
        FeedbackVoice::Services voice;
        // The name the developer sees.
        std::function<QString()> senderName;
        // Closes the form's window.
        std::function<void()> onDone;
    };

    static constexpr int formWidth = 560;
    static constexpr int margin = 22;
    static constexpr int rowSpacing = 14;
    static constexpr int chipMinWidth = 160;
    static constexpr int chipSpacing = 6;
    static constexpr int editorMinHeight = 150;

    explicit DeveloperFeedbackView(Services services, QWidget* parent = nullptr);
    ~DeveloperFeedbackView() override;

    QString message() const;
    QString contact() const;
    // The chosen topics, in declaration order.
    QList<DeveloperFeedback::Topic> topics() const;
    Phase phase() const { return m_phase; }
    std::optional<QString> problem() const { return m_problem; }
    FeedbackVoice& voice() { return *m_voice; }
    bool canSend() const;
    // Columns of the topic grid.
    int topicColumns() const;

    void send();
    void cancel();
    // Appends a dictated text, one space apart unless the message is empty
    // or already ends with a space.
    void appendDictated(const QString& text);

    // The texts of the form and its window.
    static QString thanksText();
    static QString titleText();

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void limitMessage();
    void limitContact();
    void refresh();
    void refreshVoice();

    Services m_services;
    FeedbackVoice* m_voice = nullptr;
    Phase m_phase = Phase::editing;
    std::optional<QString> m_problem;
    bool m_cutting = false; // the limit is removing what went over it
    std::optional<FeedbackVoice::State> m_drawnVoice; // the voice button shows this state
    QString m_shape; // the problem texts the height was fitted to
    bool m_shaped = false;

    QPlainTextEdit* m_message = nullptr;
    QLineEdit* m_contact = nullptr;
    QPushButton* m_voiceButton = nullptr;
    QLabel* m_voiceStatus = nullptr;
    QLabel* m_voiceProblem = nullptr;
    QLabel* m_counter = nullptr;
    QList<TopicChip*> m_chips;
    QLabel* m_problemLabel = nullptr;
    SendFooter m_footer;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_sendButton = nullptr;
};

} // namespace tolvan
