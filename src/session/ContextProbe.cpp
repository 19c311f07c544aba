#include "session/ContextProbe.h"

#include "platform/DesktopApps.h"
#include "platform/ScriptableBrowser.h"
#include "platform/WindowList.h"
#include "session/PathText.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tolvan::ContextProbe {
namespace {

std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The application of a window: the desktop entry its WM_CLASS stands for,
// else the class itself, else the process's command name.
Window identify(const WindowList::Window& w, const DesktopApps& apps)
{
    Window result;
    result.pid = w.pid;
    result.title = nonEmpty(w.title);
    const std::optional<DesktopApps::Entry> entry = apps.forWindowClass(w.instance, w.windowClass);
    if (entry) {
        result.bundleID = entry->id;
        result.app = nonEmpty(entry->name);
    } else {
        result.bundleID = nonEmpty(w.windowClass);
    }
    if (!result.app)
        result.app = nonEmpty(w.windowClass);
    if (!result.app && w.pid)
        result.app = DesktopApps::processName(*w.pid);
    return result;
}

// Qt places windows in device-independent points; the window system counts
// device pixels.
QPointF toPixels(QPointF at)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return at;
    const QScreen* screen = QGuiApplication::screenAt(at.toPoint());
    const qreal ratio = screen ? screen->devicePixelRatio() : qGuiApp->devicePixelRatio();
    return at * ratio;
}

bool contains(const QRect& r, QPointF p)
{
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

QString accountHome()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

// What the program handed in; nothing until it has.
struct Desktop {
    WindowList* windows = nullptr;
    const DesktopApps* apps = nullptr;
};

Desktop& handedIn()
{
    static Desktop desktop;
    return desktop;
}

} // namespace

Sources Sources::desktop()
{
    const Desktop& desktop = handedIn();
    return {desktop.windows, desktop.apps, QCoreApplication::applicationPid()};
}

void useDesktop(WindowList& windows, const DesktopApps& apps)
{
    handedIn() = {&windows, &apps};
}

std::optional<Window> window(QPointF at, const Sources& sources)
{
    if (!sources.windows || !sources.apps)
        return std::nullopt;
    const std::optional<QList<WindowList::Window>> list = sources.windows->onScreen();
    if (!list)
        return std::nullopt;
    const QPointF pixel = toPixels(at);
    for (const WindowList::Window& w : *list) {
        if (!w.normalLayer || !w.pid || *w.pid == sources.ownPid)
            continue;
        if (w.opacity && *w.opacity <= 0)
            continue;
        if (!w.bounds || !contains(*w.bounds, pixel))
            continue;
        return identify(w, *sources.apps);
    }
    return std::nullopt;
}

std::optional<QString> focusedWindowTitle(qint32 pid, const Sources& sources)
{
    if (!sources.windows || !sources.windows->connected())
        return std::nullopt;
    if (const std::optional<WindowList::Window> active = sources.windows->active(); active && active->pid == pid)
        return nonEmpty(active->title);
    const std::optional<QList<WindowList::Window>> list = sources.windows->onScreen();
    if (!list)
        return std::nullopt;
    for (const WindowList::Window& w : *list)
        if (w.pid == pid && w.normalLayer)
            return nonEmpty(w.title);
    return std::nullopt;
}

CaptureContext frontmost(const Sources& sources)
{
    if (!sources.windows || !sources.apps)
        return {};
    const std::optional<WindowList::Window> active = sources.windows->active();
    if (!active || (active->pid && *active->pid == sources.ownPid))
        return {};
    const Window found = identify(*active, *sources.apps);
    CaptureContext context;
    context.app = found.app;
    context.windowTitle = active->pid ? focusedWindowTitle(*active->pid, sources) : found.title;
    context.bundleID = found.bundleID;
    context.pid = found.pid;
    return context;
}

CaptureContext context(const QRectF& globalRect, double scale, const Sources& sources)
{
    if (const std::optional<Window> found = window(globalRect.center(), sources))
        return {found->app, found->title, scale, found->bundleID, found->pid};
    CaptureContext fallback = frontmost(sources);
    fallback.scale = scale;
    return fallback;
}

CaptureContext forReview(const CaptureContext& context, bool keepTitles)
{
    return forReview(context, keepTitles, QDir::homePath(), accountHome());
}

CaptureContext forReview(const CaptureContext& context, bool keepTitles, const QString& home,
                         const QString& accountHome)
{
    CaptureContext result = context;
    const bool keep = keepTitles || (context.bundleID && browsers().contains(*context.bundleID));
    if (!keep) {
        result.windowTitle.reset();
        return result;
    }
    if (result.windowTitle) {
        const QString tilde = QStringLiteral("~");
        QString title = PathText::replaced(*result.windowTitle, home, tilde);
        title = PathText::replaced(title, accountHome, tilde);
        result.windowTitle = title;
    }
    return result;
}

std::optional<ScriptableBrowser> figmaBrowser(const CaptureContext& context, const Sources& sources)
{
    if (!sources.apps || !context.windowTitle
        || !context.windowTitle->contains(QLatin1String("figma"), Qt::CaseInsensitive))
        return std::nullopt;
    return ScriptableBrowser::make(context.bundleID, context.pid, *sources.apps);
}

const QSet<QString>& browsers()
{
    // Every browser this program can script is a browser; the others are
    // added here. Built once; C++ makes the first use thread-safe.
    static const QSet<QString> ids = [] {
        QSet<QString> all = ScriptableBrowser::scriptableIDs();
        all.unite({
            // The identifiers of other platforms, which review packages carry.
            QStringLiteral("org.mozilla.firefox"),
            QStringLiteral("org.mozilla.firefoxdeveloperedition"),
            QStringLiteral("com.operasoftware.Opera"),
            QStringLiteral("ru.yandex.desktop.yandex-browser"),
            QStringLiteral("app.zen-browser.zen"),
            // Desktop ids (packages and Flatpak) and window classes on Linux.
            QStringLiteral("firefox"),
            QStringLiteral("firefox-esr"),
            QStringLiteral("firefox-developer-edition"),
            QStringLiteral("Firefox"),
            QStringLiteral("firefoxdeveloperedition"),
            QStringLiteral("opera"),
            QStringLiteral("com.opera.Opera"),
            QStringLiteral("Opera"),
            QStringLiteral("yandex-browser"),
            QStringLiteral("Yandex-browser"),
            QStringLiteral("zen"),
            QStringLiteral("app.zen_browser.zen"),
        });
        return all;
    }();
    return ids;
}

} // namespace tolvan::ContextProbe
