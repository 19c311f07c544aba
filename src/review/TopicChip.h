#pragma once

#include "review/DeveloperFeedback.h"

#include <QAbstractButton>

namespace tolvan {

// One topic of the feedback form: a capsule that is chosen or not, filled
// and outlined in the accent colour when chosen. Its title shrinks to 85 %
// of its size before it is cut. It is a checkable button underneath, so
// keys and accessibility see a chosen chip as checked.
class TopicChip : public QAbstractButton {
    Q_OBJECT

public:
    explicit TopicChip(DeveloperFeedback::Topic topic, QWidget* parent = nullptr);

    DeveloperFeedback::Topic topic() const { return m_topic; }

    static constexpr int fontPixels = 12;
    static constexpr double smallest = 0.85;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The font the title is drawn in at `width`: full size, or smaller down
    // to 85 % while it does not fit.
    QFont fittedFont(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeveloperFeedback::Topic m_topic;
};

} // namespace tolvan
