#include "core/Http.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QThread>

namespace tolvan::Http {
namespace {

// A jar that neither keeps nor hands out cookies.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

QNetworkAccessManager& session()
{
    Q_ASSERT(QCoreApplication::instance());
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        // The application object owns it, so it goes before the network
        // back-end's own teardown at exit.
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Qt 6 follows redirects by default; a redirect must reach the caller.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setCache(nullptr);
        manager->setCookieJar(new NoCookies(manager));
    }
    return *manager;
}

} // namespace tolvan::Http
