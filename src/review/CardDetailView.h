#pragma once

#include "inbox/BoardStore.h"
#include "session/SessionEntry.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvan {

class ShotList;

// The maker's close look at one edit on the board, shown over the board in
// a sheet: what the reviewer asked for (the shots and notes of the edit's
// folder in the project), what the agent said it did, what the reviewer sent
// back, and the ways out: close, show the folder, move the card by hand.
// Everything is read from the board at each change of it. Main thread.
class CardDetailView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize sheetSize{1120, 800};

    struct Callbacks {
        std::function<void()> onClose;
        // Shows the edit's folder in the file manager.
        std::function<void(const QString& folder)> reveal;
    };

    CardDetailView(BoardStore& board, QString id, Callbacks callbacks, QWidget* parent = nullptr);
    ~CardDetailView() override;

    const QString& id() const { return m_id; }
    // Builds the view from the board as it is now.
    void rebuild();

    // The states the card can be moved to: accepted, working, done,
    // declined, confirmed, but its own.
    static QList<EditState> moveTargets(EditState state);
    // The line of facts: sender, project folder or label, date.
    static QString facts(const BoardStore::Card& card);
    // The entries of the edit's folder whose files can be read safely; none
    // when there is no folder or its entries.json is missing or broken.
    static std::optional<QList<SessionEntry>> shots(const BoardStore::Card& card);
    static QColor stateColour(EditState state, const QPalette& palette);

private:
    BoardStore& m_board;
    QString m_id;
    Callbacks m_callbacks;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    bool m_queued = false;
};

} // namespace tolvan
