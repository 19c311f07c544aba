/*
 * Builds the detail sheet for one board card and builds it again whenever the board reports a
 * change, so the only thing kept between builds is the card's id. The constructor wires the
 * board's change signal to a deferred rebuild. rebuild deletes the whole content widget and lays
 * out the header, the reply blocks, the shot list and a footer from the board's current card. The
 * static helpers choose the move targets, the facts line, the readable shots and the state colour.
 * Closing and revealing the folder go back to the owner through the callbacks, while moves go
 * straight to the board.
 */
#include "review/CardDetailView.h"

#include "exchange/ZipReader.h"
#include "inbox/InboxFiles.h"
#include "review/ReviewLook.h"
#include "review/ShotList.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvan {

namespace {

using ReviewLook::Ink;

// The state's title on a capsule of its colour.
class StatePill : public QLabel {
public:
    StatePill(const QString& text, QColor colour)
        : QLabel(text),
          m_colour(colour)
    {
        setObjectName(QStringLiteral("statePill"));
        setTextFormat(Qt::PlainText);
        setFont(ReviewLook::sized(11, QFont::DemiBold));
        setContentsMargins(8, 3, 8, 3);
        ReviewLook::paint(this, colour);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    // Draws the capsule first and then lets QLabel draw the text over it. A corner radius of half
    // the height rounds both ends fully, and the fill is the state colour at 15% opacity.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_colour;
        fill.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_colour;
};

// A titled box of text on a light wash of its tint.
QWidget* block(const QString& objectName, const QString& title, const QString& text, const QColor& tint)
{
    auto* box = new ReviewLook::Box(10, 0.08);
    box->setObjectName(objectName);
    box->setColour(tint);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(ReviewLook::label(title, 12, QFont::DemiBold, Ink::secondary));
    auto* body = ReviewLook::label(text, 14);
    body->setWordWrap(true);
    // Mouse selection only: the reviewer's text can be copied but not edited.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    return box;
}

} // namespace

CardDetailView::CardDetailView(BoardStore& board, QString id, Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      m_board(board),
      m_id(std::move(id)),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("cardDetail"));
    setFixedSize(sheetSize);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Several change signals before the event loop runs collapse into one rebuild: the first sets
    // m_queued and schedules it, and later ones return early.
    connect(&m_board, &BoardStore::cardsChanged, this, [this] {
        if (m_queued)
            return;
        m_queued = true;
        // After the change: a "Move to" item may be what changed it.
        QTimer::singleShot(0, this, [this] {
            // Checked again because a direct rebuild() in the meantime clears m_queued, which
            // makes this queued pass unnecessary.
            if (m_queued)
                rebuild();
        });
    });
    // Built once here so the sheet has content before the board first changes.
    rebuild();
}

CardDetailView::~CardDetailView() = default;

QList<EditState> CardDetailView::moveTargets(EditState state)
{
    QList<EditState> targets;
    // The menu keeps this fixed order, and sent, received and returned are never offered. A card
    // in working gets accepted, done, declined and confirmed; a returned card gets all five.
    for (EditState target :
         {EditState::accepted, EditState::working, EditState::done, EditState::declined, EditState::confirmed})
        if (target != state)
            targets.append(target);
    return targets;
}

QString CardDetailView::facts(const BoardStore::Card& card)
{
    QStringList parts{card.from};
    if (card.project)
        parts.append(QFileInfo(QDir::cleanPath(*card.project)).fileName());
    else if (card.label)
        parts.append(*card.label);
    parts.append(ReviewLook::dateTime(card.receivedAt));
    return parts.join(QStringLiteral(" · "));
}

std::optional<QList<SessionEntry>> CardDetailView::shots(const BoardStore::Card& card)
{
    // An empty entry list reads the same as a missing folder. If entries exist but none pass
    // safeName, the result is an empty list rather than nullopt, so the sheet shows an empty shot
    // list instead of the missing-folder line.
    if (!card.folder)
        return std::nullopt;
    const QList<SessionEntry> entries = InboxFiles::entries(*card.folder);
    if (entries.isEmpty())
        return std::nullopt;
    QList<SessionEntry> safe;
    for (const SessionEntry& entry : entries)
        if (ZipReader::safeName(entry.file))
            safe.append(entry);
    return safe;
}

QColor CardDetailView::stateColour(EditState state, const QPalette& palette)
{
    // Sent and received follow the palette's text colour at 60% opacity, so they fit both light
    // and dark palettes; the other states use fixed colours.
    switch (state) {
    case EditState::sent:
    case EditState::received: {
        QColor colour = palette.color(QPalette::WindowText);
        colour.setAlphaF(0.6);
        return colour;
    }
    case EditState::accepted:
    case EditState::working:
        return QColor(0x0A, 0x84, 0xFF);
    case EditState::declined:
        return QColor(0x8E, 0x8E, 0x93);
    case EditState::done:
        return ReviewLook::orange();
    case EditState::returned:
        return QColor(0xE5, 0x3B, 0x30);
    case EditState::confirmed:
        return ReviewLook::green();
    }
    // Reached only for a value outside the enumerators.
    return palette.color(QPalette::WindowText);
}

void CardDetailView::rebuild()
{
    m_queued = false;
    // The old scroll position is read before the content is deleted, so a rebuild caused by a move
    // does not jump the sheet back to the top.
    int scrolled = 0;
    if (m_content) {
        if (auto* area = m_content->findChild<QScrollArea*>())
            scrolled = area->verticalScrollBar()->value();
        m_layout->removeWidget(m_content);
        // Deleting the content also destroys every widget of the last build, including the Move to
        // menu and the connections their lambdas held.
        delete m_content;
    }
    m_content = new QWidget;
    auto* outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const std::optional<BoardStore::Card> card = m_board.card(m_id);
    if (card) {
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(22, 22, 22, 22);
        layout->setSpacing(16);

        auto* header = new QVBoxLayout;
        header->setSpacing(6);
        auto* title = ReviewLook::label(card->title, 17, QFont::DemiBold);
        title->setObjectName(QStringLiteral("detailTitle"));
        title->setWordWrap(true);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        header->addWidget(title);
        auto* facts = ReviewLook::label(CardDetailView::facts(*card), 12, QFont::Normal, Ink::secondary);
        facts->setObjectName(QStringLiteral("detailFacts"));
        facts->setWordWrap(true);
        header->addWidget(facts);
        header->addWidget(new StatePill(tolvan::title(card->state), stateColour(card->state, palette())), 0,
                          Qt::AlignLeft);
        layout->addLayout(header);

        if (card->state == EditState::returned && card->returned)
            layout->addWidget(block(QStringLiteral("sentBack"), tr("Sent back"), *card->returned, QColor(0xE5, 0x3B, 0x30)));
        if (card->note)
            layout->addWidget(block(QStringLiteral("whatWasDone"), tr("What was done"), *card->note, ReviewLook::orange()));
        layout->addWidget(ReviewLook::label(tr("What was asked"), 12, QFont::DemiBold, Ink::secondary));
        if (const auto entries = shots(*card)) {
            layout->addWidget(new ShotList(*entries, *card->folder));
        } else {
            auto* gone = ReviewLook::label(tr("The edit's folder is not in the project any more."), 12, QFont::Normal,
                                          Ink::secondary);
            gone->setObjectName(QStringLiteral("folderGone"));
            layout->addWidget(gone);
        }
        layout->addStretch(1);
        area->setWidget(body);
        body->setAutoFillBackground(false);
        area->viewport()->setAutoFillBackground(false);
        outer->addWidget(area, 1);
        // Set twice because QScrollBar clamps to its current range, which can still be empty
        // before the new layout runs. The deferred call applies the position once the range is
        // known.
        area->verticalScrollBar()->setValue(scrolled);
        QTimer::singleShot(0, area, [area, scrolled] { area->verticalScrollBar()->setValue(scrolled); });

        // A hairline in the text colour, faint in both palettes.
        auto* line = new ReviewLook::Box(0, 0.12);
        line->setObjectName(QStringLiteral("divider"));
        line->setFixedHeight(1);
        outer->addWidget(line);
    } else {
        // There is no card under this id any more, so only the stretch and the footer remain.
        outer->addStretch(1);
    }

    // The footer. "Close" stays when the card is gone, so the sheet can
    // always be left, by the button or by Escape.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(8);
    auto* close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("close"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    footer->addWidget(close);
    footer->addStretch(1);
    // The folder path is copied into the lambda, so the button reveals the folder the card had
    // when this build ran.
    if (card && card->folder) {
        auto* show = new QPushButton(tr("Show the folder"));
        show->setObjectName(QStringLiteral("showFolder"));
        connect(show, &QPushButton::clicked, this, [this, folder = *card->folder] {
            if (m_callbacks.reveal)
                m_callbacks.reveal(folder);
        });
        footer->addWidget(show);
    }
    if (card) {
        auto* move = new QPushButton(tr("Move to"));
        move->setObjectName(QStringLiteral("moveTo"));
        auto* menu = new QMenu(move);
        for (EditState target : moveTargets(card->state)) {
            QAction* action = menu->addAction(tolvan::title(target));
            action->setData(toString(target));
            // The board emits its change inside move(). Because the constructor's handler defers
            // the rebuild, this menu and its action are not deleted while their signal is still
            // running.
            connect(action, &QAction::triggered, this, [this, target] { m_board.move(m_id, target); });
        }
        move->setMenu(menu);
        footer->addWidget(move);
    }
    outer->addLayout(footer);
    // Added whole: a scroll area shown before its widget is set would
    // leave that widget hidden.
    m_layout->addWidget(m_content);
    m_content->show();
}

} // namespace tolvan
