#pragma once

#include "platform/DevToolsEndpoint.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace tolvan {

class DesktopApps;
class WindowList;

// A web browser whose pages this program can script: the Chromium family,
// reached through the DevTools protocol of a browser started with a
// debugging port. Other browsers (Firefox and its relatives) offer no such
// route and give no value.
struct ScriptableBrowser {
    QString bundleID;          // the application id it was made from
    QString name;              // what the user calls it
    std::optional<qint32> pid; // the process the browser was seen in, as given

    bool operator==(const ScriptableBrowser&) const = default;

    // Why a script gave no value; the engine tells the user what to change.
    enum class Hint {
        notAllowed,    // no debugging endpoint: the browser was started without a port, or refused us
        javascriptOff, // the browser answered an error, or the script threw
        innerScroll,   // the page scrolls inside a box (the capture engine's finding)
        failed,        // no usable answer
    };
    using Answer = std::expected<QString, Hint>;

    // The browser's process: `pid` while /proc names it, else the process
    // of the front-most normal window whose application is `bundleID`.
    // Main thread (the window list).
    std::optional<qint32> app() const;
    std::optional<qint32> app(WindowList& windows, const DesktopApps& apps) const;

    // Runs `script` in the browser's front tab over the DevTools protocol:
    // of the pages its endpoint lists (most recently active first), the
    // first visible one whose title and `windowTitle` contain one another
    // (without a title, the first visible one). A string value is the
    // answer, another value its JSON text, none "". Answers within 10 s,
    // never blocking the caller; `log` gets one line for each refusal, on
    // whichever thread answers (the DevTools thread, or the caller's when
    // no browser can be reached): "browser script: not allowed (no
    // debugging port)" → notAllowed, "browser script: error <n>" →
    // javascriptOff, "browser script: no answer" → failed. Main thread.
    QFuture<Answer> run(const QString& script, const std::optional<QString>& windowTitle = std::nullopt,
                        const std::function<void(const QString&)>& log = {}) const;

    // The browser for an application id: a desktop id ("google-chrome",
    // "org.chromium.Chromium") or a window class ("Google-chrome",
    // "Chromium"), compared exactly. Its name is that of the desktop entry
    // the id stands for in `apps`, else "Chrome". None for any other id and
    // for none. Platform::scriptableBrowser() asks the desktop's entries.
    static std::optional<ScriptableBrowser> make(const std::optional<QString>& bundleID, std::optional<qint32> pid,
                                                 const DesktopApps& apps);

    // The ids make() accepts.
    static const QSet<QString>& scriptableIDs();

    // The address of the tab this browser shows in the window titled
    // `windowTitle`: of the pages its debugging endpoint lists, the one
    // whose title and `windowTitle` contain one another (the longest such
    // title wins). None when there is no process id, the process is gone,
    // it has no debugging port, the endpoint does not answer within 3 s or
    // answers more than 1 MiB or no JSON list, or no page matches; every
    // case but the first two is told to `log` as one line (the caller's log
    // level info, category capture). Blocks; call off the main thread.
    //
    // The port is the one its command line names (--remote-debugging-port
    // above 0), else the one the browser wrote into DevToolsActivePort in
    // its profile folder (--user-data-dir, else the browser's default one
    // under the XDG config folder).
    std::optional<QString> frontTabURL(const QString& windowTitle,
                                       const std::function<void(const QString&)>& log = {}) const;

    // The debugging port of a browser started with `arguments` (its
    // command line, program first) and the profile folder it reads from;
    // `workingDir` resolves a relative profile folder. Pure but for reading
    // DevToolsActivePort.
    std::optional<quint16> debuggingPort(const QList<QByteArray>& arguments, const QString& workingDir) const;
    // The address of the page among the endpoint's `targets` whose title
    // matches `windowTitle` as frontTabURL() says; none when none does.
    static std::optional<QString> pageAddress(const QList<DevToolsEndpoint::Target>& targets,
                                              const QString& windowTitle);
};

} // namespace tolvan
