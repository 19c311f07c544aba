#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

class QLabel;

namespace tolvan::welcome {

// A selectable card of the walkthrough: an optional symbol in a fixed column
// (so the texts of a list of cards line up), a title and a wrapped detail,
// and a check mark or an empty ring at the end. A click anywhere inside its
// rounded shape runs `action`; the card keeps no choice of its own.
class Choice : public QAbstractButton {
    Q_OBJECT

public:
    Choice(bool selected, const QString& symbol, const QString& title, const QString& detail,
           std::function<void()> action, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    // Where the texts begin, in the card's coordinates.
    int textLeft() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_selected;
    QString m_symbol;
    QWidget* m_symbolSlot = nullptr;
    QWidget* m_markSlot;
    QWidget* m_texts;
    QLabel* m_title;
    QLabel* m_detail;
};

} // namespace tolvan::welcome
