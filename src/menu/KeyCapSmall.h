#pragma once

#include <QWidget>

namespace tolvan {

// One small key cap showing a key's name or glyph.
class KeyCapSmall : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumSide = 20;

    explicit KeyCapSmall(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

} // namespace tolvan
