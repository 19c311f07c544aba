#pragma once

#include <QObject>
#include <QtGlobal>

namespace tolvan {

// How many edits wait, as the tray menu and the island show them: packages
// received in the inbox, board cards the reviewer sent back, and the
// reviewer's sent edits the maker reports done. The inbox and the stores
// behind it push their counts here whenever one changes; until they do (or
// where they are not built) every count is 0, so the views need no inbox to
// work. Main thread only.
class InboxCounts : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 inbox READ inbox NOTIFY changed)
    Q_PROPERTY(qint64 returned READ returned NOTIFY changed)
    Q_PROPERTY(qint64 sentDone READ sentDone NOTIFY changed)

public:
    struct Counts {
        qint64 inbox = 0;    // received packages still listed
        qint64 returned = 0; // board cards sent back to be redone
        qint64 sentDone = 0; // sent edits the maker reports finished

        bool operator==(const Counts&) const = default;
    };

    // The one set of counts of the program.
    static InboxCounts& shared();

    explicit InboxCounts(QObject* parent = nullptr);

    Counts counts() const { return m_counts; }
    qint64 inbox() const { return m_counts.inbox; }
    qint64 returned() const { return m_counts.returned; }
    qint64 sentDone() const { return m_counts.sentDone; }

    // The inbox side's new counts; negative ones are taken as 0. Emits
    // changed() only when a count differs.
    void setCounts(Counts counts);
    void setInbox(qint64 count);
    void setReturned(qint64 count);
    void setSentDone(qint64 count);

signals:
    void changed();

private:
    Counts m_counts;
};

} // namespace tolvan
