#pragma once

#include <QWidget>

namespace tolvan {

// The menu's cards without controls (no session yet, an empty draft): a
// title and a wrapping detail on a faint rounded surface, inset from the
// menu's edges.
class MenuCard : public QWidget {
    Q_OBJECT

public:
    explicit MenuCard(QWidget* parent = nullptr);

    void set(const QString& title, const QString& detail);
    QString title() const { return m_title; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_detail;
};

} // namespace tolvan
