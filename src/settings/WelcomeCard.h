#pragma once

#include <QList>
#include <QWidget>

namespace tolvan {
class DividedRows;
}

namespace tolvan::welcome {

// A rounded card of rows with a thin divider between them: the card of a
// settings group, and on its own, without heading or note, on the
// walkthrough's pages.
class Card : public QWidget {
    Q_OBJECT

public:
    explicit Card(const QList<QWidget*>& rows, QWidget* parent = nullptr);

    DividedRows* rowsView() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DividedRows* m_rows;
};

} // namespace tolvan::welcome
