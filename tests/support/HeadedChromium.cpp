#include "support/HeadedChromium.h"

#include "platform/DevToolsClient.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "support/WaitUntil.h"

#include <QFile>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tolvan::test {

namespace {

// A window's client area on the desktop, as the X server places it.
std::optional<QRect> clientRect(quint32 id)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<QRect> rect;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
        if (g && t)
            rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(g);
        std::free(t);
    }
    xcb_disconnect(c);
    return rect;
}

} // namespace

HeadedChromium::HeadedChromium(const QUrl& page, const QString& title, QSize windowSize, bool debuggingPort)
    : m_title(title)
    , m_size(windowSize)
{
    QStringList args{"--no-sandbox", "--test-type", "--no-first-run", "--disable-gpu",
                     "--user-data-dir=" + m_profile.path(), "--window-position=0,0",
                     QStringLiteral("--window-size=%1,%2").arg(windowSize.width()).arg(windowSize.height()),
                     "--app=" + page.toString()};
    if (debuggingPort)
        args.prepend("--remote-debugging-port=0");
    m_process.setProgram("chromium");
    m_process.setArguments(args);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    m_process.waitForStarted(10000);
}

HeadedChromium::~HeadedChromium()
{
    close();
}

qint32 HeadedChromium::pid() const
{
    return qint32(m_process.processId());
}

QString HeadedChromium::profile() const
{
    return m_profile.path();
}

void HeadedChromium::close()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

std::optional<QRect> HeadedChromium::window()
{
    // The frame takes the rest of the asked size.
    const int fullHeight = m_size.height() - 100;
    std::optional<QRect> found;
    waitUntil(
        [&] {
            const auto windows = Platform::shared().windowList().onScreen();
            if (!windows)
                return false;
            for (const WindowList::Window& w : *windows)
                if (w.windowClass == "Chromium" && w.title.contains(m_title))
                    found = clientRect(w.id);
            return found.has_value() && found->height() >= fullHeight;
        },
        20000);
    return found;
}

std::function<QFuture<ScriptableBrowser::Answer>(const QString&)> HeadedChromium::script() const
{
    const QString profile = m_profile.path();
    const QString title = m_title;
    return [profile, title](const QString& text) {
        QFile file(profile + "/DevToolsActivePort");
        const quint16 port = file.open(QIODevice::ReadOnly) ? quint16(file.readLine().trimmed().toUInt()) : 0;
        if (port == 0)
            return QtFuture::makeReadyFuture(
                ScriptableBrowser::Answer(std::unexpected(ScriptableBrowser::Hint::notAllowed)));
        return DevToolsClient::shared().evaluate(port, title, text).then(
            QtFuture::Launch::Sync, [](const DevToolsClient::Outcome& o) -> ScriptableBrowser::Answer {
                if (o.value)
                    return *o.value;
                return std::unexpected(o.value.error() == DevToolsClient::Refusal::scriptError
                                           ? ScriptableBrowser::Hint::javascriptOff
                                           : ScriptableBrowser::Hint::failed);
            });
    };
}

QString HeadedChromium::run(const QString& text) const
{
    QFuture<ScriptableBrowser::Answer> f = script()(text);
    waitUntil([&] { return f.isFinished(); }, 15000);
    return f.isFinished() && f.resultCount() == 1 && f.result() ? *f.result() : QString();
}

} // namespace tolvan::test
