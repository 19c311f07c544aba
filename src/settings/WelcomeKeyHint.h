#pragma once

#include <QString>
#include <QWidget>

namespace tolvan::welcome {

// A key drawn as a small cap with its sign on it; never smaller than 26 × 26,
// so a short sign keeps a square cap.
class KeyHint : public QWidget {
    Q_OBJECT

public:
    explicit KeyHint(const QString& symbol, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont capFont() const;

    QString m_symbol;
};

} // namespace tolvan::welcome
