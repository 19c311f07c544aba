/*
 * Shows review cards as a board of state columns with a strip of declined cards that folds open
 * and shut, next to an inbox tab, project and person filters and a check button. Signals from
 * BoardStore and FeedbackInbox go through queueRebuild into a single deferred rebuild. A rebuild
 * reuses a card's widget from m_built while its data and width mode are unchanged, and lays out
 * again only the places whose widget lists changed. While the view is shown, pass() reads
 * statuses, syncs replies and then arms a single-shot timer, so passes repeat at the service
 * interval; m_running and m_generation stop the loop. A card's detail opens in one window-modal
 * sheet at a time.
 */
#include "review/BoardView.h"

#include "core/L10n.h"
#include "core/Log.h"
#include "review/CardDetailView.h"
#include "review/InboxView.h"
#include "review/ReviewLook.h"
#include "ui/Symbols.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace tolvan {

namespace {

using ReviewLook::Ink;

// cleanPath runs first because a trailing slash would leave fileName() empty: "/work/site/" gives
// "site".
QString lastComponent(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

// One card on the board: a single click on a new card shows the inbox, a
// double click on any other opens its detail, a right click its menu.
class BoardCard : public ReviewLook::Box {
public:
    // The card keeps its own copy of the card data, so its handlers act on the data it was drawn
    // from, and it keeps a reference to the view that creates and deletes it.
    BoardCard(BoardView& view, BoardStore::Card card)
        : ReviewLook::Box(9, 1),
          m_view(view),
          m_card(std::move(card))
    {
        setObjectName(QStringLiteral("boardCard"));
        setProperty("cardId", m_card.id);
        setFill(QPalette::Base);
        setOutline(0.08);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A single left click on a new card only switches to the inbox tab; the base handler still
        // runs afterwards.
        if (event->button() == Qt::LeftButton && m_card.state == EditState::received)
            m_view.setTab(BoardView::Tab::inbox);
        ReviewLook::Box::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // New cards have no detail to open here; they are dealt with in the inbox.
        if (event->button() == Qt::LeftButton && m_card.state != EditState::received)
            m_view.open(m_card.id);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = m_view.cardMenu(m_card, this);
        // popup() does not block, so the menu outlives this handler and deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    BoardView& m_view;
    BoardStore::Card m_card;
};

} // namespace

BoardView::BoardView(Services services, Tab first, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_tab(first)
{
    setObjectName(QStringLiteral("boardView"));
    setMinimumSize(minimum);
    // The timer fires once per pass, and pass() restarts it after each sync, which avoids a
    // fixed-rate tick.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { pass(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);
    buildHeader();
    m_stack = new QStackedWidget;
    auto* boardPage = new QWidget;
    m_boardPage = new QVBoxLayout(boardPage);
    m_boardPage->setContentsMargins(0, 0, 0, 0);
    m_boardPage->setSpacing(12);
    m_stack->addWidget(boardPage);
    // The inbox view is optional; without it the stack has only the board page, and refreshHeader
    // never switches pages.
    if (m_services.inboxView)
        m_stack->addWidget(m_services.inboxView);
    layout->addWidget(m_stack, 1);

    connect(&m_services.board, &BoardStore::cardsChanged, this, [this] { queueRebuild(); });
    connect(&m_services.inbox, &FeedbackInbox::itemsChanged, this, [this] {
        // "New: n" counts what the check brought; once an edit has left the
        // inbox (accepted, declined) the count no longer holds.
        const qsizetype waiting = m_services.inbox.items().size();
        // A drop below the count taken at the last check means an edit left the inbox, so the
        // "New" note is cleared.
        if (m_newCount && waiting < m_inboxAtCheck) {
            m_newCount = false;
            m_checkedNote.reset();
            refreshHeader();
        }
        m_inboxAtCheck = waiting;
        queueRebuild();
    });
    // Sets the starting point for that comparison before any signal arrives.
    m_inboxAtCheck = m_services.inbox.items().size();
    // The first rebuild runs at once; it also creates the board body that later rebuilds fill.
    rebuild();
}

BoardView::~BoardView()
{
    // Cleared first, so pass() and its sync continuation stop scheduling more passes.
    m_running = false;
    // The sheet's parent is the window, not this view, so it is deleted here rather than along
    // with the view's children.
    if (m_sheet)
        delete m_sheet;
}

QSize BoardView::sizeHint() const
{
    return ideal;
}

// Must run after the view's layout exists, since it appends the header row to layout(); it runs
// before the stack is added, so the header sits above it.
void BoardView::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(tr("Board"));
    m_tabs->addTab(inboxTitle(0));
    // Index 0 is the board and index 1 the inbox, here and in the tab handler below.
    m_tabs->setCurrentIndex(m_tab == Tab::inbox ? 1 : 0);
    // A change made by refreshHeader also arrives here, with m_tab already set, so setTab sees no
    // change and the inbox is not reset.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { setTab(index == 1 ? Tab::inbox : Tab::board); });
    header->addWidget(m_tabs);
    header->addStretch(1);

    m_filters = new QWidget;
    auto* filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(6);
    // Each filter gets a label acting as the combo box's buddy and a combo box no wider than 260
    // pixels.
    auto addFilter = [&](const QString& title, const QString& name, QComboBox*& box) {
        auto* label = new QLabel(title);
        label->setTextFormat(Qt::PlainText);
        filters->addWidget(label);
        box = new QComboBox;
        box->setObjectName(name);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setMaximumWidth(260);
        label->setBuddy(box);
        filters->addWidget(box);
        filters->addSpacing(6);
    };
    addFilter(tr("Project"), QStringLiteral("projectFilter"), m_projectBox);
    addFilter(tr("Person"), QStringLiteral("personFilter"), m_personBox);
    // activated fires only on a user's choice, not on fillFilter's own changes, so refilling never
    // triggers another rebuild. The "All" entry carries empty data, which clears the filter.
    connect(m_projectBox, &QComboBox::activated, this,
            [this](int index) { setProjectFilter(m_projectBox->itemData(index).toString()); });
    connect(m_personBox, &QComboBox::activated, this,
            [this](int index) { setPersonFilter(m_personBox->itemData(index).toString()); });
    header->addWidget(m_filters);

    m_note = ReviewLook::label(QString(), 12, QFont::Normal, Ink::secondary);
    m_note->setObjectName(QStringLiteral("checkedNote"));
    header->addWidget(m_note);
    m_check = new QPushButton(tr("Check now"));
    m_check->setObjectName(QStringLiteral("checkNow"));
    connect(m_check, &QPushButton::clicked, this, [this] { checkNow(); });
    header->addWidget(m_check);
    auto* invite = new QPushButton(tr("Invite a reviewer…"));
    invite->setObjectName(QStringLiteral("invite"));
    connect(invite, &QPushButton::clicked, this, [this] {
        if (m_services.onInvite)
            m_services.onInvite();
    });
    header->addWidget(invite);
    static_cast<QVBoxLayout*>(layout())->addLayout(header);
}

void BoardView::setTab(Tab tab)
{
    // Computed before m_tab is overwritten so that the inbox reset below happens only on an actual
    // switch.
    const bool changed = tab != m_tab;
    m_tab = tab;
    // The inbox starts afresh each time its tab is chosen again.
    if (changed && tab == Tab::inbox && m_services.inboxView)
        m_services.inboxView->reset();
    refreshHeader();
}

void BoardView::setProjectFilter(const QString& project)
{
    // Filter changes rebuild at once, not deferred: they come from the header's combo boxes, which
    // a rebuild refills but does not delete.
    m_project = project;
    rebuild();
}

void BoardView::setPersonFilter(const QString& person)
{
    m_person = person;
    rebuild();
}

void BoardView::setDeclinedShown(bool shown)
{
    m_showDeclined = shown;
    rebuild();
}

QString BoardView::inboxTitle(qsizetype items)
{
    // No count is shown at zero; otherwise the number of waiting items is put in the title.
    return items == 0 ? tr("Inbox") : L10n::format(tr("Inbox: %lld"), {qint64(items)});
}

void BoardView::fillFilter(QComboBox* box, const QStringList& values, const QString& selection)
{
    box->clear();
    // The "All" entry has empty data, and an empty selection finds it at index 0.
    box->addItem(tr("All"), QString());
    for (const QString& value : values)
        box->addItem(value, value);
    // A selection whose cards are gone is not found, so index is -1 and the combo shows the
    // placeholder, which is that selection.
    const int index = box->findData(selection);
    // A chosen value whose cards are gone keeps filtering, and shows.
    box->setPlaceholderText(selection);
    box->setCurrentIndex(index);
}

void BoardView::refreshHeader()
{
    m_filling = true;
    m_tabs->setCurrentIndex(m_tab == Tab::inbox ? 1 : 0);
    m_tabs->setTabText(1, inboxTitle(m_services.inbox.items().size()));
    m_filling = false;
    // The filters apply only to the board, so they are hidden on the inbox tab.
    m_filters->setVisible(m_tab == Tab::board);
    m_note->setText(m_checkedNote.value_or(QString()));
    m_note->setVisible(m_checkedNote.has_value());
    m_check->setText(m_checking ? tr("Checking…") : tr("Check now"));
    // Disabled while a check runs; checkNow also refuses to start a second one.
    m_check->setEnabled(!m_checking);
    if (m_stack->count() > 1)
        m_stack->setCurrentIndex(m_tab == Tab::inbox ? 1 : 0);
}

void BoardView::queueRebuild()
{
    // Several signals in one turn of the event loop lead to a single rebuild.
    if (m_queued)
        return;
    m_queued = true;
    // After the change: a menu or button of a card may be what changed it.
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild in the meantime clears m_queued, so the pending call then does nothing.
        if (m_queued)
            rebuild();
    });
}

void BoardView::rebuild()
{
    m_queued = false;
    const QList<BoardStore::Card>& cards = m_services.board.cards();
    fillFilter(m_projectBox, projects(cards), m_project);
    fillFilter(m_personBox, people(cards), m_person);
    // The body is made once, on the first rebuild; boardBody fills m_places, which place() indexes
    // below.
    if (!m_body) {
        m_body = boardBody();
        m_boardPage->addWidget(m_body);
    }
    const QList<BoardStore::Card> shown = BoardView::shown(cards, m_project, m_person);

    // Each place gets its cards in order; a place whose cards are the same
    // widgets in the same order is left as it is. The widgets of unchanged
    // cards move, the others are made; those no place takes go.
    QSet<QWidget*> used;
    // at.fixed counts the leading layout items that are kept, such as a column's empty line; cards
    // and the closing stretch follow them.
    auto place = [&](Place& at, const QList<BoardStore::Card>& held, bool fixedWidth) {
        QList<QWidget*> widgets;
        for (const BoardStore::Card& card : held) {
            QWidget* widget = cardView(card, fixedWidth);
            widgets.append(widget);
            used.insert(widget);
        }
        // The same widgets, still laid out here in the same order: nothing
        // to do. Pointers alone would not tell: a card widget deleted and
        // made again may come back at its old address, unplaced.
        bool same = widgets.size() == at.widgets.size();
        for (qsizetype i = 0; same && i < widgets.size(); ++i)
            same = at.widgets[i] == widgets[i] && at.layout->indexOf(widgets[i]) == at.fixed + int(i);
        if (!same) {
            // Takes out every item after the fixed ones, the old stretch included, and deletes
            // only the layout items, not the widgets.
            while (at.layout->count() > at.fixed) {
                QLayoutItem* item = at.layout->takeAt(at.fixed);
                // Out of this place: hidden until another takes it.
                if (QWidget* widget = item->widget(); widget && !widgets.contains(widget))
                    widget->hide();
                delete item;
            }
            for (QWidget* widget : widgets)
                at.layout->addWidget(widget, 0, fixedWidth ? Qt::AlignTop : Qt::Alignment());
            // The stretch keeps cards packed at the top of a column or the left of the strip.
            at.layout->addStretch(1);
            for (QWidget* widget : widgets)
                widget->show();
            at.widgets = QList<QPointer<QWidget>>(widgets.cbegin(), widgets.cend());
        }
        // Only the columns have an empty line and a count; the declined strip's Place holds null
        // for both.
        if (at.empty)
            at.empty->setVisible(widgets.isEmpty());
        if (at.count)
            at.count->setText(QString::number(widgets.size()));
    };
    // The first places match columns() in order; the last one is the declined strip.
    for (qsizetype i = 0; i < columns().size(); ++i)
        place(m_places[i], column(shown, columns()[i].states), false);

    QList<BoardStore::Card> declined;
    for (const BoardStore::Card& card : shown)
        if (card.state == EditState::declined)
            declined.append(card);
    m_fold->setVisible(!declined.isEmpty());
    m_fold->setText(L10n::format(tr("Declined: %lld"), {qint64(declined.size())}));
    m_fold->setArrowType(m_showDeclined ? Qt::DownArrow : Qt::RightArrow);
    m_declinedArea->setVisible(!declined.isEmpty() && m_showDeclined);
    // While folded, the strip gets an empty list, so its cards' widgets are left out of used and
    // deleted below.
    place(m_places.last(), m_showDeclined ? declined : QList<BoardStore::Card>{}, true);
    // isVisibleTo(this) is used because the view itself may be hidden. The strip scrolls only
    // sideways, so its height is set to fit the cards plus 4 pixels.
    if (m_declinedArea->isVisibleTo(this))
        m_declinedArea->setMinimumHeight(m_declinedArea->widget()->sizeHint().height() + 4);

    // Drops m_built entries whose widget no place took or whose widget has already been deleted;
    // deleting a null pointer does nothing.
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (it->widget && used.contains(it->widget)) {
            ++it;
            continue;
        }
        delete it->widget.data();
        it = m_built.erase(it);
    }
    refreshHeader();
}

QWidget* BoardView::boardBody()
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Each column gets a tinted box holding a title, a count and a scroll area, and is recorded as
    // a Place in the order of columns().
    for (const Column& column : columns()) {
        auto* box = new ReviewLook::Box(12, 0.035);
        box->setObjectName(QStringLiteral("column-") + toString(column.key));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 10, 10, 10);
        inner->setSpacing(8);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        auto* title = ReviewLook::label(tolvan::title(column.key), 13, QFont::DemiBold);
        title->setObjectName(QStringLiteral("columnTitle"));
        head->addWidget(title);
        auto* count = ReviewLook::label(QStringLiteral("0"), 12, QFont::Normal, Ink::secondary);
        count->setObjectName(QStringLiteral("columnCount"));
        head->addWidget(count);
        head->addStretch(1);
        inner->addLayout(head);

        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->viewport()->setAutoFillBackground(false);
        auto* list = new QWidget;
        list->setAutoFillBackground(false);
        auto* stack = new QVBoxLayout(list);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        auto* empty = ReviewLook::label(emptyLine(column.key), 11, QFont::Normal, Ink::tertiary);
        empty->setObjectName(QStringLiteral("emptyLine"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMinimumHeight(60);
        stack->addWidget(empty);
        stack->addStretch(1);
        area->setWidget(list);
        // The scroll area fills its widget; the column's tint shows through.
        list->setAutoFillBackground(false);
        inner->addWidget(area, 1);
        row->addWidget(box, 1);
        // fixed is 1 because the empty line stays ahead of the cards in every column.
        m_places.append(Place{stack, 1, empty, count, {}});
    }
    layout->addLayout(row, 1);

    m_fold = new QToolButton;
    m_fold->setObjectName(QStringLiteral("declinedGroup"));
    m_fold->setFont(ReviewLook::sized(12));
    m_fold->setAutoRaise(true);
    m_fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Only the flag flips here; the rebuild, queued like any other, brings the strip and arrow up
    // to date.
    connect(m_fold, &QToolButton::clicked, this, [this] {
        m_showDeclined = !m_showDeclined;
        queueRebuild();
    });
    layout->addWidget(m_fold, 0, Qt::AlignLeft);
    m_declinedArea = new QScrollArea;
    m_declinedArea->setObjectName(QStringLiteral("declinedCards"));
    m_declinedArea->setWidgetResizable(true);
    m_declinedArea->setFrameShape(QFrame::NoFrame);
    m_declinedArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_declinedArea->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    auto* cardsRow = new QHBoxLayout(strip);
    cardsRow->setContentsMargins(0, 0, 0, 0);
    cardsRow->setSpacing(8);
    cardsRow->addStretch(1);
    m_declinedArea->setWidget(strip);
    strip->setAutoFillBackground(false);
    layout->addWidget(m_declinedArea);
    // fixed is 0: the strip starts with just a stretch, which the first placement replaces.
    m_places.append(Place{cardsRow, 0, nullptr, nullptr, {}});

    auto* explain = ReviewLook::label(tr("The agent moves cards itself: /fixes marks an edit in work, then done with a "
                                        "line on what changed. The person who sent it has the last word: they "
                                        "accept it or send it back."),
                                     11, QFont::Normal, Ink::secondary);
    explain->setObjectName(QStringLiteral("boardExplain"));
    explain->setWordWrap(true);
    layout->addWidget(explain);
    return body;
}

QWidget* BoardView::cardView(const BoardStore::Card& card, bool fixedWidth)
{
    const auto built = m_built.constFind(card.id);
    // A widget is reused only if it is still alive, has the same width mode and was built from
    // equal card data.
    if (built != m_built.cend() && built->widget && built->fixedWidth == fixedWidth && built->card == card)
        return built->widget;
    // The card changed: its old widget goes (rebuilds run deferred, never
    // inside that widget's own handlers).
    if (built != m_built.cend() && built->widget)
        delete built->widget.data();
    auto* box = new BoardCard(*this, card);
    // insert replaces any older entry for the same id.
    m_built.insert(card.id, Built{card, fixedWidth, box});
    // Cards in the declined strip have a fixed width; column cards stretch to the column.
    if (fixedWidth)
        box->setFixedWidth(declinedWidth);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->setSpacing(5);
    // spoken gathers the visible texts in order for the card's accessible name.
    QStringList spoken{card.title};
    auto* title = new ReviewLook::ClampedLabel(card.title, 3);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setFont(ReviewLook::sized(12, QFont::Medium));
    layout->addWidget(title);

    // The project's last folder name is used, else the label, else nothing; the separator appears
    // only when one of them exists, so sender F with project "/work/site/" reads "F · site".
    QString where = card.project ? lastComponent(*card.project) : card.label.value_or(QString());
    const QString who = card.from + (card.project || card.label ? QStringLiteral(" · ") + where : QString());
    spoken.append(who);
    auto* from = new ReviewLook::ClampedLabel(who, 1);
    from->setObjectName(QStringLiteral("cardFrom"));
    from->setFont(ReviewLook::sized(11));
    ReviewLook::paint(from, [&] {
        QColor c = palette().color(QPalette::WindowText);
        c.setAlphaF(0.6);
        return c;
    }());
    layout->addWidget(from);

    auto* count = ReviewLook::label(
        L10n::format(tr("%n screenshots · %@", nullptr, int(std::clamp<qint64>(card.images, 0, INT_MAX))),
                     {ReviewLook::dateTime(card.receivedAt)}),
        10,
        QFont::Normal, Ink::tertiary);
    count->setObjectName(QStringLiteral("cardCount"));
    spoken.append(count->text());
    count->setWordWrap(true);
    layout->addWidget(count);

    // A card sent back shows the sender's reason when one came, else a plain line.
    if (card.state == EditState::returned) {
        const QString text
            = card.returned ? L10n::format(tr("Sent back: %@"), {*card.returned}) : tr("Sent back");
        spoken.append(text);
        auto* back = new ReviewLook::ClampedLabel(text, 4);
        back->setObjectName(QStringLiteral("cardReturned"));
        back->setFont(ReviewLook::sized(11));
        layout->addWidget(ReviewLook::withSymbol(Symbols::named("arrow.uturn.backward"), back, ReviewLook::orange()));
    }
    // The agent's note is shown only on done, declined and confirmed cards.
    if (card.note
        && (card.state == EditState::done || card.state == EditState::declined || card.state == EditState::confirmed)) {
        spoken.append(*card.note);
        auto* note = new ReviewLook::ClampedLabel(*card.note, 4);
        note->setObjectName(QStringLiteral("cardNote"));
        note->setFont(ReviewLook::sized(11));
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.6);
        ReviewLook::paint(note, secondary);
        layout->addWidget(note);
    }
    // Read as a whole: the card's texts as sentences on one line.
    box->setAccessibleName(ReviewLook::spoken(spoken));
    // New cards get no Open button, matching BoardCard, which opens only cards that are not new.
    if (card.state != EditState::received) {
        auto* open = new QToolButton;
        open->setObjectName(QStringLiteral("cardOpen"));
        open->setText(tr("Open"));
        open->setFont(ReviewLook::sized(11));
        open->setAutoRaise(true);
        open->setCursor(Qt::PointingHandCursor);
        open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // In the accent colour, which both palettes make readable.
        const QColor accent = palette().color(QPalette::Highlight);
        open->setIcon(QIcon(QPixmap::fromImage(
            Symbols::glyph(Symbols::named("arrow.up.left.and.arrow.down.right"), 11, accent, devicePixelRatioF()))));
        QPalette link = open->palette();
        link.setColor(QPalette::ButtonText, accent);
        open->setPalette(link);
        connect(open, &QToolButton::clicked, this, [this, id = card.id] { this->open(id); });
        layout->addWidget(open, 0, Qt::AlignLeft);
        // A card without replyKey carries a warning that its sender will not see the state.
        if (!card.replyKey) {
            auto* older = ReviewLook::label(tr("Their Tolvan is older: they will not see this state."), 10,
                                           QFont::Normal, Ink::tertiary);
            older->setObjectName(QStringLiteral("cardOlder"));
            older->setWordWrap(true);
            layout->addWidget(older);
        }
    }
    // The mailbox took the revoked invite's token back: no state reaches
    // the sender any more, and the card says so rather than trying.
    if (m_services.board.revoked(card)) {
        auto* revoked = ReviewLook::label(tr("The invite was revoked: they will not see this state."), 10,
                                          QFont::Normal, Ink::tertiary);
        revoked->setObjectName(QStringLiteral("cardRevoked"));
        revoked->setWordWrap(true);
        layout->addWidget(revoked);
    }
    return box;
}

// Built again on each right click; BoardCard gives the menu to popup and it deletes itself on
// close.
QMenu* BoardView::cardMenu(const BoardStore::Card& card, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("cardMenu"));
    // The id is copied so the action lambdas do not keep a reference to the card.
    const QString id = card.id;
    if (card.state == EditState::received)
        connect(menu->addAction(tr("Open in the inbox")), &QAction::triggered, this, [this] { setTab(Tab::inbox); });
    if (card.state != EditState::received) {
        QMenu* move = menu->addMenu(tr("Move to"));
        // The targets offered match those of the detail view, as moveTargets gives them for the
        // card's state.
        for (EditState target : CardDetailView::moveTargets(card.state)) {
            QAction* action = move->addAction(tolvan::title(target));
            action->setData(toString(target));
            connect(action, &QAction::triggered, this, [this, id, target] {
                // The injected move service is used when set; otherwise the store moves the card
                // directly.
                if (m_services.move)
                    m_services.move(id, target);
                else
                    m_services.board.move(id, target);
            });
        }
        if (card.folder)
            connect(menu->addAction(tr("Show the folder")), &QAction::triggered, this, [this, folder = *card.folder] {
                if (m_services.reveal)
                    m_services.reveal(folder);
            });
    }
    // Offered only for cards that removable() allows, checked against the current inbox items.
    if (removable(card, m_services.inbox.items()))
        connect(menu->addAction(tr("Remove from the board")), &QAction::triggered, this,
                [this, id] { m_services.board.remove(id); });
    return menu;
}

void BoardView::open(const QString& id)
{
    // Only one sheet exists at a time, so any open one is closed first.
    closeSheet();
    m_opened = id;
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("cardSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    CardDetailView::Callbacks callbacks;
    callbacks.onClose = [this] { closeSheet(); };
    callbacks.reveal = m_services.reveal;
    layout->addWidget(new CardDetailView(m_services.board, id, std::move(callbacks)));
    // Closed in any way (Escape too), nothing stays open.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet)
            m_opened.reset();
    });
    m_sheet = sheet;
    sheet->open();
}

void BoardView::closeSheet()
{
    m_opened.reset();
    if (QDialog* sheet = m_sheet) {
        // Cleared before close(), so the finished handler of this sheet sees that it is no longer
        // current.
        m_sheet = nullptr;
        sheet->close();
    }
}

// fetch gives the number of items taken, or a negative number when the check could not run;
// statuses are read and replies synced before the header changes.
void BoardView::checkNow()
{
    if (m_checking || !m_services.fetch)
        return;
    m_checking = true;
    refreshHeader();
    // The QPointer lets each continuation return quietly if the view was deleted while waiting.
    const QPointer<BoardView> self(this);
    m_services.fetch().then(this, [self](qint64 taken) {
        if (!self)
            return;
        self->m_services.board.readStatuses();
        self->m_services.board.syncReplies().then(self.data(), [self, taken] {
            if (!self)
                return;
            self->m_checking = false;
            // A check that could not run (the keys out of reach, said in an
            // alert) leaves the note of the last one that did.
            if (taken < 0) {
                self->refreshHeader();
                return;
            }
            // 0 gives "Nothing new"; 3 gives the "New" note with the count, marks it as a new
            // count, takes the current inbox size as the starting point and switches to the inbox
            // tab.
            self->m_checkedNote = taken < 1 ? tr("Nothing new") : L10n::format(tr("New: %lld"), {taken});
            self->m_newCount = taken > 0;
            self->m_inboxAtCheck = self->m_services.inbox.items().size();
            if (taken > 0)
                self->setTab(Tab::inbox);
            self->refreshHeader();
        });
    });
}

void BoardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show restarts the loop only if it is not already running; the generation bump makes
    // continuations from earlier runs ignore themselves.
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    pass();
}

void BoardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hide that the window system causes on its own, such as a minimize, keeps the loop running;
    // only a hide made by the application stops it.
    if (event->spontaneous())
        return;
    m_running = false;
    ++m_generation;
    m_timer.stop();
}

void BoardView::pass()
{
    if (!m_running)
        return;
    ++m_passes;
    m_services.board.readStatuses();
    const quint64 generation = m_generation;
    const QPointer<BoardView> self(this);
    // The next pass is timed from the end of this one's sending.
    m_services.board.syncReplies().then(this, [self, generation] {
        // The timer restarts only if the view is alive, still running and in the same generation,
        // so a sync begun before a hide and show does not start a second chain.
        if (self && self->m_running && self->m_generation == generation)
            self->m_timer.start(self->m_services.interval);
    });
}

QList<BoardStore::Card> BoardView::shown(const QList<BoardStore::Card>& cards, const QString& project,
                                         const QString& person)
{
    QList<BoardStore::Card> kept;
    for (const BoardStore::Card& card : cards) {
        // An empty filter lets every card through; a project filter compares the last folder name
        // and drops cards that have no project.
        if (!project.isEmpty() && (!card.project || lastComponent(*card.project) != project))
            continue;
        if (!person.isEmpty() && card.from != person)
            continue;
        kept.append(card);
    }
    return kept;
}

QList<BoardStore::Card> BoardView::column(const QList<BoardStore::Card>& shown, const QList<EditState>& states)
{
    QList<BoardStore::Card> held;
    for (const BoardStore::Card& card : shown)
        if (states.contains(card.state))
            held.append(card);
    // Newest updatedAt first; the stable sort keeps the store's order among equal times.
    std::stable_sort(held.begin(), held.end(),
                     [](const BoardStore::Card& a, const BoardStore::Card& b) { return a.updatedAt > b.updatedAt; });
    return held;
}

namespace {

QStringList sortedByCodePoint(QSet<QString> values)
{
    QStringList list(values.begin(), values.end());
    // Normalized, then by code point: case-sensitive, not by locale.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    });
    return list;
}

} // namespace

QStringList BoardView::projects(const QList<BoardStore::Card>& cards)
{
    QSet<QString> values;
    for (const BoardStore::Card& card : cards)
        if (card.project)
            values.insert(lastComponent(*card.project));
    return sortedByCodePoint(values);
}

QStringList BoardView::people(const QList<BoardStore::Card>& cards)
{
    QSet<QString> values;
    for (const BoardStore::Card& card : cards)
        values.insert(card.from);
    return sortedByCodePoint(values);
}

const QList<BoardView::Column>& BoardView::columns()
{
    // Sent-back cards share the accepted column; declined cards are in no column and go to the
    // strip.
    static const QList<Column> table{
        {EditState::received, {EditState::received}},
        {EditState::accepted, {EditState::accepted, EditState::returned}},
        {EditState::working, {EditState::working}},
        {EditState::done, {EditState::done}},
        {EditState::confirmed, {EditState::confirmed}},
    };
    return table;
}

QString BoardView::emptyLine(EditState state)
{
    switch (state) {
    case EditState::received:
        return tr("New edits arrive here");
    case EditState::accepted:
        return tr("Accepted, waiting for /fixes");
    case EditState::working:
        return tr("The agent is on it");
    case EditState::done:
        return tr("Waiting for the sender to check");
    // Reached by confirmed, the last column.
    default:
        return tr("The sender accepted these");
    }
}

bool BoardView::removable(const BoardStore::Card& card, const QList<FeedbackInbox::Item>& items)
{
    // Declined and confirmed cards can always be removed; new cards only when no inbox item has
    // their id; cards in any other state never.
    if (card.state == EditState::declined || card.state == EditState::confirmed)
        return true;
    if (card.state != EditState::received)
        return false;
    return std::none_of(items.begin(), items.end(),
                        [&](const FeedbackInbox::Item& item) { return item.manifest.id == card.id; });
}

} // namespace tolvan
