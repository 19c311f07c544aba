/*
 * Holds the reviewer's panel for checking and sending a draft: editable copies of the session's
 * screenshot notes and text-only notes, a general comment, the sender's name and the notes on
 * sealing and privacy. `build` lays the panel out once, `rebuildList` remakes the rows from
 * `m_items` and `m_textNotes` after every removal, and `refresh` recomputes the counts, the texts,
 * the send button and the footer from that state. `cancel` and `send` hand the edited notes back
 * through the callbacks. After `onSend`, the owner ends the sending with `endSending` or reports a
 * problem with `setError`.
 */
#include "review/SendView.h"

#include "review/GrowingText.h"
#include "review/ShotThumbnail.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "exchange/Identity.h"
#include "foundation/Encodings.h"
#include "island/GlassButton.h"
#include "ui/Symbols.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFontDatabase>
#include <QPointer>
#include <QSet>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <climits>

namespace tolvan {

namespace {

// Passed to every thumbnail as a counter and read by `thumbnailsDecoded`; it is shared by all send
// views in the process.
qint64 s_decoded = 0;

QColor secondary(const QWidget* widget)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    // Secondary text is the palette's window-text colour at 60 % opacity, so it follows light and
    // dark palettes.
    colour.setAlphaF(0.6);
    return colour;
}

QColor orange()
{
    return QColor(0xE0, 0x7A, 0x00);
}

QFont sized(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

void paint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* text(const QString& content, int pixels, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr)
{
    auto* label = new QLabel(content, parent);
    label->setFont(sized(pixels, weight));
    // Plain text format keeps any markup in names, titles or notes from being rendered.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A symbol before a text, both in the text's colour.
QWidget* symbolLabel(const QString& symbol, QLabel* label, const QColor& colour)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* glyph = new QLabel;
    // The glyph is 2 pixels larger than the label's font, so 13-pixel text gets a 15-pixel glyph.
    // It is drawn at the device pixel ratio and marked with it, so it stays sharp on high-density
    // screens.
    const int size = label->font().pixelSize() + 2;
    const double ratio = label->devicePixelRatioF();
    QImage image = Symbols::glyph(symbol, size, colour, ratio);
    image.setDevicePixelRatio(ratio);
    glyph->setPixmap(QPixmap::fromImage(image));
    glyph->setAlignment(Qt::AlignTop);
    layout->addWidget(glyph, 0, Qt::AlignTop);
    paint(label, colour);
    layout->addWidget(label, 1);
    return row;
}

QToolButton* removeButton(const QString& symbol, const QString& help, const QString& name, const QColor& colour,
                          double ratio)
{
    auto* button = new QToolButton;
    // Drawn in the text's colour, so it reads on a dark palette too.
    button->setIcon(QIcon(QPixmap::fromImage(Symbols::glyph(symbol, 16, colour, ratio))));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

SendView::SendView(const QString& draft, const Session& session, const std::optional<Invite>& recipient,
                   Callbacks callbacks, Preferences& prefs, std::function<bool()> mailboxAvailable, QWidget* parent)
    : QWidget(parent),
      m_draft(draft),
      m_recipient(recipient),
      m_callbacks(std::move(callbacks)),
      m_prefs(prefs),
      m_mailboxAvailable(std::move(mailboxAvailable))
{
    setObjectName(QStringLiteral("sendView"));
    // Each screenshot gets an editable copy of its note, empty when it has none; edits are
    // compared against the original only in `saveNotes`.
    for (const SessionEntry& entry : session.entries)
        m_items.append(Item{entry, entry.note.value_or(QString())});
    m_textNotes = session.notes.value_or(QList<TextNote>{});
    build();
}

SendView::~SendView() = default;

qint64 SendView::thumbnailsDecoded()
{
    return s_decoded;
}

QString SendView::context(const SessionEntry& entry)
{
    // Joins the app and the window title with " · ", leaving out whichever is missing; an entry
    // with neither gives an empty line.
    QStringList parts;
    if (entry.app)
        parts.append(*entry.app);
    if (entry.windowTitle)
        parts.append(*entry.windowTitle);
    return parts.join(QStringLiteral(" · "));
}

QString SendView::privacyLine(const QList<SessionEntry>& entries, bool windowTitles)
{
    // Adds up the hidden spots over all entries. For example, entries with 2 and 1 spots give "hid
    // 3 spots"; with none, the sentence is left out entirely.
    qint64 hidden = 0;
    for (const SessionEntry& entry : entries)
        hidden += entry.hidden ? entry.hidden->size() : 0;
    QStringList parts;
    if (hidden >= 1)
        parts.append(tr("Tolvan hid %n spots that looked like keys or passwords.", nullptr,
                        int(std::min<qint64>(hidden, INT_MAX))));
    parts.append(windowTitles ? tr("Window titles go with the screenshots; your home folder's name is replaced by ~.")
                              : tr("Window titles of apps other than browsers are left out."));
    parts.append(tr("Look at the images yourself: the check helps notice, it can miss something."));
    return parts.join(u' ');
}

bool SendView::canSend() const
{
    // A name that is only whitespace counts as missing, and nothing can be sent again while a send
    // is still running.
    if (m_sending || !m_recipient || trimmed(m_prefs.reviewerName()).isEmpty())
        return false;
    // An overview image alone is not enough to send: at least one real screenshot or one non-blank
    // text note is needed.
    const bool shots = std::any_of(m_items.cbegin(), m_items.cend(),
                                   [](const Item& item) { return !item.entry.isOverview(); });
    const bool notes = std::any_of(m_textNotes.cbegin(), m_textNotes.cend(),
                                   [](const TextNote& note) { return !trimmed(note.text).isEmpty(); });
    return shots || notes;
}

void SendView::build()
{
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(text(tr("Review and send"), 20, QFont::DemiBold));
    if (!m_recipient) {
        auto* none = text(tr("No recipient yet — ask for an invite link"), 13, QFont::Medium);
        none->setObjectName(QStringLiteral("noRecipient"));
        header->addWidget(symbolLabel(Symbols::named("exclamationmark.circle"), none, orange()));
    } else {
        // The recipient line shows the invite's name and label; the key line below shows the
        // fingerprint of its signing key.
        auto* to = text(L10n::format(tr("To %@ · %@"), {m_recipient->name, m_recipient->label}), 13, QFont::Medium);
        to->setObjectName(QStringLiteral("recipient"));
        header->addWidget(symbolLabel(Symbols::named("person.crop.circle"), to, palette().color(QPalette::WindowText)));
        // If the key does not decode from base64url, the line still shows "Key" followed by an
        // empty fingerprint.
        const std::optional<QByteArray> key = fromBase64url(m_recipient->signKey);
        auto* keyLine = text(L10n::format(tr("Key %@"), {key ? Identity::fingerprint(*key) : QString()}), 11);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        keyLine->setFont(mono);
        keyLine->setObjectName(QStringLiteral("recipientKey"));
        paint(keyLine, secondary(this));
        header->addWidget(keyLine);
    }
    // The count line is created empty here; `refresh` gives it its text, as it does the privacy
    // line and the seal note.
    m_count = text(QString(), 13);
    m_count->setObjectName(QStringLiteral("shotCount"));
    m_count->setWordWrap(true);
    paint(m_count, secondary(this));
    header->addWidget(m_count);
    column->addLayout(header);

    // The list.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sendList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The horizontal scroll bar stays off because the view has a fixed width and the rows are
    // meant to fit it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 8, 0);
    m_list->setSpacing(10);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll);

    // Comment.
    auto* commentBox = new QVBoxLayout;
    commentBox->setSpacing(6);
    commentBox->addWidget(text(tr("General comment"), 12, QFont::DemiBold));
    m_comment = new GrowingText(2, 4, tr("Optional — what the edits are about"));
    m_comment->setObjectName(QStringLiteral("comment"));
    m_comment->setFont(sized(13));
    commentBox->addWidget(m_comment);
    column->addLayout(commentBox);

    // Name.
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    nameRow->addWidget(text(tr("Your name"), 12, QFont::DemiBold));
    m_name = new QLineEdit(m_prefs.reviewerName());
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(tr("How the recipient will see you"));
    m_name->setMaximumWidth(nameMax);
    m_name->setFont(sized(13));
    // Only user edits are stored: the name is saved on every keystroke, and `refresh` re-evaluates
    // whether Send is enabled.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& name) {
        m_prefs.setReviewerName(name);
        refresh();
    });
    nameRow->addWidget(m_name, 1);
    nameRow->addStretch();
    column->addLayout(nameRow);

    // Privacy.
    m_privacy = text(QString(), 12);
    m_privacy->setObjectName(QStringLiteral("privacyLine"));
    m_privacy->setWordWrap(true);
    column->addWidget(symbolLabel(Symbols::named("lock.shield"), m_privacy, secondary(this)));

    // Bottom row.
    m_sealNote = text(QString(), 11);
    m_sealNote->setObjectName(QStringLiteral("sealNote"));
    m_sealNote->setWordWrap(true);
    paint(m_sealNote, secondary(this));
    // The seal note is the footer's lead, so it fills the space to the left of the spinner and the
    // buttons.
    m_footer = SendFooter::add(*column, *this, orange(), m_sealNote);
    m_footer.problem->setObjectName(QStringLiteral("sendError"));
    m_cancelButton = m_footer.cancel;
    m_sendButton = m_footer.send;
    connect(m_cancelButton, &QPushButton::clicked, this, &SendView::cancel);
    connect(m_sendButton, &QPushButton::clicked, this, &SendView::send);

    // Return sends from anywhere but the multi-line fields, where it starts
    // a new line (Ctrl+Return sends there too).
    auto* sendKey = new QAction(this);
    sendKey->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(sendKey, &QAction::triggered, this, [this] {
        // Checking the button's enabled state makes these keys follow the same rules as the button
        // itself.
        if (m_sendButton->isEnabled())
            send();
    });
    addAction(sendKey);
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (m_sendButton->isEnabled())
            send();
    });

    rebuildList();
}

void SendView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Return sends at once: the keyboard starts on the send button (a blank
    // name first needs typing).
    if (!m_shown) {
        // Focus is chosen only on the first show, so hiding and showing the view again does not
        // move the keyboard.
        m_shown = true;
        if (m_sendButton->isEnabled())
            m_sendButton->setFocus();
        else if (m_name->text().trimmed().isEmpty())
            m_name->setFocus();
    }
}

void SendView::rebuildList()
{
    // Every row, and the trailing stretch, is taken out of the layout; widgets are hidden at once
    // but deleted only later.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // A row may be the one whose button is being clicked: it goes later.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QSet<qint64> indexes;
    for (const Item& item : m_items)
        indexes.insert(item.entry.index);
    for (const TextNote& note : m_textNotes) {
        // Text notes with `afterImage` 0, or pointing at a screenshot that is no longer in the
        // list, go to the top. For example, a note placed after shot 3 moves to the top once shot
        // 3 is removed.
        if (note.afterImage == 0 || !indexes.contains(note.afterImage))
            m_list->addWidget(noteRow(note));
    }
    for (const Item& item : m_items) {
        m_list->addWidget(shotRow(item));
        for (const TextNote& note : m_textNotes) {
            // Every other note follows right after its own screenshot, in the order of
            // `m_textNotes`.
            if (note.afterImage != 0 && note.afterImage == item.entry.index)
                m_list->addWidget(noteRow(note));
        }
    }
    // Room the rows do not need stays under them: a row keeps its height.
    m_list->addStretch(1);
    // The area is as tall as its rows, between the two bounds.
    QWidget* content = m_list->parentWidget();
    content->adjustSize();
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("sendList"));
    const int rows = m_list->sizeHint().height();
    // It grows with the rows but never shrinks while the window is open: a
    // removed row must not pull the window's buttons away from the hand.
    const int before = scroll->minimumHeight() == scroll->maximumHeight() ? scroll->minimumHeight() : 0;
    // The rows' height is clamped to `listMin`…`listMax` but never drops below the floor. For
    // example, 300 stays 300 after a removal brings the rows down to 200.
    scroll->setFixedHeight(std::max(before, std::clamp(rows, listMin, listMax)));
    refresh();
}

QWidget* SendView::shotRow(const Item& item)
{
    const qint64 index = item.entry.index;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("shot-%1").arg(index));
    row->setAttribute(Qt::WA_StyledBackground);
    QColor back = palette().color(QPalette::WindowText);
    back.setAlphaF(0.035);
    // The style sheet is scoped to this row's object name, so the rounded 3.5 % tint does not
    // spread to the child widgets.
    row->setStyleSheet(QStringLiteral("#shot-%1 { background: rgba(%2,%3,%4,%5); border-radius: 10px; }")
                           .arg(index)
                           .arg(back.red())
                           .arg(back.green())
                           .arg(back.blue())
                           .arg(back.alphaF()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);
    // The thumbnail is loaded from the draft folder plus the entry's file name and adds to the
    // shared decode counter.
    layout->addWidget(new ShotThumbnail(m_draft + u'/' + item.entry.file, thumbnail, &s_decoded), 0, Qt::AlignTop);

    auto* body = new QVBoxLayout;
    body->setSpacing(4);
    if (item.entry.isOverview()) {
        auto* title = text(item.entry.page || item.entry.alongPage ? tr("The whole page, with its parts framed")
                                                                   : tr("The whole screen, with the areas framed"),
                           13, QFont::DemiBold);
        title->setWordWrap(true);
        body->addWidget(title);
        auto* about = text(tr("Shows the recipient where the areas are. It holds everything that was on your screen — "
                              "remove it if something private is there."),
                           11);
        about->setWordWrap(true);
        paint(about, secondary(this));
        body->addWidget(about);
    } else {
        auto* context = text(SendView::context(item.entry), 11);
        context->setObjectName(QStringLiteral("context"));
        paint(context, secondary(this));
        context->setMinimumWidth(0);
        // The ignored horizontal size policy keeps a long app or window title from widening the
        // row past the view's fixed width.
        context->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        body->addWidget(context);
        auto* note = new GrowingText(1, 5, tr("No note — what should change here?"));
        note->setObjectName(QStringLiteral("note"));
        note->setFont(sized(13));
        note->setPlainText(item.note);
        // The note's item is looked up by its screenshot index on every edit, so it is still found
        // after other rows have been removed. A note edit does not call `refresh`, because
        // `canSend` does not depend on screenshot notes.
        connect(note, &QPlainTextEdit::textChanged, this, [this, note, index] {
            for (Item& item : m_items) {
                if (item.entry.index == index)
                    item.note = note->toPlainText();
            }
        });
        body->addWidget(note);
    }
    body->addStretch();
    layout->addLayout(body, 1);

    auto* remove = removeButton(Symbols::named("trash"), tr("Remove this screenshot from the draft"),
                                QStringLiteral("removeShot"), secondary(this), devicePixelRatioF());
    connect(remove, &QToolButton::clicked, this, [this, index] { removeShot(index); });
    layout->addWidget(remove, 0, Qt::AlignTop);
    return row;
}

QWidget* SendView::noteRow(const TextNote& note)
{
    const qint64 number = note.number;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("note-%1").arg(number));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* glyph = new QLabel;
    const double ratio = devicePixelRatioF();
    QImage image = Symbols::glyph(Symbols::named("text.bubble"), 18, secondary(this), ratio);
    image.setDevicePixelRatio(ratio);
    glyph->setPixmap(QPixmap::fromImage(image));
    glyph->setFixedWidth(40);
    glyph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(glyph, 0, Qt::AlignTop);

    auto* body = new QVBoxLayout;
    body->setSpacing(4);
    auto* caption = text(tr("Note without a screenshot"), 11);
    paint(caption, secondary(this));
    body->addWidget(caption);
    auto* field = new GrowingText(1, 5, QString());
    field->setObjectName(QStringLiteral("textNote"));
    field->setFont(sized(13));
    field->setPlainText(note.text);
    // Unlike screenshot notes, a text note's edit calls `refresh`: whether it is blank decides
    // whether Send is enabled.
    connect(field, &QPlainTextEdit::textChanged, this, [this, field, number] {
        for (TextNote& note : m_textNotes) {
            if (note.number == number)
                note.text = field->toPlainText();
        }
        refresh();
    });
    body->addWidget(field);
    layout->addLayout(body, 1);

    auto* remove = removeButton(Symbols::named("xmark.circle"), tr("Remove"), QStringLiteral("removeNote"),
                                secondary(this), devicePixelRatioF());
    connect(remove, &QToolButton::clicked, this, [this, number] { removeNote(number); });
    layout->addWidget(remove, 0, Qt::AlignTop);
    return row;
}

void SendView::keepHeight()
{
    // The window follows the view's size: what a removed row (or a shorter
    // count line) frees stays in the view instead of pulling the window's
    // bottom, and its buttons, up from under the hand.
    if (isVisible())
        setMinimumHeight(std::max(minimumHeight(), height()));
}

void SendView::removeShot(qint64 index)
{
    // The height is kept before the list shrinks; afterwards it would already be too small.
    keepHeight();
    m_items.removeIf([index](const Item& item) { return item.entry.index == index; });
    rebuildList();
    // The owner is told about each removed screenshot right away. Removed text notes reach it only
    // through `onTextNotesChanged`, on cancel or send.
    if (m_callbacks.onRemove)
        m_callbacks.onRemove(index);
}

void SendView::removeNote(qint64 number)
{
    keepHeight();
    m_textNotes.removeIf([number](const TextNote& note) { return note.number == number; });
    rebuildList();
}

void SendView::refresh()
{
    const qint64 shots = std::count_if(m_items.cbegin(), m_items.cend(),
                                       [](const Item& item) { return !item.entry.isOverview(); });
    m_count->setText(tr("%n screenshots. Check what goes: the notes can be changed, a screenshot can be removed.",
                        nullptr, int(std::min<qint64>(shots, INT_MAX))));
    QList<SessionEntry> entries;
    for (const Item& item : m_items)
        entries.append(item.entry);
    m_privacy->setText(privacyLine(entries, m_prefs.reviewSendWindowTitles()));
    // Without an availability check, the mailbox counts as unavailable: the seal note then offers
    // a file, and the button reads "Save as a file…".
    const bool available = m_mailboxAvailable ? m_mailboxAvailable() : false;
    m_sealNote->setText(available ? tr("Sealed so that only the recipient can open it, and delivered by Tolvan. If "
                                       "delivery fails, Tolvan offers to save it as a file.")
                                  : tr("Sealed so that only the recipient can open it. Until delivery through Tolvan is "
                                       "ready, the edits are saved as a file — send it in Telegram or by mail."));
    m_sendButton->setText(available ? tr("Send") : tr("Save as a file…"));
    m_sendButton->setEnabled(canSend());
    m_footer.show(m_error, m_sending);
}

void SendView::saveNotes()
{
    QHash<qint64, QString> changed;
    for (const Item& item : m_items) {
        // Only notes that differ from the session's original are reported, with a missing original
        // counting as empty; if none changed, the callback is not called.
        if (item.note != item.entry.note.value_or(QString()))
            changed.insert(item.entry.index, item.note);
    }
    if (!changed.isEmpty() && m_callbacks.onNotesChanged)
        m_callbacks.onNotesChanged(changed);
}

void SendView::cancel()
{
    // Edited notes and text notes are handed back before `onCancel`, so the owner has them even if
    // cancelling closes the view.
    saveNotes();
    if (m_callbacks.onTextNotesChanged)
        m_callbacks.onTextNotesChanged(m_textNotes);
    if (m_callbacks.onCancel)
        m_callbacks.onCancel();
}

void SendView::send()
{
    // Checked again here because the keyboard paths call `send` directly, not only through the
    // button.
    if (!canSend())
        return;
    saveNotes();
    if (m_callbacks.onTextNotesChanged)
        m_callbacks.onTextNotesChanged(m_textNotes);
    QList<SessionEntry> entries;
    for (const Item& item : m_items) {
        SessionEntry entry = item.entry;
        // Each entry goes out with its edited note, set even when it is empty.
        entry.note = item.note;
        entries.append(entry);
    }
    const QString name = trimmed(m_prefs.reviewerName());
    const QString comment = m_comment->toPlainText();
    // The view may be gone once the owner has answered (a send that closed it).
    QPointer<SendView> self(this);
    // Sending lasts until the owner reports how the delivery ended (a second
    // Send before then would make a second package); the owner may report
    // before onSend returns.
    m_error.reset();
    // The spinner shows only when delivering through the mailbox; saving as a file shows no
    // progress.
    m_sending = m_mailboxAvailable && m_mailboxAvailable();
    const std::optional<QString> error = m_callbacks.onSend ? m_callbacks.onSend(entries, name, comment) : std::nullopt;
    if (!self)
        return;
    // An error from `onSend` ends the sending at once and shows in the footer. Without an error,
    // the view keeps sending until the owner calls `endSending`.
    if (error) {
        m_error = error;
        m_sending = false;
    }
    refresh();
}

void SendView::setError(const std::optional<QString>& error)
{
    // Lets the owner report a delivery problem after `onSend` has returned; an empty value hides
    // the problem line.
    m_error = error;
    refresh();
}

void SendView::endSending()
{
    // Called by the owner when delivery has ended; `refresh` re-enables Send if `canSend` allows
    // it again.
    m_sending = false;
    refresh();
}

} // namespace tolvan
