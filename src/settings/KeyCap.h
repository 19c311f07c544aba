#pragma once

#include <QString>
#include <QWidget>

namespace tolvan {

// A drawn keyboard key: a symbol over a small caption, always 50 × 42
// whatever the strings. Both strings are shown as given (a caller that wants
// a translated caption passes it translated); text that does not fit is cut
// with an ellipsis rather than widening the key.
class KeyCap : public QWidget {
    Q_OBJECT

public:
    KeyCap(const QString& symbol, const QString& caption, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_caption;
};

} // namespace tolvan
