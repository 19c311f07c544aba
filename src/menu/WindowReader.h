#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvan {

// An invisible element that tells the menu which window hosts it: once, a
// turn of the event loop after it was made (by then it sits in its window).
class WindowReader : public QWidget {
    Q_OBJECT

public:
    explicit WindowReader(std::function<void(QWidget*)> onWindow, QWidget* parent = nullptr);

private:
    std::function<void(QWidget*)> m_onWindow;
};

} // namespace tolvan
