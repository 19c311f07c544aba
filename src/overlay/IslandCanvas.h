#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>

namespace tolvan {

// The content of an island outline: draws through `content` with the
// island's body rect. A click on its background is not taken, so it reaches
// the overlay beneath; the widgets inside (the note card) take theirs.
class IslandCanvas : public QWidget {
    Q_OBJECT

public:
    using Content = std::function<void(QPainter&, const QRectF& body)>;

    explicit IslandCanvas(QWidget* parent = nullptr);

    void setBody(const QRectF& body);
    QRectF body() const { return m_body; }
    void setContent(Content content);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRectF m_body;
    Content m_content;
};

} // namespace tolvan
