#pragma once

#include <QList>
#include <QWidget>

#include <functional>

namespace tolvan {

class PanelRow;

// The recipient row's list form: "Edits go to — choose the project", one
// row per recipient (a filled check mark and a semibold label for the
// current one), and "Add an invite…". A click on a recipient chooses it and
// leaves the menu open.
class RecipientList : public QWidget {
    Q_OBJECT

public:
    static constexpr int choiceHeight = 28;

    struct Choice {
        QString label; // the invite's label
        QString name;  // the maker
        bool current = false;
        bool operator==(const Choice&) const = default;
    };

    explicit RecipientList(QWidget* parent = nullptr);

    void set(const QString& caption, const QList<Choice>& choices, const QString& addTitle);
    QList<Choice> choices() const { return m_choices; }
    // The row of choice `index`, for tests and the host.
    QWidget* choiceRow(qsizetype index) const { return m_rows.value(index); }
    PanelRow* addRow() const { return m_add; }

    std::function<void(qsizetype index)> onChoose;
    std::function<void()> onAdd;

private:
    QWidget* m_caption;
    QList<QWidget*> m_rows;
    QList<Choice> m_choices;
    PanelRow* m_add;
};

} // namespace tolvan
