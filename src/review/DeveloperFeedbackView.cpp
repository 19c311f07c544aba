/*
 * Builds and runs the form for writing to the developer: a message editor with a dictation row and
 * a character counter, a grid of topic chips, a contact field, a line naming what else is sent,
 * and a send footer. Every change to the inputs or the voice state leads into refresh(), which
 * redraws the voice row, counter, footer and send button, and refits the fixed height only when
 * the shown problem texts change. send() moves the phase to sending and hands message, topics and
 * contact to DeveloperFeedback::send. On the result it either shows thanks and calls onDone, or
 * returns to editing with the failure shown. Sending, cancelling and any hide of the form all stop
 * the voice input.
 */
#include "review/DeveloperFeedbackView.h"

#include "core/L10n.h"
#include "core/Log.h"
#include "core/Toast.h"
#include "foundation/Graphemes.h"
#include "island/GlassButton.h"
#include "review/TopicChip.h"
#include "speech/DictationController.h"
#include "ui/Symbols.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// A default font with only its pixel size set, since the form sizes all of its text in pixels.
QFont sized(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

// The widget's text colour with its alpha replaced, so the secondary texts (0.6) and the editor
// background (0.04) follow the palette in light and dark themes alike.
QColor faded(const QWidget* widget, double alpha)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}

// Only the text role of the widget's own palette changes; every other role keeps what the widget
// inherited.
void paint(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Plain text format, so a label's content is never read as rich text; the object name, when given,
// lets the label be found by name.
QLabel* text(const QString& content, int pixels, const QString& name = {})
{
    auto* label = new QLabel(content);
    label->setFont(sized(pixels));
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QColor orange()
{
    return QColor(0xE0, 0x7A, 0x00);
}

QColor red()
{
    return QColor(0xE5, 0x48, 0x4D);
}

// Style sheets take alpha as a fraction from 0 to 1 here, so alphaF is written rather than the
// 0–255 alpha.
QString rgba(const QColor& colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

// The message editor: a key that would add to a message already holding
// its 5000 characters is refused before Qt inserts and lays the paragraph
// out again; pastes, dictation and everything else are cut afterwards.
class MessageEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // A key counts as adding text when it yields a printable character or a carriage return (a new
    // paragraph) and no Control, Alt or Meta is held, so shortcuts and navigation keys always
    // pass. With a selection the key replaces text rather than adding to it, so it is let through
    // and limitMessage cuts any excess afterwards.
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString typed = event->text();
        const bool adds = !typed.isEmpty() && (typed.front().isPrint() || typed.front() == u'\r')
                          && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (adds && !textCursor().hasSelection() && full()) {
            // Accepting the event keeps it from both the editor and the form, so a full message
            // gains nothing and nothing is laid out again.
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    // Full means at least maxMessage user-perceived characters; the grapheme count over the whole
    // text runs only after the cheap unit check fails to rule it out.
    bool full() const
    {
        // Fewer UTF-16 units than the limit cannot hold as many characters.
        if (document()->characterCount() - 1 < DeveloperFeedback::maxMessage)
            return false;
        // 5000 characters that each take two UTF-16 units make 10000 units yet count 5000 here, so
        // such a message is full.
        return Graphemes::count(document()->toPlainText()) >= DeveloperFeedback::maxMessage;
    }
};

} // namespace

// The voice object is parented to the form and goes with it; its signals are connected and the
// first refresh runs only after build(), because refresh reads the widgets that build creates.
DeveloperFeedbackView::DeveloperFeedbackView(Services services, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services))
{
    setObjectName(QStringLiteral("developerFeedback"));
    m_voice = new FeedbackVoice(m_services.voice, this);
    build();
    connect(m_voice, &FeedbackVoice::stateChanged, this, [this] { refresh(); });
    connect(m_voice, &FeedbackVoice::problemChanged, this, [this] { refresh(); });
    refresh();
}

DeveloperFeedbackView::~DeveloperFeedbackView() = default;

QString DeveloperFeedbackView::titleText()
{
    return tr("Feedback on Tolvan");
}

QString DeveloperFeedbackView::thanksText()
{
    return tr("Thank you! The developer got your feedback.");
}

void DeveloperFeedbackView::build()
{
    // The width is fixed because topicColumns and the height fitting in refresh both assume
    // exactly formWidth.
    setFixedWidth(formWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(rowSpacing);

    auto* intro = text(tr("Tell the developer what to improve or what broke. Only the developer reads it."), 13,
                       QStringLiteral("intro"));
    intro->setWordWrap(true);
    paint(intro, faded(this, 0.6));
    column->addWidget(intro);

    // The message and its voice row.
    auto* messageGroup = new QVBoxLayout;
    messageGroup->setSpacing(6);
    // The editor's own key check refuses typing past the limit; the textChanged handler below cuts
    // whatever else goes over it.
    m_message = new MessageEdit;
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setFont(sized(13));
    m_message->setMinimumHeight(editorMinHeight);
    // Tab moves to the next control rather than putting a tab into the message.
    m_message->setTabChangesFocus(true);
    m_message->setFrameShape(QFrame::NoFrame);
    m_message->document()->setDocumentMargin(6);
    // Qt draws the placeholder only while the document is empty: exactly
    // empty, not merely blank.
    m_message->setPlaceholderText(tr("What would make Tolvan better for you? What got in the way?"));
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit#message { background: %1; border-radius: 8px; }")
                                 .arg(rgba(faded(this, 0.04))));
    // m_cutting is set while limitMessage removes the excess, so the textChanged that the removal
    // raises neither cuts nor refreshes a second time; the refresh right after limitMessage then
    // sees the cut text.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (m_cutting)
            return;
        limitMessage();
        refresh();
    });
    messageGroup->addWidget(m_message);

    auto* voiceRow = new QHBoxLayout;
    voiceRow->setSpacing(8);
    m_voiceButton = new QPushButton;
    m_voiceButton->setObjectName(QStringLiteral("dictate"));
    // Not an auto-default button, so focusing it does not make Return click it.
    m_voiceButton->setAutoDefault(false);
    glassButton(m_voiceButton, false);
    connect(m_voiceButton, &QPushButton::clicked, this, [this] {
        QPointer<DeveloperFeedbackView> self(this);
        // The transcript can arrive after the form is gone; the QPointer makes that a no-op
        // instead of writing into a deleted editor.
        m_voice->toggle(m_services.dictation, [self](const QString& transcript) {
            if (self)
                self->appendDictated(transcript);
        });
    });
    voiceRow->addWidget(m_voiceButton);
    m_voiceStatus = text(QString(), 12, QStringLiteral("voiceStatus"));
    paint(m_voiceStatus, faded(this, 0.6));
    voiceRow->addWidget(m_voiceStatus);
    m_voiceProblem = text(QString(), 12, QStringLiteral("voiceProblem"));
    m_voiceProblem->setWordWrap(true);
    paint(m_voiceProblem, orange());
    // The problem label takes the spare width of the row and wraps inside it.
    voiceRow->addWidget(m_voiceProblem, 1);
    voiceRow->addStretch();
    m_counter = text(QString(), 11, QStringLiteral("counter"));
    // A fixed-width font keeps the counter the same width as its digits change.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(11);
    m_counter->setFont(digits);
    paint(m_counter, faded(this, 0.6));
    voiceRow->addWidget(m_counter);
    messageGroup->addLayout(voiceRow);
    column->addLayout(messageGroup);

    // The topics.
    auto* topicGroup = new QVBoxLayout;
    topicGroup->setSpacing(6);
    auto* caption = text(tr("What is it about? Optional, any number"), 12, QStringLiteral("topicCaption"));
    paint(caption, faded(this, 0.6));
    topicGroup->addWidget(caption);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(chipSpacing);
    grid->setVerticalSpacing(chipSpacing);
    // Chips fill the grid row by row: topic i goes to row i / columns and column i % columns, so
    // with 3 columns the 12 topics take 4 rows.
    const int columns = topicColumns();
    const QList<DeveloperFeedback::Topic>& all = DeveloperFeedback::allTopics();
    for (int i = 0; i < all.size(); ++i) {
        auto* chip = new TopicChip(all[i]);
        connect(chip, &TopicChip::toggled, this, [this] { refresh(); });
        m_chips.append(chip);
        grid->addWidget(chip, i / columns, i % columns);
    }
    // Equal stretch on every column shares the width evenly among the chips.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    topicGroup->addLayout(grid);
    column->addLayout(topicGroup);

    m_contact = new QLineEdit;
    m_contact->setObjectName(QStringLiteral("contact"));
    m_contact->setFont(sized(13));
    m_contact->setPlaceholderText(tr("How to reach you (optional): mail or Telegram"));
    // limitContact also runs on the textChanged raised by its own setText; that second call finds
    // nothing over the limit and returns.
    connect(m_contact, &QLineEdit::textChanged, this, [this] { limitContact(); });
    // Return in the contact field sends, the same as the button.
    connect(m_contact, &QLineEdit::returnPressed, this, [this] { send(); });
    column->addWidget(m_contact);

    // The version line is computed once, when the form is built.
    auto* also = text(L10n::format(tr("Also sent: %@."), {DeveloperFeedback::versionLine()}), 11,
                      QStringLiteral("alsoSent"));
    also->setWordWrap(true);
    paint(also, faded(this, 0.6));
    column->addWidget(also);

    // The footer's problem label and its two buttons are kept in members, so refresh and the
    // connections below can reach them.
    m_footer = SendFooter::add(*column, *this, red());
    m_footer.problem->setObjectName(QStringLiteral("problem"));
    m_problemLabel = m_footer.problem;
    m_cancelButton = m_footer.cancel;
    m_sendButton = m_footer.send;
    m_sendButton->setText(tr("Send"));
    connect(m_cancelButton, &QPushButton::clicked, this, &DeveloperFeedbackView::cancel);
    connect(m_sendButton, &QPushButton::clicked, this, &DeveloperFeedbackView::send);

    // In the message Return starts a new line; Ctrl+Return sends there too.
    auto* sendKey = new QAction(this);
    // Both the main Return and the keypad Enter count; the action lives on the form, so its
    // shortcut works while the form's window is active, not only in the message.
    sendKey->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(sendKey, &QAction::triggered, this, &DeveloperFeedbackView::send);
    addAction(sendKey);
}

int DeveloperFeedbackView::topicColumns() const
{
    const int width = formWidth - 2 * margin;
    // As many chips of chipMinWidth as fit with chipSpacing between them, and at least one. The
    // width gets one extra spacing because n chips have only n − 1 gaps: (516 + 6) / (160 + 6) = 3
    // columns.
    return std::max(1, (width + chipSpacing) / (chipMinWidth + chipSpacing));
}

QString DeveloperFeedbackView::message() const
{
    return m_message->toPlainText();
}

QString DeveloperFeedbackView::contact() const
{
    return m_contact->text();
}

QList<DeveloperFeedback::Topic> DeveloperFeedbackView::topics() const
{
    // Chips were created in allTopics order, so walking them yields the chosen topics in that
    // order.
    QList<DeveloperFeedback::Topic> chosen;
    for (const TopicChip* chip : m_chips)
        if (chip->isChecked())
            chosen.append(chip->topic());
    return chosen;
}

bool DeveloperFeedbackView::canSend() const
{
    // A message that is blank after trimming cannot be sent, and nothing can be sent while a send
    // runs or speech is still being transcribed; refresh applies the same rule to the send button.
    return m_phase == Phase::editing && m_voice->state() != FeedbackVoice::State::transcribing
           && !message().trimmed().isEmpty();
}

void DeveloperFeedbackView::limitMessage()
{
    QTextDocument* document = m_message->document();
    // Fewer UTF-16 units than the limit cannot hold more characters.
    if (document->characterCount() - 1 <= DeveloperFeedback::maxMessage)
        return;
    // Graphemes gives both the character count and the UTF-16 offset at which each character
    // starts.
    const QString whole = document->toPlainText();
    const Graphemes characters(whole);
    if (characters.size() <= DeveloperFeedback::maxMessage)
        return;
    // Cut with a cursor of its own: the user's cursor stays where it was
    // (at the new end when it was in the part cut off).
    QTextCursor cut(document);
    // Everything from the start of character maxMessage onward is removed: a message of 5003
    // characters loses its last 3.
    cut.setPosition(int(characters.offset(DeveloperFeedback::maxMessage)));
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // The flag covers only the removal, so the handler ignores just the textChanged that the cut
    // itself raises.
    m_cutting = true;
    cut.removeSelectedText();
    m_cutting = false;
}

void DeveloperFeedbackView::limitContact()
{
    // cut returns the text itself when it is within the limit, so equal lengths in UTF-16 units
    // mean nothing was cut.
    const QString typed = m_contact->text();
    const QString kept = DeveloperFeedback::cut(typed, DeveloperFeedback::maxContact);
    if (kept.size() == typed.size())
        return;
    const int cursor = m_contact->cursorPosition();
    m_contact->setText(kept);
    // The cursor stays where it was, clamped to the new end when it was in the part cut off.
    m_contact->setCursorPosition(std::min(cursor, int(kept.size())));
}

void DeveloperFeedbackView::appendDictated(const QString& transcript)
{
    const QString current = message();
    // A cursor of its own inserts at the end without moving the user's cursor or selection. The
    // insertion raises textChanged, so the limit and refresh run as they do for typing. "Broken"
    // and "menu" become "Broken menu"; "Broken " and "menu" get no extra space.
    QTextCursor end(m_message->document());
    end.movePosition(QTextCursor::End);
    end.insertText(current.isEmpty() || current.endsWith(u' ') ? transcript : u' ' + transcript);
}

void DeveloperFeedbackView::refresh()
{
    const FeedbackVoice::State state = m_voice->state();
    const bool listening = state == FeedbackVoice::State::listening;
    // Button text and icon change only when the voice state does, because the glyph is rendered
    // again at the screen's pixel ratio each time.
    if (!m_drawnVoice || *m_drawnVoice != state) {
        m_drawnVoice = state;
        m_voiceButton->setText(listening ? tr("Stop") : tr("Dictate"));
        const double ratio = devicePixelRatioF();
        QImage glyph = Symbols::glyph(listening ? Symbols::named("stop.fill") : Symbols::named("mic.fill"), 14,
                                      palette().color(QPalette::ButtonText), ratio);
        m_voiceButton->setIcon(QIcon(QPixmap::fromImage(glyph)));
        m_voiceButton->setIconSize(QSize(14, 14));
    }
    m_voiceButton->setEnabled(state != FeedbackVoice::State::transcribing);
    // The status reads "Listening…" or "Turning speech into text…" and is hidden only in the idle
    // state.
    m_voiceStatus->setText(listening                                          ? tr("Listening…")
                           : state == FeedbackVoice::State::transcribing ? tr("Turning speech into text…")
                                                                               : QString());
    m_voiceStatus->setVisible(state != FeedbackVoice::State::idle);
    m_voiceProblem->setText(m_voice->problem().value_or(QString()));
    m_voiceProblem->setVisible(m_voice->problem().has_value());

    const QString typed = message();
    // The counter counts user-perceived characters over the whole text on every refresh, e.g. "12
    // / 5000".
    m_counter->setText(QStringLiteral("%1 / %2").arg(Graphemes::count(typed)).arg(DeveloperFeedback::maxMessage));
    // The footer gets the last send's problem, if any, and whether a send is under way.
    m_footer.show(m_problem, m_phase == Phase::sending);
    // The same rule as canSend, reusing the state and text already read above.
    m_sendButton->setEnabled(m_phase == Phase::editing && state != FeedbackVoice::State::transcribing
                             && !typed.trimmed().isEmpty());
    // The height follows the rows shown (the problem lines come and go);
    // a keystroke changes none of them and lays nothing out again.
    const QString shape = m_problemLabel->text() + u'\n' + m_voiceProblem->text();
    // m_shaped makes the first refresh fit the height even when both problem texts are empty.
    if (!m_shaped || shape != m_shape) {
        m_shape = shape;
        m_shaped = true;
        if (QLayout* layout = this->layout()) {
            // A layout without height-for-width answers -1, so its size hint gives the height
            // instead.
            const int fitting = layout->heightForWidth(formWidth);
            setFixedHeight(fitting > 0 ? fitting : layout->sizeHint().height());
        }
    }
}

void DeveloperFeedbackView::send()
{
    // canSend guards every way in (button, Return, Ctrl+Return, the contact field), so a second
    // press while sending does nothing.
    if (!canSend())
        return;
    // The old problem is cleared and the voice stopped before the phase turns to sending; the
    // refresh then disables the send button and shows the footer as busy.
    m_problem.reset();
    m_voice->stop();
    m_phase = Phase::sending;
    refresh();
    // Without a senderName service the sender's name is empty.
    const QString sender = m_services.senderName ? m_services.senderName() : QString();
    QPointer<DeveloperFeedbackView> self(this);
    // The send outlives the form when it is closed meanwhile: the thanks
    // still show, and nothing of a newer form is touched.
    const std::function<void()> done = m_services.onDone;
    DeveloperFeedback::send(message(), topics(), contact(), sender)
        .then(QCoreApplication::instance(), [self, done](const DeveloperFeedback::Result& sent) {
            if (sent) {
                // The thanks show whatever became of the form; onDone runs only while this form
                // still exists and is visible, so a window already closed is not closed again.
                Toast::show(thanksText(), 2);
                if (self && self->isVisible() && done)
                    done();
                return;
            }
            // Each failure is logged, even when no form is left to show it.
            Log::write(Log::Level::error, Log::Category::output,
                       QStringLiteral("feedback to the developer not sent: ") + sent.error().message());
            if (!self)
                return;
            // The message stays as it was; the form goes back to editing and the refresh shows the
            // problem.
            self->m_problem = sent.error().message();
            self->m_phase = Phase::editing;
            self->refresh();
        });
}

void DeveloperFeedbackView::cancel()
{
    // The voice stops before onDone closes the window.
    m_voice->stop();
    if (m_services.onDone)
        m_services.onDone();
}

void DeveloperFeedbackView::hideEvent(QHideEvent* event)
{
    // Each hide, the window closing included, stops the voice input.
    m_voice->stop();
    QWidget::hideEvent(event);
}

void DeveloperFeedbackView::keyPressEvent(QKeyEvent* event)
{
    // Return anywhere but in the message (where it starts a new line) is the
    // default action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // send() checks canSend itself, so Return with a blank message does nothing; the key is
        // not passed on either way.
        send();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvan
