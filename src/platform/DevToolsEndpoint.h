#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <expected>
#include <optional>

// Where a running Chromium-family browser listens for the DevTools protocol,
// and what it lists there. A browser offers it only when started with a
// debugging port; the port is on its command line or, chosen by the
// browser, in the DevToolsActivePort file of its profile. Any thread; each
// call blocks only on local files and a loopback connection.
namespace tolvan::DevToolsEndpoint {

// The command line and working folder of a running process.
struct Process {
    QList<QByteArray> arguments; // program first
    QString workingDir;
};
// None when the process is gone (or never was).
std::optional<Process> process(qint32 pid);

// The debugging port of a browser started with `arguments`: the one the
// command line names (--remote-debugging-port above 0), else the one the
// browser wrote into DevToolsActivePort in its profile folder
// (--user-data-dir, resolved against `workingDir`, else the default one of
// the browser `bundleID` names under the XDG config folder).
std::optional<quint16> port(const QList<QByteArray>& arguments, const QString& workingDir, const QString& bundleID);

// Why a look-up gave nothing, as one number for a log line: see
// LoopbackHttp::Error; EBADMSG also for an answer that is not the JSON
// expected.
using Error = int;

// One of the endpoint's targets: a tab ("page"), a worker, an extension's
// background page … A field the answer lacks, or gives as anything but a
// string, is empty.
struct Target {
    QString id;
    QString type;
    QString title;
    QString url;

    bool operator==(const Target&) const = default;
};

// The endpoint's targets (GET /json/list), most recently active first; an
// entry that is not a JSON object is left out.
std::expected<QList<Target>, Error> list(quint16 port, std::chrono::milliseconds timeout);
// The address of the browser's own DevTools socket (GET /json/version).
std::expected<QString, Error> browserSocket(quint16 port, std::chrono::milliseconds timeout);

// Answers of the endpoint are capped at this size.
inline constexpr qsizetype answerLimit = 1024 * 1024;

} // namespace tolvan::DevToolsEndpoint
