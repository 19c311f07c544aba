// The capture's pure parts: its scripts, names, and where the pointer parks
// and how far the page moves, apart from the run itself.
#include "page/PageCapture.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tolvan {

const QString PageCapture::metricsScript = QStringLiteral(
    "JSON.stringify({h:Math.max(document.documentElement.scrollHeight,document.body?document.body.scrollHeight:0),"
    "vh:innerHeight,vw:innerWidth,y:scrollY,r:devicePixelRatio})");
const QString PageCapture::hideScript = QStringLiteral(
    "(function(){var n=0;document.querySelectorAll('body *').forEach(function(e){var p=getComputedStyle(e).position;"
    "if((p==='fixed'||p==='sticky')&&!e.hasAttribute('data-tolvan-hidden')){e.setAttribute('data-tolvan-hidden',"
    "e.style.visibility||'');e.style.setProperty('visibility','hidden','important');n++}});return String(n)})()");
const QString PageCapture::restoreScript = QStringLiteral(
    "(function(){var l=document.querySelectorAll('[data-tolvan-hidden]');l.forEach(function(e){e.style.visibility="
    "e.getAttribute('data-tolvan-hidden');e.removeAttribute('data-tolvan-hidden')});return String(l.length)})()");

QString PageCapture::scrollScript(double top)
{
    const qint64 whole = std::isfinite(top) ? qint64(top) : 0;
    return QStringLiteral("window.scrollTo({top:%1,behavior:'instant'});'ok'").arg(whole);
}

QString PageCapture::toString(Ending ending)
{
    switch (ending) {
    case Ending::end: return QStringLiteral("end");
    case Ending::limit: return QStringLiteral("limit");
    case Ending::changed: return QStringLiteral("changed");
    case Ending::stopped: return QStringLiteral("stopped");
    }
    return {};
}

QString PageCapture::toString(Way way)
{
    return way == Way::browser ? QStringLiteral("browser") : QStringLiteral("wheel");
}

QString PageCapture::Error::caseName() const
{
    switch (kind) {
    case Kind::cancelled: return QStringLiteral("cancelled");
    case Kind::noDisplay: return QStringLiteral("noDisplay");
    case Kind::grabFailed: return QStringLiteral("grabFailed ") + detail;
    }
    return {};
}

QString PageCapture::Error::message() const
{
    if (kind == Kind::noDisplay)
        return QCoreApplication::translate("PageCapture", "The screen with the page could not be read.");
    return QCoreApplication::translate("PageCapture", "The page could not be captured.");
}

PageCapture::Progress::~Progress() = default;

QPointF PageCapture::parkPoint(const QRectF& r, const QRectF& s)
{
    QPointF p(r.center().x(), r.top() - 6);
    if (p.y() < s.top() + 2)
        p = QPointF(r.center().x(), r.bottom() + 6);
    if (p.y() > s.bottom() - 2)
        p = QPointF(r.left() - 6, r.center().y());
    if (p.x() < s.left() + 2)
        p = QPointF(r.right() + 6, r.center().y());
    p.setX(std::clamp(p.x(), s.left() + 2, std::max(s.left() + 2, s.right() - 2)));
    p.setY(std::clamp(p.y(), s.top() + 2, std::max(s.top() + 2, s.bottom() - 2)));
    return p;
}

double PageCapture::wheelStep(double step, std::optional<int> rows, double scale, double target, double height)
{
    if (!rows || *rows < 1 || step <= 0)
        return step;
    const double ratio = (*rows / scale) / step;
    return std::min(std::max(target / std::max(ratio, 0.1), 40.0), 0.8 * height);
}

QList<int> PageCapture::browserTargets(double h, double vh)
{
    QList<int> targets;
    double y = 0;
    while (y < (h - vh) - 1 && targets.size() < 1000) {
        const double next = std::min(h - vh, y + 0.75 * vh);
        targets.append(int(next));
        y = next;
    }
    return targets;
}

} // namespace tolvan
