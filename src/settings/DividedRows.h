#pragma once

#include <QList>
#include <QWidget>

namespace tolvan {

// The rows of a settings card, one under another, with a thin divider under
// every shown row but the last one shown. A hidden row counts as absent: the
// dividers are placed again whenever a row is shown or hidden, so no divider
// is ever left under nothing.
class DividedRows : public QWidget {
    Q_OBJECT

public:
    explicit DividedRows(QWidget* parent = nullptr);
    ~DividedRows() override;

    // Replaces the rows (the old ones are deleted) and takes the new ones.
    void setRows(const QList<QWidget*>& rows);
    QList<QWidget*> rows() const { return m_rows; }
    // The dividers now shown, top first.
    QList<QWidget*> shownDividers() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QList<QWidget*> m_rows;
    QList<QWidget*> m_dividers; // m_dividers[i] lies under m_rows[i]
};

} // namespace tolvan
