#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace tolvan {

// The two-line label of a menu row: a symbol, a title, an optional detail
// under it and an optional chevron. The whole rectangle takes the click.
class RowLabel : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumRowHeight = 40;

    explicit RowLabel(QWidget* parent = nullptr);

    // `detail` empty means a one-line label; it takes at most `detailLines`
    // lines, shortened in the middle beyond that.
    void set(const QString& symbol, const QString& title, const QString& detail = {}, bool chevron = false,
             int detailLines = 1);

    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    // The title and the detail as drawn at the current width.
    QString titleShown() const;
    QStringList detailShown() const;

    std::function<void()> action;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int textWidth(int width) const;
    QStringList detailAt(int width) const;

    QString m_symbol;
    QString m_title;
    QString m_detail;
    bool m_chevron = false;
    int m_detailLines = 1;
    bool m_pressed = false;
};

} // namespace tolvan
