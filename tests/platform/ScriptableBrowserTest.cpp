// The address of a browser's tab through its debugging endpoint: a child
// process with the port on its command line plays the browser, a loopback
// HTTP server its endpoint.
#include "platform/ScriptableBrowser.h"

#include "platform/DevToolsDouble.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>

#include <cerrno>
#include <future>

namespace tolvan {
namespace {

using test::Endpoint;
using test::FakeBrowser;
using test::http;
using test::pages;

// frontTabURL() on a worker thread while this one serves the endpoint.
struct Lookup {
    std::optional<QString> address;
    QStringList log;
};
Lookup lookUp(const ScriptableBrowser& browser, const QString& title)
{
    Lookup result;
    std::future<std::optional<QString>> running = std::async(std::launch::async, [&] {
        return browser.frontTabURL(title, [&](const QString& line) { result.log.append(line); });
    });
    EXPECT_TRUE(test::waitUntil(
        [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    result.address = running.get();
    return result;
}

// A port that nobody listens on.
quint16 deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

const QString figmaTitle = "Checkout flow – Figma";
const QString figmaAddress = "https://www.figma.com/design/AbC123/Checkout-flow?node-id=1-2";

TEST(ScriptableBrowserTest, FindsTheTabOfTheShotWindowThroughTheCommandLinePort)
{
    Endpoint endpoint(http(200, pages({{"page", "Figma", "https://www.figma.com/files/recent"},
                                       {"service_worker", figmaTitle + " (worker)", "https://www.figma.com/sw.js"},
                                       {"page", figmaTitle, figmaAddress},
                                       {"page", "Mail", "https://mail.example.com/"}})));
    FakeBrowser chrome({"--no-first-run", QString("--remote-debugging-port=%1").arg(endpoint.port())});
    const ScriptableBrowser browser{"google-chrome", "Google Chrome", chrome.pid()};

    // The window's title holds the page's (browser name appended), or the
    // page's holds the window's; the longest matching title wins.
    for (const QString& title : {figmaTitle + " - Google Chrome", QString("Checkout flow")}) {
        const Lookup found = lookUp(browser, title);
        EXPECT_EQ(found.address, figmaAddress) << title.toStdString();
        EXPECT_TRUE(found.log.isEmpty());
    }
    ASSERT_FALSE(endpoint.requestLines.isEmpty());
    EXPECT_EQ(endpoint.requestLines.first(), "GET /json/list HTTP/1.1");

    // A windowed Chromium's command line: one string, switches joined by blanks.
    FakeBrowser windowed({"--no-first-run", QString("--remote-debugging-port=%1").arg(endpoint.port())}, true);
    const ScriptableBrowser headed{"chromium", "Chromium", windowed.pid()};
    EXPECT_EQ(lookUp(headed, figmaTitle + " - Chromium").address, figmaAddress);

    for (const QString& title : {QString("Slides - Google Chrome"), QString()}) {
        const Lookup other = lookUp(browser, title);
        EXPECT_FALSE(other.address);
        EXPECT_EQ(other.log, QStringList{"browser address: the window shot is not the front one"});
    }

    // Entries of another shape are passed over: not an object, an address
    // that is no string, a type that is no string.
    Endpoint odd(http(200, R"([7, {"type": "page", "title": "Checkout flow", "url": 5},)"
                           R"( {"type": ["page"], "title": "Checkout flow", "url": "https://a.example/"},)"
                           R"( {"type": "page", "title": "Checkout", "url": "https://b.example/"}])"));
    FakeBrowser oddChrome({QString("--remote-debugging-port=%1").arg(odd.port())});
    EXPECT_EQ(lookUp({"google-chrome", "Google Chrome", oddChrome.pid()}, figmaTitle).address,
              QString("https://b.example/"));
}

TEST(ScriptableBrowserTest, BadEndpointsGiveNoAddressAndOneLine)
{
    Endpoint junk(http(200, "<html>not a list</html>"));
    Endpoint object(http(200, R"({"title": "a list it is not"})"));
    Endpoint missing(http(404, "no such thing"));
    Endpoint huge(http(200, QByteArray(10 * 1024 * 1024, '[')));
    // Small in bytes, but more values than thousands of tabs would make.
    Endpoint numerous(http(200, "[" + QByteArray("0,").repeated(40000) + "0]"));
    Endpoint silent(std::nullopt);
    Endpoint noise("\x16\x03\x01 garbage without a head, then nothing");
    Endpoint endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(10 * 1024 * 1024, ' '));

    struct Case {
        const char* what;
        quint16 port;
        int error;
    };
    const Case cases[] = {
        {"dead port", deadPort(), ECONNREFUSED},
        {"not JSON", junk.port(), EBADMSG},
        {"not a list", object.port(), EBADMSG},
        {"404", missing.port(), 404},
        {"10 MiB with its length", huge.port(), EMSGSIZE},
        {"40,001 values", numerous.port(), EBADMSG},
        {"10 MiB without a length", endless.port(), EMSGSIZE},
        {"not HTTP", noise.port(), EBADMSG},
        {"never answers", silent.port(), ETIMEDOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBrowser chrome({QString("--remote-debugging-port=%1").arg(c.port)});
        const QElapsedTimer took = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        const Lookup found = lookUp({"chromium", "Chromium", chrome.pid()}, figmaTitle);
        EXPECT_FALSE(found.address);
        EXPECT_EQ(found.log, QStringList{QString("browser address: error %1").arg(c.error)});
        EXPECT_LT(took.elapsed(), 20'000); // the lookup's own limit ends it, with room for a loaded machine
    }
}

TEST(ScriptableBrowserTest, ThePortFileOfTheProfileWhenTheCommandLineHasNone)
{
    Endpoint endpoint(http(200, pages({{"page", figmaTitle, figmaAddress}})));
    const QByteArray portFile = QByteArray::number(endpoint.port()) + "\n/devtools/browser/1b2c\n";
    QTemporaryDir profile;
    test::writeFile(profile.filePath("DevToolsActivePort"), portFile);
    // The default profile of Chromium under the test's XDG config folder.
    test::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/chromium/DevToolsActivePort", portFile);

    {
        // Port 0: the browser chose one and wrote it into its profile.
        FakeBrowser chrome({"--remote-debugging-port=0", "--user-data-dir=" + profile.path()});
        EXPECT_EQ(lookUp({"google-chrome", "Google Chrome", chrome.pid()}, figmaTitle).address, figmaAddress);
    }
    {
        FakeBrowser chromium({"--remote-debugging-port=0"});
        EXPECT_EQ(lookUp({"chromium", "Chromium", chromium.pid()}, figmaTitle).address, figmaAddress);
    }
    {
        // Neither: a browser without a debugging port (Brave's default
        // profile holds no port file here).
        FakeBrowser brave({"--no-first-run"});
        const Lookup found = lookUp({"brave-browser", "Brave", brave.pid()}, figmaTitle);
        EXPECT_FALSE(found.address);
        EXPECT_EQ(found.log, QStringList{"browser address: not allowed (no debugging port)"});
    }
    // No process id, or a process that is gone: nothing, and nothing to say.
    EXPECT_EQ(lookUp({"chromium", "Chromium", std::nullopt}, figmaTitle).log, QStringList());
    qint32 gone = 0;
    {
        FakeBrowser ended({"--remote-debugging-port=" + QString::number(endpoint.port())});
        gone = ended.pid();
    }
    const Lookup afterEnd = lookUp({"chromium", "Chromium", gone}, figmaTitle);
    EXPECT_FALSE(afterEnd.address);
    EXPECT_TRUE(afterEnd.log.isEmpty());
}

TEST(ScriptableBrowserTest, DebuggingPortFromTheArguments)
{
    QTemporaryDir home;
    test::writeFile(home.filePath("profiles/work/DevToolsActivePort"), "9333\n/devtools/browser/x\n");
    test::writeFile(home.filePath("bad/DevToolsActivePort"), "99999\n");
    const ScriptableBrowser browser{"vivaldi-stable", "Vivaldi", 1};
    struct Case {
        QList<QByteArray> arguments;
        std::optional<quint16> port;
    };
    const Case cases[] = {
        {{"chrome", "--remote-debugging-port=9222"}, 9222},
        // A later switch overrides an earlier one.
        {{"chrome", "--remote-debugging-port=1", "--remote-debugging-port=9223"}, 9223},
        // After "--" come addresses, not switches.
        {{"chrome", "--", "--remote-debugging-port=9224"}, std::nullopt},
        {{"chrome", "--remote-debugging-port=70000"}, std::nullopt},
        {{"chrome", "--remote-debugging-port=x"}, std::nullopt},
        // A relative profile folder is the process's working folder's.
        {{"chrome", "--remote-debugging-port=0", "--user-data-dir=profiles/work"}, 9333},
        {{"chrome", "--user-data-dir=" + home.filePath("profiles/work").toUtf8()}, 9333},
        {{"chrome", "--user-data-dir=" + home.filePath("bad").toUtf8()}, std::nullopt},
        {{"chrome", "--user-data-dir=" + home.filePath("none").toUtf8()}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(browser.debuggingPort(c.arguments, home.path()), c.port);
    }
}

} // namespace
} // namespace tolvan
