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
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Its network thread delivers events through the application
        // object, which it reads without a lock: the thread must have ended
        // before the application object starts to go. As a child of the
        // application it would only go at the very end, while that thread
        // may still be at work (an answer arriving, a kept connection
        // closing), and the program would crash on its way out. Cleanup
        // routines run first in the application object's destructor.
        qAddPostRoutine([] { delete manager.data(); });
        // Qt 6 follows redirects by default; a redirect must reach the caller.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setCache(nullptr);
        manager->setCookieJar(new NoCookies(manager));
    }
    return *manager;
}

} // namespace tolvan::Http
