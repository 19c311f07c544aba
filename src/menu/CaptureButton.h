#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace tolvan {

class KeyCap;

// The menu's first and largest action: an accent tile with the viewfinder,
// "Capture area" over a one-line hint, and the trigger key's caps at the
// right, on a faint accent surface. The whole rounded card takes the click.
class CaptureButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumCardHeight = 52;
    static constexpr int radius = 12;

    explicit CaptureButton(QWidget* parent = nullptr);

    // `caps`: one text per key cap (two for a double tap).
    void set(const QString& title, const QString& hint, const QStringList& caps);

    QString hint() const { return m_hint; }
    QStringList caps() const;
    // The hint's pixel size after shrinking to fit (11 down to 0.85 of it),
    // and the lines drawn (a second one only when the smallest size does
    // not fit).
    int hintSize() const;
    QStringList hintShown() const;

    std::function<void()> action;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hits(const QPointF& point) const;
    int textLeft() const;
    int textWidth() const;

    QString m_title;
    QString m_hint;
    QHBoxLayout* m_capRow;
    QList<KeyCap*> m_caps;
    bool m_pressed = false;
};

} // namespace tolvan
