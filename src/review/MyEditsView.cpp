/*
 * Shows the edits the user sent as a board of five columns by state, filtered by a project picker,
 * with a "Check now" button and a verdict error line. Each store change, project change and entry
 * into or exit from send-back mode rebuilds the whole board from SentStore::items(). The members
 * m_project, m_returning, m_comment, m_busy, m_refreshing and m_error carry state across rebuilds.
 * refresh() reapplies button text and enablement without rebuilding. Opening a card shows one
 * window-modal SentDetailView sheet at a time. Verdicts go through m_onVerdict, and its result, an
 * optional error, is applied only if the view still exists.
 */
#include "review/MyEditsView.h"
#include "review/GrowingText.h"

#include "core/L10n.h"
#include "island/GlassButton.h"
#include "review/ReviewLook.h"
#include "review/SentDetailView.h"
#include "ui/Symbols.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tolvan {

using namespace ReviewLook;

namespace {

// How many cards a column builds when it is made, and how many each scroll batch adds.
constexpr qsizetype cardsAtFirst = 8;

// A card: the control background in a rounded shape with a hairline inside
// it, orange on an edit waiting for the reviewer's check. A double click
// anywhere on it opens it.
class Card : public QWidget {
public:
    // The orange border marks a done card. A null onOpen leaves double clicks without effect.
    Card(bool done, std::function<void()> onOpen)
        : m_done(done),
          m_onOpen(std::move(onOpen))
    {
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel pen on pixel centres, so the hairline stays crisp
        // and inside the widget.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A done card gets orange at 70% opacity; any other card gets the text colour at 8%.
        QColor border = m_done ? orange() : textAt(this, 0.08);
        if (m_done)
            border.setAlphaF(0.7);
        painter.setPen(QPen(border, 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(shape, 9, 9);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onOpen)
            m_onOpen();
    }

private:
    bool m_done;
    std::function<void()> m_onOpen;
};

// A column's rounded backing.
class ColumnBack : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(textAt(this, 0.035));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// A comment of only whitespace trims to empty, so it counts as no comment.
QString blank(const QString& text)
{
    return text.trimmed();
}

} // namespace

// Each column is keyed by one state and may hold several. "sent" also shows received items, and
// "accepted" also shows returned ones. The table is built once.
const std::array<MyEditsView::Column, 5>& MyEditsView::columns()
{
    static const std::array<Column, 5> table{{
        {EditState::sent, {EditState::sent, EditState::received}},
        {EditState::accepted, {EditState::accepted, EditState::returned}},
        {EditState::working, {EditState::working}},
        {EditState::done, {EditState::done}},
        {EditState::confirmed, {EditState::confirmed}},
    }};
    return table;
}

// Returns the distinct project labels in sorted order.
QStringList MyEditsView::projects(const QList<SentStore::Sent>& items)
{
    QStringList labels;
    for (const SentStore::Sent& item : items)
        labels.append(item.label);
    // QString's operator< compares UTF-16 code units: plain, case-sensitive.
    std::sort(labels.begin(), labels.end());
    // std::unique only drops adjacent duplicates, which is why the sort comes first: {"b","a","b"}
    // sorts to {"a","b","b"} and leaves {"a","b"}.
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return labels;
}

// An empty project means all projects. Items come newest first by sentAt. The stable sort keeps
// store order among items with the same time.
QList<SentStore::Sent> MyEditsView::cards(const QList<SentStore::Sent>& items, const Column& column,
                                          const QString& project)
{
    QList<SentStore::Sent> kept;
    for (const SentStore::Sent& item : items) {
        if (!project.isEmpty() && item.label != project)
            continue;
        if (column.holds.contains(item.state))
            kept.append(item);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const SentStore::Sent& a, const SentStore::Sent& b) { return a.sentAt > b.sentAt; });
    return kept;
}

MyEditsView::MyEditsView(SentStore& sent, Verdict onVerdict, SessionLoader session, QWidget* parent)
    : QWidget(parent),
      m_sent(sent),
      m_onVerdict(std::move(onVerdict)),
      m_session(std::move(session))
{
    setObjectName(QStringLiteral("myEditsView"));
    m_fonts = {sized(12, QFont::Medium), sized(11), sized(10)};
    build();
    // Every change of the store rebuilds the board, picker included.
    connect(&m_sent, &SentStore::changed, this, &MyEditsView::rebuild);
}

// The sheet's parent is the window, not this view, so the view deletes it itself. The guard skips
// a sheet that is already gone.
MyEditsView::~MyEditsView()
{
    if (m_sheet)
        delete m_sheet.data();
}

SentDetailView* MyEditsView::detail() const
{
    return m_detail.data();
}

void MyEditsView::build()
{
    // A 900 × 560 board plus the 22-pixel margin on each side.
    setMinimumSize(900 + 44, 560 + 44);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(label(tr("My edits"), 20, QFont::DemiBold));
    header->addStretch(1);
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("project"));
    m_picker->setAccessibleName(tr("Project"));
    m_picker->setToolTip(tr("Project"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setMaximumWidth(320);
    // activated fires only on the user's choice. The item's data is the label, or an empty string
    // for "All".
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { setProject(m_picker->itemData(index).toString()); });
    auto* pickerLabel = label(tr("Project"), 12);
    pickerLabel->setBuddy(m_picker);
    header->addWidget(pickerLabel);
    header->addWidget(m_picker);
    m_check = new QPushButton;
    m_check->setObjectName(QStringLiteral("checkNow"));
    m_check->setAutoDefault(false);
    glassButton(m_check, false);
    connect(m_check, &QPushButton::clicked, this, &MyEditsView::checkNow);
    header->addWidget(m_check);
    stack->addLayout(header);

    m_board = new QWidget;
    m_board->setObjectName(QStringLiteral("board"));
    m_columns = new QHBoxLayout(m_board);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(12);
    stack->addWidget(m_board, 1);

    m_errorLabel = label(QString(), 12);
    m_errorLabel->setObjectName(QStringLiteral("verdictError"));
    m_errorLabel->setWordWrap(true);
    paint(m_errorLabel, red());
    m_errorLabel->hide();
    stack->addWidget(m_errorLabel);

    auto* about = label(tr("The person you send edits to moves the cards, with their agent. When an edit is done, "
                           "check it: accept it, or send it back with what is still not right."),
                        11);
    about->setObjectName(QStringLiteral("explanation"));
    about->setWordWrap(true);
    paint(about, secondary(this));
    stack->addWidget(about);

    // Fills the picker and the columns the first time; later fills come from rebuild() calls.
    rebuild();
}

void MyEditsView::fillProjects()
{
    // Repopulating would otherwise emit signals. The blocker keeps it from reaching setProject().
    const QSignalBlocker quiet(m_picker);
    m_picker->clear();
    // "All" carries the empty string, which cards() reads as no filter.
    m_picker->addItem(tr("All"), QString());
    for (const QString& label : projects(m_sent.items()))
        m_picker->addItem(label, label);
    // findData gives -1 when no remaining item has the chosen label.
    const int chosen = m_project.isEmpty() ? 0 : m_picker->findData(m_project);
    // A project whose items all went stays chosen: its columns are empty.
    if (chosen < 0) {
        m_picker->addItem(m_project, m_project);
        m_picker->setCurrentIndex(m_picker->count() - 1);
    } else {
        m_picker->setCurrentIndex(chosen);
    }
}

void MyEditsView::rebuild()
{
    ++m_builds;
    // The comment box is destroyed with the old board. Its focus and cursor are saved so the box
    // verdictControls makes anew can take them back.
    const bool boxHadFocus = m_box && m_box->hasFocus();
    const int cursor = m_box ? m_box->textCursor().position() : 0;
    // m_box stays null unless the new board makes a comment box.
    m_box.clear();
    fillProjects();
    // Paints are held off while the columns are swapped, so the old and new boards never show
    // together.
    setUpdatesEnabled(false);
    while (QLayoutItem* item = m_columns->takeAt(0)) {
        // A button of the old board may be the one being clicked.
        if (QWidget* widget = item->widget()) {
            // Hiding and unparenting take the widget off the board at once. Deletion waits until
            // control returns to the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QList<SentStore::Sent>& items = m_sent.items();
    for (const Column& one : columns()) {
        QWidget* made = column(one, items);
        m_columns->addWidget(made, 1);
        made->show();
    }
    setUpdatesEnabled(true);
    if (m_box && boxHadFocus) {
        m_box->setFocus();
        QTextCursor at = m_box->textCursor();
        // The cursor is clamped to the new box's text length. A saved position of 12 with a
        // 10-character text lands at 10.
        at.setPosition(std::min<int>(cursor, int(m_box->toPlainText().size())));
        m_box->setTextCursor(at);
    }
    // The new board's buttons start enabled; refresh() sets them from m_busy and the comment.
    refresh();
}

QWidget* MyEditsView::column(const Column& column, const QList<SentStore::Sent>& items)
{
    // The count shows every matching item, not only the cards built so far.
    const QList<SentStore::Sent> shown = cards(items, column, m_project);
    auto* back = new ColumnBack;
    back->setObjectName(QStringLiteral("column-") + toString(column.key));
    back->setMinimumWidth(160);
    auto* layout = new QVBoxLayout(back);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = label(reviewerColumn(column.key), 13, QFont::DemiBold);
    title->setObjectName(QStringLiteral("columnTitle"));
    header->addWidget(title);
    auto* count = label(QString::number(shown.size()), 12);
    count->setObjectName(QStringLiteral("columnCount"));
    paint(count, secondary(this));
    header->addWidget(count);
    header->addStretch(1);
    layout->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    // An empty column shows its placeholder text instead of cards.
    if (shown.isEmpty()) {
        auto* empty = label(reviewerEmpty(column.key), 11);
        empty->setObjectName(QStringLiteral("columnEmpty"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(60);
        paint(empty, tertiary(this));
        list->addWidget(empty);
    }
    // The cards a column shows at first; more are made as it scrolls near
    // its end, so a long history costs nothing until it is looked at.
    const qsizetype first = std::min<qsizetype>(shown.size(), cardsAtFirst);
    for (qsizetype i = 0; i < first; ++i)
        list->addWidget(card(shown[i]));
    // The stretch keeps the cards at the top. Later batches are inserted before it, at count() -
    // 1.
    list->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills what it holds; the backing shows through here.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (first < shown.size()) {
        // Shared, so both connections work on one list of cards not yet built.
        auto rest = std::make_shared<QList<SentStore::Sent>>(shown.mid(first));
        QScrollBar* bar = scroll->verticalScrollBar();
        const auto more = [this, rest, list, bar, scroll] {
            // Loads only within half a viewport of the bottom. With maximum 1000 and a 400-pixel
            // viewport, it loads once the value reaches 800.
            if (rest->isEmpty() || bar->value() + scroll->viewport()->height() / 2 < bar->maximum())
                return;
            const qsizetype batch = std::min<qsizetype>(rest->size(), cardsAtFirst);
            for (qsizetype i = 0; i < batch; ++i)
                list->insertWidget(list->count() - 1, card(rest->at(i)));
            rest->remove(0, batch);
        };
        connect(bar, &QScrollBar::valueChanged, content, more);
        // After a batch the range changes. If the content is still short, for example maximum 0,
        // the next batch follows without any scrolling.
        connect(bar, &QScrollBar::rangeChanged, content, more);
    }
    layout->addWidget(scroll, 1);
    return back;
}

QWidget* MyEditsView::card(const SentStore::Sent& item)
{
    // The id is copied so the open lambdas do not refer to the caller's item.
    const QString id = item.id;
    auto* card = new Card(item.state == EditState::done, [this, id] { open(id); });
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("itemId", id);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->setSpacing(6);

    // Every text of the card in one painted widget: a long history of
    // cards stays cheap to build.
    QList<ClampedText::Piece> pieces{
        {QStringLiteral("title"), item.title, m_fonts.title, palette().color(QPalette::WindowText), 3, {}},
        {QStringLiteral("maker"), item.maker + QStringLiteral(" · ") + item.label, m_fonts.small, secondary(this), 1, {}},
        {QStringLiteral("sent"),
         L10n::format(tr("%n screenshots · %@", nullptr, int(std::clamp<qint64>(item.images, 0, INT_MAX))),
                      {ReviewLook::dateTime(item.sentAt)}),
         m_fonts.tiny, tertiary(this), 2, {}},
    };
    if (item.state == EditState::returned) {
        // The glyph is made once, at the first returned card, and reused by every later rebuild.
        if (m_sentBackGlyph.isNull())
            m_sentBackGlyph = Symbols::glyph(Symbols::named("arrow.uturn.backward"), 12, orange(), devicePixelRatioF());
        pieces.append({QStringLiteral("sentBack"), tr("Sent back"), m_fonts.small, orange(), 1, m_sentBackGlyph});
    }
    if (item.note)
        pieces.append({QStringLiteral("note"), *item.note, m_fonts.small, secondary(this), 5, {}});
    auto* texts = new ClampedText(std::move(pieces), 6);
    texts->setObjectName(QStringLiteral("cardText"));
    // Read as a whole: the card's texts as sentences on one line.
    card->setAccessibleName(texts->accessibleName());
    layout->addWidget(texts);
    auto* openLink = link(tr("Open"), Symbols::named("arrow.up.left.and.arrow.down.right"), this);
    openLink->setObjectName(QStringLiteral("open"));
    connect(openLink, &QAbstractButton::clicked, this, [this, id] { open(id); });
    layout->addWidget(openLink);
    // Only done cards, the ones waiting for the user's check, get verdict controls.
    if (item.state == EditState::done)
        layout->addWidget(verdictControls(item));
    return card;
}

QWidget* MyEditsView::verdictControls(const SentStore::Sent& item)
{
    const QString id = item.id;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("verdict"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // Plain small buttons in the desktop's look; the main action filled.
    const auto small = [](QPushButton* button, bool prominent) {
        button->setFont(sized(11));
        button->setAutoDefault(false);
        if (prominent)
            glassButton(button, true);
    };
    // Only the card in send-back mode gets the comment field; every other done card keeps "Not
    // right…" and "Accept".
    if (m_returning == id) {
        auto* field = new GrowingText(2, 5, tr("What is still not right?"));
        field->setObjectName(QStringLiteral("comment"));
        field->setAccessibleName(tr("What is still not right?"));
        field->setFont(sized(12));
        // The field starts from m_comment, so text typed before a rebuild survives it.
        field->setPlainText(m_comment);
        // Each keystroke goes through setComment(), which re-enables or disables "Send back".
        connect(field, &QPlainTextEdit::textChanged, this, [this, field] { setComment(field->toPlainText()); });
        layout->addWidget(field);
        // Remembered so rebuild() can give focus back and so notRight() can focus it.
        m_box = field;
        auto* cancel = new QPushButton(tr("Cancel"));
        cancel->setObjectName(QStringLiteral("cancel"));
        small(cancel, false);
        connect(cancel, &QPushButton::clicked, this, &MyEditsView::cancelReturn);
        row->addWidget(cancel);
        row->addStretch(1);
        auto* send = new QPushButton(tr("Send back"));
        send->setObjectName(QStringLiteral("sendBack"));
        small(send, false);
        connect(send, &QPushButton::clicked, this, [this, id] { verdict(id, false); });
        row->addWidget(send);
    } else {
        auto* notRightButton = new QPushButton(tr("Not right…"));
        notRightButton->setObjectName(QStringLiteral("notRight"));
        small(notRightButton, false);
        connect(notRightButton, &QPushButton::clicked, this, [this, id] { notRight(id); });
        row->addWidget(notRightButton);
        row->addStretch(1);
        auto* accept = new QPushButton(tr("Accept"));
        accept->setObjectName(QStringLiteral("accept"));
        small(accept, true);
        connect(accept, &QPushButton::clicked, this, [this, id] { verdict(id, true); });
        row->addWidget(accept);
    }
    layout->addLayout(row);
    return box;
}

void MyEditsView::refresh()
{
    // The button reads "Checking…" and stays disabled while a fetch runs, so only one check runs
    // at a time.
    m_check->setText(m_refreshing ? tr("Checking…") : tr("Check now"));
    m_check->setEnabled(!m_refreshing);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // Buttons are found by object name across the whole board, cards built later by scrolling
    // included.
    for (QPushButton* accept : m_board->findChildren<QPushButton*>(QStringLiteral("accept")))
        accept->setEnabled(!m_busy);
    for (QPushButton* send : m_board->findChildren<QPushButton*>(QStringLiteral("sendBack")))
        send->setEnabled(!m_busy && !blank(m_comment).isEmpty());
}

void MyEditsView::setProject(const QString& project)
{
    // Choosing the same project again skips the rebuild.
    if (project == m_project)
        return;
    m_project = project;
    rebuild();
}

void MyEditsView::checkNow()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    refresh();
    QPointer<MyEditsView> self(this);
    // Runs only if the view still exists; the QPointer turns null once it is destroyed.
    const auto done = [self] {
        if (!self)
            return;
        self->m_refreshing = false;
        self->refresh();
    };
    // A set m_fetch takes the place of the store's fetchReplies(). Either way only the end of the
    // wait matters here.
    if (m_fetch)
        m_fetch().then(this, done);
    else
        m_sent.fetchReplies().then(this, [done](const QList<SentStore::Sent>&) { done(); });
}

void MyEditsView::open(const QString& id)
{
    // Only one sheet at a time: the previous one is closed and deleted before the new one is made.
    if (m_sheet) {
        m_sheet->close();
        delete m_sheet.data();
    }
    m_opened = id;
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("sentDetailSheet"));
    sheet->setWindowTitle(tr("Sent edit"));
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<MyEditsView> self(this);
    // The detail view's close request reaches this view only while it exists.
    auto* detail = new SentDetailView(m_sent, id, m_session, m_onVerdict, [self] {
        if (self)
            self->closeDetail();
    });
    layout->addWidget(detail);
    sheet->setFixedSize(SentDetailView::fixedSize);
    // Dismissing the sheet (Escape, the window's close) clears the opened item too.
    connect(sheet, &QDialog::finished, this, [self, sheet] {
        // Acts only for the sheet that is still current, so a sheet already replaced or closed
        // clears nothing.
        if (self && self->m_sheet == sheet) {
            self->m_opened.reset();
            self->m_sheet.clear();
            self->m_detail.clear();
            sheet->deleteLater();
        }
    });
    m_sheet = sheet;
    m_detail = detail;
    sheet->open();
}

void MyEditsView::closeDetail()
{
    m_opened.reset();
    // m_sheet is cleared before the hide. A later finished signal then finds the sheet no longer
    // current and does nothing.
    if (QDialog* sheet = m_sheet.data()) {
        m_sheet.clear();
        m_detail.clear();
        sheet->hide();
        sheet->deleteLater();
    }
}

// Puts one card into send-back mode with an empty comment. The rebuild swaps that card's buttons
// for the comment field, which then takes focus.
void MyEditsView::notRight(const QString& id)
{
    m_returning = id;
    m_comment.clear();
    rebuild();
    if (m_box)
        m_box->setFocus();
}

// Leaves send-back mode and drops the comment; the rebuild restores "Not right…" and "Accept".
void MyEditsView::cancelReturn()
{
    m_returning.reset();
    m_comment.clear();
    rebuild();
}

void MyEditsView::setComment(const QString& text)
{
    m_comment = text;
    // Text arriving from the box itself already matches. Text from elsewhere is written with the
    // box's signals blocked, so it does not come back here.
    if (m_box && m_box->toPlainText() != text) {
        const QSignalBlocker quiet(m_box.data());
        m_box->setPlainText(text);
    }
    refresh();
}

void MyEditsView::verdict(const QString& id, bool accept)
{
    // Does nothing while an earlier verdict is waiting, or when no verdict callback is set.
    if (m_busy || !m_onVerdict)
        return;
    const auto found = std::find_if(m_sent.items().cbegin(), m_sent.items().cend(),
                                    [&id](const SentStore::Sent& item) { return item.id == id; });
    // An id no longer in the store sends nothing.
    if (found == m_sent.items().cend())
        return;
    // The box's text belongs to the card it is open on: an accept of any
    // card sends no comment and leaves the box as it is.
    const bool fromBox = !accept && m_returning == id;
    // A send back counts only from the card whose box is open.
    if (!accept && !fromBox)
        return;
    const QString comment = fromBox ? m_comment : QString();
    // A blank comment sends nothing; for example, "   " trims to empty.
    if (fromBox && blank(comment).isEmpty())
        return;
    // m_busy makes refresh() disable every "Accept" and "Send back" until the result comes.
    m_busy = true;
    m_error.reset();
    refresh();
    QPointer<MyEditsView> self(this);
    // The item is passed straight from the store's list. The result is empty on success and holds
    // the error text otherwise.
    m_onVerdict(*found, accept, comment).then(this, [self, fromBox](const std::optional<QString>& result) {
        if (!self)
            return;
        self->m_busy = false;
        self->m_error = result;
        // A send back that succeeded ends send-back mode and rebuilds. A failure keeps the box and
        // its text, and refresh() shows the error.
        if (!result && fromBox) {
            self->m_returning.reset();
            self->m_comment.clear();
            self->rebuild();
            return;
        }
        self->refresh();
    });
}

} // namespace tolvan
