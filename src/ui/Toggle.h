#pragma once

#include <QCheckBox>

namespace tolvan {

// An on/off switch as the desktop's settings draw one: a pill with a knob,
// in the accent colour when on. It is a check box underneath, so keys,
// assistive tools and callers treat it as one; it shows no label.
class Toggle : public QCheckBox {
    Q_OBJECT

public:
    explicit Toggle(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace tolvan
