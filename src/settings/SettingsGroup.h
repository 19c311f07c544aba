#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

namespace tolvan {

class DividedRows;

namespace welcome {
class Card;
}

// A titled card of rows, thin dividers between them, and an optional note
// under the card. Holds no settings of its own.
class SettingsGroup : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGroup(const QString& title, QWidget* parent = nullptr);

    // The rows of the card, in order; replaces the rows there were.
    void setRows(const QList<QWidget*>& rows);
    // The note under the card; empty: none, taking no space.
    void setFooter(const QString& text);

    QString title() const;
    QList<QWidget*> rows() const;
    // The card's rows with their dividers; a hidden row takes no divider.
    DividedRows* rowsView() const;
    QLabel* footer() const { return m_footer; }

private:
    QLabel* m_title;
    // The same card the walkthrough's pages show their rows in.
    welcome::Card* m_card;
    QLabel* m_footer;
};

} // namespace tolvan
