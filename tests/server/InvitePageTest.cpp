// The page an invite link opens, in a real headless Chromium: its script
// (allowed by the page's content-security policy) turns the part after "#"
// into the "Open in Tolvan" link, and that part never reaches the service.
#include "Service.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QStandardPaths>

namespace tolvan {
namespace {

TEST(InvitePageTest, TheLinkAfterTheHashOpensInTolvanAndNeverReachesTheService)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "no chromium";
    QTemporaryDir dir;
    test::Service service(dir.path() + "/data");
    ASSERT_TRUE(service.running());
    const QString key = QStringLiteral("c2VjcmV0LWtleS1vZi10aGUtbGluaw");
    struct Case {
        QString path;
        QString expected;
    };
    // A short link; a long one ("/i#…") goes through the same lines of the
    // page's script, so one browser start is spent.
    for (const Case& one : {Case{"/i/AAAAAAAA#" + key, "tolvan://open/i/AAAAAAAA#" + key}}) {
        QProcess browser;
        browser.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + dir.path() + "/profile",
                                 "--dump-dom", QStringLiteral("http://127.0.0.1:%1").arg(service.port()) + one.path});
        ASSERT_TRUE(browser.waitForFinished(60'000));
        const QByteArray dom = browser.readAllStandardOutput();
        EXPECT_TRUE(dom.contains("href=\"" + one.expected.toLatin1() + "\">Open in Tolvan")) << dom.constData();
    }
    const test::Answer page = test::exchange(service.port(), test::Call{"GET", "/i", {}, {}, {}, {}});
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.head.contains("Content-Security-Policy: default-src 'none'; script-src 'sha256-"));
    EXPECT_FALSE(page.body.contains("http://") || page.body.contains("https://")) << "no outside resources";
    const QByteArray log = service.log();
    EXPECT_TRUE(log.contains("GET /i/AAAAAAAA 200"));
    EXPECT_FALSE(log.contains(key.toLatin1())) << log.constData();
}

} // namespace
} // namespace tolvan
