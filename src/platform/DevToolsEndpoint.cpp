#include "platform/DevToolsEndpoint.h"

#include "foundation/JsonNode.h"
#include "platform/LoopbackHttp.h"
#include "platform/XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

namespace tolvan::DevToolsEndpoint {
namespace {

constexpr qsizetype commandLineLimit = 256 * 1024;
constexpr qsizetype portFileLimit = 4096;
// The answers come from whatever listens on the port, so each read stops at
// a count of values fitted to what it expects. A target is some ten values:
// 32,768 leave room for thousands of tabs, workers and frames.
constexpr JsonNode::Limits listLimits{32768};
// The version answer is half a dozen strings.
constexpr JsonNode::Limits versionLimits{256};

// The value of the last `--name=value` among `arguments`: Chromium lets a
// later switch override an earlier one.
std::optional<QByteArray> switchValue(const QList<QByteArray>& arguments, const QByteArray& name)
{
    const QByteArray prefix = "--" + name + "=";
    std::optional<QByteArray> value;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--")
            break; // what follows are addresses to open, not switches
        if (arguments[i].startsWith(prefix))
            value = arguments[i].mid(prefix.size());
    }
    return value;
}

std::optional<quint16> portNumber(const QByteArray& text)
{
    bool ok = false;
    const uint n = text.trimmed().toUInt(&ok);
    if (!ok || n == 0 || n > 65535)
        return std::nullopt;
    return quint16(n);
}

// The profile folder a browser uses when no --user-data-dir is given,
// below the XDG config folder.
QString defaultProfile(const QString& bundleID)
{
    static const QList<std::pair<QStringList, QString>> folders{
        {{"google-chrome", "Google-chrome", "com.google.Chrome"}, "google-chrome"},
        {{"google-chrome-beta", "Google-chrome-beta", "com.google.Chrome.beta"}, "google-chrome-beta"},
        {{"google-chrome-unstable", "Google-chrome-unstable", "com.google.Chrome.canary"}, "google-chrome-unstable"},
        {{"chromium", "chromium-browser", "Chromium", "org.chromium.Chromium"}, "chromium"},
        {{"brave-browser", "Brave-browser", "com.brave.Browser"}, "BraveSoftware/Brave-Browser"},
        {{"microsoft-edge", "Microsoft-edge", "com.microsoft.Edge", "com.microsoft.edgemac"}, "microsoft-edge"},
        {{"vivaldi-stable", "Vivaldi-stable", "com.vivaldi.Vivaldi"}, "vivaldi"},
    };
    for (const auto& [ids, folder] : folders)
        if (ids.contains(bundleID))
            return XdgPaths::configHome() + u'/' + folder;
    return {};
}

QByteArray readCapped(const QString& path, qsizetype limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

std::expected<JsonNode, Error> getJson(quint16 port, const QByteArray& path, JsonNode::Limits limits,
                                       std::chrono::milliseconds timeout)
{
    const std::expected<QByteArray, LoopbackHttp::Error> answer = LoopbackHttp::get(port, path, timeout, answerLimit);
    if (!answer)
        return std::unexpected(answer.error());
    std::optional<JsonNode> document = JsonNode::parse(*answer, limits);
    if (!document)
        return std::unexpected(EBADMSG);
    return std::move(*document);
}

// The member's text; empty when it is missing or not a string.
QString text(const JsonNode& object, QLatin1StringView key)
{
    const JsonNode* value = object.member(key);
    return value && value->type == JsonNode::Type::string ? value->string : QString();
}

} // namespace

std::optional<Process> process(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    const QByteArray commandLine = readCapped(proc + QStringLiteral("/cmdline"), commandLineLimit);
    if (commandLine.isEmpty())
        return std::nullopt; // the process is gone
    QList<QByteArray> arguments = commandLine.split('\0');
    while (arguments.size() > 1 && arguments.last().isEmpty())
        arguments.removeLast();
    // A windowed Chromium rewrites its command line into one string, its
    // arguments joined by blanks: split that back into its switches.
    if (arguments.size() == 1 && arguments.first().contains(" --"))
        arguments = arguments.first().split(' ');
    return Process{arguments, QFileInfo(proc + QStringLiteral("/cwd")).symLinkTarget()};
}

std::optional<quint16> port(const QList<QByteArray>& arguments, const QString& workingDir, const QString& bundleID)
{
    if (const std::optional<QByteArray> named = switchValue(arguments, "remote-debugging-port"))
        if (const std::optional<quint16> port = portNumber(*named))
            return port;
    // Port 0 (the browser picks one) or none on the command line: the
    // browser writes the port it listens on into its profile folder.
    QString profile;
    if (const std::optional<QByteArray> dir = switchValue(arguments, "user-data-dir"); dir && !dir->isEmpty())
        profile = QDir(workingDir).absoluteFilePath(QFile::decodeName(*dir));
    else
        profile = defaultProfile(bundleID);
    if (profile.isEmpty())
        return std::nullopt;
    const QByteArray written = readCapped(profile + QStringLiteral("/DevToolsActivePort"), portFileLimit);
    return portNumber(written.left(written.indexOf('\n')));
}

std::expected<QList<Target>, Error> list(quint16 port, std::chrono::milliseconds timeout)
{
    const std::expected<JsonNode, Error> document = getJson(port, "/json/list", listLimits, timeout);
    if (!document)
        return std::unexpected(document.error());
    if (document->type != JsonNode::Type::array)
        return std::unexpected(EBADMSG);
    QList<Target> targets;
    targets.reserve(qsizetype(document->elements.size()));
    for (const JsonNode& entry : document->elements) {
        if (entry.type != JsonNode::Type::object)
            continue;
        targets.append(Target{text(entry, QLatin1StringView("id")), text(entry, QLatin1StringView("type")),
                              text(entry, QLatin1StringView("title")), text(entry, QLatin1StringView("url"))});
    }
    return targets;
}

std::expected<QString, Error> browserSocket(quint16 port, std::chrono::milliseconds timeout)
{
    const std::expected<JsonNode, Error> document = getJson(port, "/json/version", versionLimits, timeout);
    if (!document)
        return std::unexpected(document.error());
    const QString address = text(*document, QLatin1StringView("webSocketDebuggerUrl"));
    if (!address.startsWith(QLatin1String("ws://")))
        return std::unexpected(EBADMSG);
    return address;
}

} // namespace tolvan::DevToolsEndpoint
