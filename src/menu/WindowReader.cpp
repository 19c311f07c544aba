/*
 * A zero-size, mouse-transparent widget whose zero-delay timer reports its top-level window once
 * the event loop runs, or nullptr when it has none.
 */
#include "menu/WindowReader.h"

#include <QTimer>

namespace tolvan {

WindowReader::WindowReader(std::function<void(QWidget*)> onWindow, QWidget* parent)
    : QWidget(parent)
    , m_onWindow(std::move(onWindow))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    QTimer::singleShot(0, this, [this] {
        QWidget* host = window();
        if (m_onWindow)
            m_onWindow(host == this ? nullptr : host);
    });
}

} // namespace tolvan
