#include "platform/ScriptableBrowser.h"

#include "platform/DesktopApps.h"
#include "platform/DevToolsClient.h"
#include "platform/DevToolsEndpoint.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

namespace tolvan {

const QSet<QString>& ScriptableBrowser::scriptableIDs()
{
    // Built once; C++ makes the first use thread-safe.
    static const QSet<QString> ids{
        // The Chromium family under the identifiers of other platforms, which
        // travel in review packages and Flatpak ids partly share.
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.google.Chrome.beta"),
        QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("com.vivaldi.Vivaldi"),
        QStringLiteral("company.thebrowser.Browser"),
        QStringLiteral("org.chromium.Chromium"),
        // Desktop ids (packages and Flatpak) and window classes on Linux.
        QStringLiteral("google-chrome"),
        QStringLiteral("google-chrome-beta"),
        QStringLiteral("google-chrome-unstable"),
        QStringLiteral("Google-chrome"),
        QStringLiteral("Google-chrome-beta"),
        QStringLiteral("Google-chrome-unstable"),
        QStringLiteral("chromium"),
        QStringLiteral("chromium-browser"),
        QStringLiteral("Chromium"),
        QStringLiteral("brave-browser"),
        QStringLiteral("Brave-browser"),
        QStringLiteral("microsoft-edge"),
        QStringLiteral("com.microsoft.Edge"),
        QStringLiteral("Microsoft-edge"),
        QStringLiteral("vivaldi-stable"),
        QStringLiteral("Vivaldi-stable"),
    };
    return ids;
}

std::optional<ScriptableBrowser> ScriptableBrowser::make(const std::optional<QString>& bundleID,
                                                         std::optional<qint32> pid, const DesktopApps& apps)
{
    if (!bundleID || !scriptableIDs().contains(*bundleID))
        return std::nullopt;
    std::optional<DesktopApps::Entry> entry = apps.byId(*bundleID);
    if (!entry)
        entry = apps.forWindowClass(*bundleID, *bundleID);
    const QString name = entry && !entry->name.isEmpty() ? entry->name : QStringLiteral("Chrome");
    return ScriptableBrowser{*bundleID, name, pid};
}

namespace {

constexpr std::chrono::milliseconds lookupTimeout{3000};

} // namespace

std::optional<quint16> ScriptableBrowser::debuggingPort(const QList<QByteArray>& arguments,
                                                        const QString& workingDir) const
{
    return DevToolsEndpoint::port(arguments, workingDir, bundleID);
}

std::optional<QString> ScriptableBrowser::pageAddress(const QList<DevToolsEndpoint::Target>& targets,
                                                      const QString& windowTitle)
{
    if (windowTitle.isEmpty())
        return std::nullopt;
    std::optional<QString> address;
    qsizetype longest = -1;
    for (const DevToolsEndpoint::Target& target : targets) {
        if (target.type != u"page")
            continue;
        const QString& title = target.title;
        if (title.isEmpty() || target.url.isEmpty())
            continue;
        if (!title.contains(windowTitle) && !windowTitle.contains(title))
            continue;
        if (title.size() > longest) {
            longest = title.size();
            address = target.url;
        }
    }
    return address;
}

std::optional<QString> ScriptableBrowser::frontTabURL(const QString& windowTitle,
                                                      const std::function<void(const QString&)>& log) const
{
    const auto tell = [&log](const QString& line) {
        if (log)
            log(line);
    };
    if (!pid || *pid <= 0)
        return std::nullopt;
    const std::optional<DevToolsEndpoint::Process> process = DevToolsEndpoint::process(*pid);
    if (!process)
        return std::nullopt; // the process is gone
    const std::optional<quint16> port = debuggingPort(process->arguments, process->workingDir);
    if (!port) {
        tell(QStringLiteral("browser address: not allowed (no debugging port)"));
        return std::nullopt;
    }
    const std::expected<QList<DevToolsEndpoint::Target>, DevToolsEndpoint::Error> pages =
        DevToolsEndpoint::list(*port, lookupTimeout);
    if (!pages) {
        tell(QStringLiteral("browser address: error %1").arg(pages.error()));
        return std::nullopt;
    }
    const std::optional<QString> address = pageAddress(*pages, windowTitle);
    if (!address)
        tell(QStringLiteral("browser address: the window shot is not the front one"));
    return address;
}

} // namespace tolvan

namespace tolvan {

std::optional<qint32> ScriptableBrowser::app(WindowList& windows, const DesktopApps& apps) const
{
    if (pid && *pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(*pid)))
        return pid;
    const std::optional<QList<WindowList::Window>> shown = windows.onScreen();
    if (!shown)
        return std::nullopt;
    for (const WindowList::Window& w : *shown) {
        if (!w.normalLayer || !w.pid || *w.pid <= 0)
            continue;
        const std::optional<DesktopApps::Entry> entry = apps.forWindowClass(w.instance, w.windowClass);
        if ((entry && entry->id == bundleID) || w.windowClass == bundleID || w.instance == bundleID)
            return w.pid;
    }
    return std::nullopt;
}

std::optional<qint32> ScriptableBrowser::app() const
{
    Platform& platform = Platform::shared();
    return app(platform.windowList(), platform.desktopApps());
}

QFuture<ScriptableBrowser::Answer> ScriptableBrowser::run(const QString& script,
                                                          const std::optional<QString>& windowTitle,
                                                          const std::function<void(const QString&)>& log) const
{
    const auto refuse = [&log](Hint hint, const QString& line) {
        if (log)
            log(line);
        return QtFuture::makeReadyFuture<Answer>(std::unexpected(hint));
    };
    // Without a process there is nothing to script; without a port the
    // user has a setting to change.
    const std::optional<qint32> process = app();
    const std::optional<DevToolsEndpoint::Process> found =
        process ? DevToolsEndpoint::process(*process) : std::nullopt;
    if (!found)
        return refuse(Hint::failed, QStringLiteral("browser script: no answer"));
    const std::optional<quint16> port = debuggingPort(found->arguments, found->workingDir);
    if (!port)
        return refuse(Hint::notAllowed, QStringLiteral("browser script: not allowed (no debugging port)"));
    return DevToolsClient::shared()
        .evaluate(*port, windowTitle, script)
        .then(QtFuture::Launch::Sync, [log](const DevToolsClient::Outcome& outcome) -> Answer {
            if (outcome.value)
                return *outcome.value;
            if (log)
                log(outcome.logLine);
            switch (outcome.value.error()) {
            case DevToolsClient::Refusal::noEndpoint: return std::unexpected(Hint::notAllowed);
            case DevToolsClient::Refusal::scriptError: return std::unexpected(Hint::javascriptOff);
            case DevToolsClient::Refusal::noAnswer: break;
            }
            return std::unexpected(Hint::failed);
        });
}

} // namespace tolvan
