#pragma once

#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"

#include <QDialog>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QScrollArea;
class QToolButton;

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace tolvan {

class InboxView;

// The content of the maker's "Edits" window: the Board tab lays out every
// received edit in five columns by its state, the declined ones in a folding
// group, and the Inbox tab holds the inbox view. While it is on screen the
// board reads the agent's status files and sends changed states back every
// few seconds. The maker can check the mailbox at once, invite a reviewer,
// filter by project and person, open a card's detail, move or remove a card.
// It keeps no copy of the cards: it is built again whenever the board or the
// inbox changes. Main thread.
class BoardView : public QWidget {
    Q_OBJECT

public:
    enum class Tab { board, inbox };

    struct Services {
        BoardStore& board;
        FeedbackInbox& inbox;
        InboxView* inboxView = nullptr; // taken over
        std::function<void()> onInvite;
        // The mailbox check: the number of packages taken in.
        std::function<QFuture<qint64>()> fetch;
        // Shows an edit's folder in the file manager.
        std::function<void(const QString& folder)> reveal;
        // A move by hand; unset, the board's own (the program asks the
        // keyring for the reply it starts).
        std::function<void(const QString& id, EditState state)> move;
        std::chrono::milliseconds interval{4000};
    };

    static constexpr QSize minimum{960, 560};
    static constexpr QSize ideal{1180, 720};
    static constexpr int declinedWidth = 210;

    BoardView(Services services, Tab first, QWidget* parent = nullptr);
    ~BoardView() override;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    const QString& projectFilter() const { return m_project; }
    const QString& personFilter() const { return m_person; }
    void setProjectFilter(const QString& project);
    void setPersonFilter(const QString& person);
    bool declinedShown() const { return m_showDeclined; }
    void setDeclinedShown(bool shown);
    bool checking() const { return m_checking; }
    const std::optional<QString>& checkedNote() const { return m_checkedNote; }
    // The card whose detail sheet is open.
    const std::optional<QString>& opened() const { return m_opened; }
    QDialog* sheet() const { return m_sheet; }
    // Passes of the refresh loop since the view was made, and whether it runs.
    qint64 passes() const { return m_passes; }
    bool refreshing() const { return m_running; }

    // "Check now".
    void checkNow();
    // Opens the detail sheet of a card; closes it.
    void open(const QString& id);
    void closeSheet();
    // The context menu of a card, as a right click shows it.
    QMenu* cardMenu(const BoardStore::Card& card, QWidget* parent);
    // Builds the view from the stores as they are now.
    void rebuild();

    // The cards that pass both filters, in the store's order.
    static QList<BoardStore::Card> shown(const QList<BoardStore::Card>& cards, const QString& project,
                                         const QString& person);
    // A column's cards: those in its states, the most recently changed first
    // (equal times keep the store's order).
    static QList<BoardStore::Card> column(const QList<BoardStore::Card>& shown, const QList<EditState>& states);
    // The values of the filters, sorted by code point.
    static QStringList projects(const QList<BoardStore::Card>& cards);
    static QStringList people(const QList<BoardStore::Card>& cards);
    // The five columns: their key state and the states they hold.
    struct Column {
        EditState key;
        QList<EditState> states;
    };
    static const QList<Column>& columns();
    static QString emptyLine(EditState state);
    // Whether "Remove from the board" is offered.
    static bool removable(const BoardStore::Card& card, const QList<FeedbackInbox::Item>& items);
    static QString inboxTitle(qsizetype items);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public:
    QSize sizeHint() const override;

private:
    void buildHeader();
    void refreshHeader();
    QWidget* boardBody();
    QWidget* cardView(const BoardStore::Card& card, bool fixedWidth);
    void fillFilter(QComboBox* box, const QStringList& values, const QString& selection);
    void pass();
    void queueRebuild();

    Services m_services;
    Tab m_tab;
    QString m_project;
    QString m_person;
    bool m_showDeclined = false;
    bool m_checking = false;
    std::optional<QString> m_checkedNote;
    bool m_newCount = false;      // the note counts what the last check brought
    qsizetype m_inboxAtCheck = 0; // items waiting in the inbox since then
    std::optional<QString> m_opened;

    QTabBar* m_tabs = nullptr;
    QComboBox* m_projectBox = nullptr;
    QComboBox* m_personBox = nullptr;
    QWidget* m_filters = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_check = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_boardPage = nullptr;
    QPointer<QDialog> m_sheet;
    // The card widgets of the last build, reused while their card is the
    // same: a change of one card rebuilds one widget, not all of them.
    struct Built {
        BoardStore::Card card;
        bool fixedWidth = false;
        QPointer<QWidget> widget;
    };
    QHash<QString, Built> m_built;
    // Where cards are laid out: the five columns, then the declined strip.
    // Items before `fixed` in the layout are its own (the empty line).
    struct Place {
        QBoxLayout* layout = nullptr;
        int fixed = 0;
        QLabel* empty = nullptr;
        QLabel* count = nullptr;
        // Guarded: a card widget replaced since the last build reads as
        // null here, even when its successor got the same address.
        QList<QPointer<QWidget>> widgets;
    };
    QList<Place> m_places;
    QToolButton* m_fold = nullptr;
    QScrollArea* m_declinedArea = nullptr;
    QTimer m_timer;
    bool m_running = false;
    quint64 m_generation = 0;
    qint64 m_passes = 0;
    bool m_queued = false;
    bool m_filling = false;
};

} // namespace tolvan
