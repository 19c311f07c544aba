#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tolvan {

// One statement of the access and privacy page: a symbol in the accent
// colour, then a title over a text that wraps in full, never cut.
class PrivacyFact : public QWidget {
    Q_OBJECT

public:
    // `title` and `text` come translated.
    PrivacyFact(const QString& symbol, const QString& title, const QString& text, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();

    QString m_symbol;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_text;
};

} // namespace tolvan
