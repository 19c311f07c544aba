#pragma once

#include <QWidget>

#include <memory>

namespace tolvan {

class WindowFocus;

// An ordinary top-level window around one view of ours, exactly the view's
// size: closable, neither resizable nor minimisable. Closing only hides it.
// The settings window and the walkthrough's window are two of these.
class HostWindow : public QWidget {
    Q_OBJECT

public:
    // Takes `view` as its only child.
    HostWindow(QWidget* view, const QString& objectName, std::unique_ptr<WindowFocus> focus);
    ~HostWindow() override;

    // Shows it, in the middle of the screen the first time, raised and with
    // the keyboard, also while another program has it.
    void bringForward();

protected:
    QWidget& hosted() const { return *m_view; }

private:
    QWidget* m_view;
    std::unique_ptr<WindowFocus> m_focus;
    bool m_placed = false;
};

} // namespace tolvan
