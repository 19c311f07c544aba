#pragma once

#include <QPlainTextEdit>

namespace tolvan {

// A bordered text field that grows by whole lines, wrapped ones too, between
// two bounds and scrolls beyond the upper one. Tab moves the focus on.
class GrowingText : public QPlainTextEdit {
public:
    GrowingText(int minLines, int maxLines, const QString& placeholder, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    int m_min;
    int m_max;
};

} // namespace tolvan
