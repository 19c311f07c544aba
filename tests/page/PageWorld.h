#pragma once

// A drawn world for the page capture: a tall page behind a viewport, a
// browser whose scripts scroll it, and a pointer whose wheel moves it.
#include "page/PageCapture.h"
#include "platform/PageGrabber.h"
#include "platform/PointerControl.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>

namespace tolvan::test {

using Hint = ScriptableBrowser::Hint;

inline quint32 mix(quint32 x, quint32 y)
{
    quint32 h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

inline QImage drawnPage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 h = mix(quint32(x), quint32(y));
            row[x] = (h & 3) == 0 ? (0xFF000000u | (h >> 8)) : 0xFFFFFFFFu;
        }
    }
    return image;
}

// The page, its scroll position and everything done to it. Shared by the
// worker (grabs, wheel) and the main thread (scripts).
struct World {
    std::mutex mutex;
    QImage page;
    int viewW = 48;
    int viewH = 400;
    double y = 0;
    double wheelRatio = 1;    // content pixels per wheel point
    bool ignoresScroll = false;
    bool hidden = false;      // fixed elements hidden by the hide script
    std::optional<QString> metrics; // the metrics script's answer instead of the page's
    std::optional<Hint> refuse;     // every script refused so
    int scriptsUntilGone = -1;      // the browser closes after that many scripts
    bool noiseAtFirstStep = false;  // the content changes under the first step: the stitch loses it
    // A scroll bar in the viewport's right 8 columns, its thumb where the
    // page is; after a wheel step the content shows that many grabs late.
    int lateGrabs = 0;
    int grabsUntilShown = 0;
    double shownY = 0;
    QStringList scripts;
    QList<int> scrollTargets;
    QList<double> wheels;
    QList<QPoint> moves;
    std::optional<QPoint> pointer = QPoint(5, 5);

    double maxY() const { return std::max(0, page.height() - viewH); }
    void scrollTo(double top)
    {
        if (!ignoresScroll)
            y = std::clamp(top, 0.0, maxY());
    }
};

class FakeGrabber final : public PageGrabber {
public:
    explicit FakeGrabber(std::shared_ptr<World> world)
        : m_world(std::move(world))
    {
    }
    Setup prepare(const QRect&, const QSet<quint64>&) override { return {Way::window, {}}; }
    std::expected<QImage, ScreenGrabber::Error> grab() override
    {
        std::lock_guard lock(m_world->mutex);
        if (m_world->noiseAtFirstStep && m_world->scrollTargets.size() == 2) {
            QImage noise = drawnPage(m_world->viewW, m_world->viewH + 977).copy(0, 977, m_world->viewW, m_world->viewH);
            noise.invertPixels();
            return noise;
        }
        World& w = *m_world;
        if (w.lateGrabs == 0)
            return w.page.copy(0, int(w.y), w.viewW, w.viewH);
        if (w.grabsUntilShown > 0)
            --w.grabsUntilShown;
        else
            w.shownY = w.y;
        QImage view = w.page.copy(0, int(w.shownY), w.viewW, w.viewH);
        const int thumbTop = int(w.y * w.viewH / w.page.height());
        const int thumbEnd = thumbTop + w.viewH * w.viewH / w.page.height();
        for (int y = 0; y < w.viewH; ++y)
            for (int x = w.viewW - 8; x < w.viewW; ++x)
                view.setPixel(x, y, y >= thumbTop && y < thumbEnd ? 0xFF808080u : 0xFFE0E0E0u);
        return view;
    }
    void finish() override {}

private:
    std::shared_ptr<World> m_world;
};

class FakePointer final : public PointerControl {
public:
    explicit FakePointer(std::shared_ptr<World> world)
        : m_world(std::move(world))
    {
    }
    std::optional<QPoint> position() override
    {
        std::lock_guard lock(m_world->mutex);
        return m_world->pointer;
    }
    bool warp(QPoint point) override
    {
        std::lock_guard lock(m_world->mutex);
        m_world->pointer = point;
        return true;
    }
    bool move(QPoint point) override
    {
        std::lock_guard lock(m_world->mutex);
        m_world->pointer = point;
        m_world->moves.append(point);
        return true;
    }
    double wheel(QPoint, double delta) override
    {
        std::lock_guard lock(m_world->mutex);
        m_world->wheels.append(delta);
        m_world->grabsUntilShown = m_world->lateGrabs;
        m_world->scrollTo(m_world->y - delta * m_world->wheelRatio);
        return delta;
    }

private:
    std::shared_ptr<World> m_world;
};

// A browser tab over the world: the engine's scripts act on it.
inline ScriptableBrowser::Answer runScript(World& w, const QString& script)
{
    std::lock_guard lock(w.mutex);
    w.scripts.append(script);
    if (w.refuse)
        return std::unexpected(*w.refuse);
    if (w.scriptsUntilGone == 0)
        return std::unexpected(Hint::failed);
    if (w.scriptsUntilGone > 0)
        --w.scriptsUntilGone;
    if (script == PageCapture::metricsScript) {
        if (w.metrics)
            return *w.metrics;
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"h", w.page.height()},
                                                           {"vh", w.viewH},
                                                           {"vw", w.viewW},
                                                           {"y", w.y},
                                                           {"r", 1}})
                                     .toJson(QJsonDocument::Compact));
    }
    static const QRegularExpression scroll(QStringLiteral("^window\\.scrollTo\\(\\{top:(-?\\d+),behavior:'instant'\\}\\);'ok'$"));
    if (const QRegularExpressionMatch m = scroll.match(script); m.hasMatch()) {
        w.scrollTargets.append(m.captured(1).toInt());
        w.scrollTo(m.captured(1).toDouble());
        return QStringLiteral("ok");
    }
    if (script == PageCapture::hideScript) {
        w.hidden = true;
        return QStringLiteral("2");
    }
    if (script == PageCapture::restoreScript) {
        w.hidden = false;
        return QStringLiteral("2");
    }
    if (script == QStringLiteral("String(scrollY)"))
        return QString::number(w.y);
    return QString();
}

struct FakeProgress final : PageCapture::Progress {
    QList<int>* updates;
    bool* closed;
    void update(int frames) override { updates->append(frames); }
    void setShown(bool) override {}
    std::optional<QPointF> parkSpot() const override { return std::nullopt; }
    void close() override { *closed = true; }
};

// The engine's parts over the world, with waits short enough for tests.
inline PageCapture::Parts worldParts(const std::shared_ptr<World>& world, bool browser)
{
    PageCapture::Parts p;
    p.grabber = std::make_shared<FakeGrabber>(world);
    p.pointer = std::make_shared<FakePointer>(world);
    if (browser)
        p.script = [world](const QString& script) { return QtFuture::makeReadyFuture(runScript(*world, script)); };
    p.waits.activation = std::chrono::milliseconds(0);
    p.waits.firstSettle = std::chrono::milliseconds(0);
    p.waits.settlePoll = std::chrono::milliseconds(1);
    p.waits.settleFor = std::chrono::milliseconds(5);
    p.waits.movePoll = std::chrono::milliseconds(1);
    p.waits.moveFor = std::chrono::milliseconds(30);
    p.waits.placedSettle = std::chrono::milliseconds(0);
    return p;
}

} // namespace tolvan::test
