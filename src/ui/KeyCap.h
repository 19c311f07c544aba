#pragma once

#include <QString>
#include <QWidget>

namespace tolvan {

// A drawn keyboard key, in one of two sizes.
// - large: the key of an illustration, always 50 × 42 whatever the strings,
//   a symbol over a small caption, standing on a hard one-point lower edge.
//   Text that does not fit is cut with an ellipsis rather than widening it.
// - small: the key of a row, flat, as wide as its symbol in 11 px semibold
//   type needs and never under 20 × 20.
// Both strings are shown as given (a caller that wants a translated caption
// passes it translated).
class KeyCap : public QWidget {
    Q_OBJECT

public:
    enum class Size { large, small };

    static constexpr int largeWidth = 50;
    static constexpr int largeHeight = 42;
    static constexpr int smallMinimumSide = 20;

    // A large key.
    KeyCap(const QString& symbol, const QString& caption, QWidget* parent = nullptr);
    // A key of `size` without symbol or caption yet.
    explicit KeyCap(Size size, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    QString caption() const { return m_caption; }
    Size keySize() const { return m_size; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLarge(QPainter& painter);
    void paintSmall(QPainter& painter);

    Size m_size;
    QString m_symbol;
    QString m_caption;
};

} // namespace tolvan
