#include "page/PageReview.h"

#include "core/Log.h"
#include "foundation/JsonNode.h"
#include "page/PageReviewControls.h"

#include <QPromise>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvan {

namespace {

void logInfo(const QString& line)
{
    Log::write(Log::Level::info, Log::Category::capture, line);
}

qint64 whole(double points)
{
    return std::isfinite(points) ? qint64(std::trunc(points)) : 0;
}

bool withinLimit(double points)
{
    return std::isfinite(points) && std::abs(points) <= PageReview::scrollLimit;
}

bool rowCopyable(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

QRgb opaqueGrey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level)).rgba();
}

void fillRows(QImage& dst, int y, int rows, QRgb colour)
{
    const int from = std::max(0, y);
    const int to = std::min(dst.height(), y + rows);
    for (int r = from; r < to; ++r) {
        auto* line = reinterpret_cast<quint32*>(dst.scanLine(r));
        std::fill_n(line, dst.width(), quint32(colour));
    }
}

// Copies `rows` rows of `src` from `srcY` to `dst` at `dstY`, at x 0, line
// by line; where `src` is narrower the rest of the row is `background`.
// Both pictures are 32-bit: screen pixels are opaque, so the two formats of
// a grab share their bytes.
void copyRows(QImage& dst, int dstY, const QImage& src, int srcY, int rows, QRgb background)
{
    const int from = std::max({0, -dstY, -srcY});
    const int to = std::min({rows, dst.height() - dstY, src.height() - srcY});
    const int width = std::min(dst.width(), src.width());
    for (int i = from; i < to; ++i) {
        auto* line = reinterpret_cast<quint32*>(dst.scanLine(dstY + i));
        std::memcpy(line, src.constScanLine(srcY + i), size_t(width) * 4);
        std::fill(line + width, line + dst.width(), quint32(background));
    }
}

QImage copyable(const QImage& image)
{
    return image.isNull() || rowCopyable(image.format()) ? image
                                                         : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The page picture as pictures stacked on one another: the stitched page at
// the top, then the stops' frames that reach below it, later ones over
// earlier ones; grey where none lies. Rows are drawn from it without the
// whole page being made first.
struct PageLayers {
    struct Layer {
        QImage image;
        int top = 0;
    };
    int width = 0;
    int height = 0;
    QImage whole; // the page as it is, when the stitched picture is it
    QList<Layer> layers;

    // Draws the page's rows [from, from + rows) into `dst` at `dstY`.
    void draw(QImage& dst, int dstY, int from, int rows) const
    {
        const QRgb background = opaqueGrey(0.08);
        QList<int> edges{from, from + rows};
        for (const Layer& l : layers)
            for (const int edge : {l.top, l.top + l.image.height()})
                if (edge > from && edge < from + rows)
                    edges.append(edge);
        std::sort(edges.begin(), edges.end());
        for (qsizetype i = 0; i + 1 < edges.size(); ++i) {
            const int a = edges[i];
            const int b = edges[i + 1];
            if (a >= b)
                continue;
            const Layer* over = nullptr;
            for (qsizetype k = layers.size() - 1; k >= 0 && !over; --k)
                if (a >= layers[k].top && a < layers[k].top + layers[k].image.height())
                    over = &layers[k];
            if (over)
                copyRows(dst, dstY + a - from, over->image, a - over->top, b - a, background);
            else
                fillRows(dst, dstY + a - from, b - a, background);
        }
    }
};

std::optional<PageLayers> pageLayers(const QImage& stitched, const QList<PageReview::Stop>& stops, double scale)
{
    PageLayers page;
    page.width = stitched.isNull() ? 0 : stitched.width();
    qint64 height = stitched.isNull() ? 0 : stitched.height();
    if (stitched.isNull())
        for (const PageReview::Stop& stop : stops)
            if (!stop.frame.isNull()) {
                page.width = stop.frame.width();
                break;
            }
    QList<qint64> offsets;
    for (const PageReview::Stop& stop : stops) {
        // To the nearest row: the offset is a whole number of pixels that
        // arrives as a product of points and a ratio (63 as 62.99999…);
        // cut off, the frame would sit a row high and repeat one.
        const qint64 off = qint64(std::llround(scale * stop.y));
        offsets.append(off);
        if (!stop.frame.isNull())
            height = std::max(height, stop.frame.height() + off);
    }
    if (page.width < 1 || height < 1)
        return std::nullopt;
    const int H = int(std::min<qint64>(height, PageReview::pageRowLimit));
    if (!stitched.isNull() && stitched.height() >= H) {
        page.height = stitched.height();
        page.whole = stitched;
        page.layers.append({copyable(stitched), 0});
        return page;
    }
    page.height = H;
    const int stitchedHeight = stitched.isNull() ? 0 : stitched.height();
    if (!stitched.isNull())
        page.layers.append({copyable(stitched), 0});
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const PageReview::Stop& stop = stops[i];
        if (stop.frame.isNull() || stop.frame.height() + offsets[i] <= stitchedHeight || offsets[i] >= H)
            continue;
        page.layers.append({copyable(stop.frame), int(offsets[i])});
    }
    return page;
}

QImage canvas(int width, int height, const PageLayers& page)
{
    const QImage::Format format = page.layers.isEmpty() ? QImage::Format_ARGB32_Premultiplied
                                                        : page.layers.first().image.format();
    if (width < 1 || height < 1)
        return {};
    return QImage(width, height, format);
}

} // namespace

const QString PageReview::probeScript = QStringLiteral(
    "JSON.stringify({h:Math.max(document.documentElement.scrollHeight,document.body?document.body.scrollHeight:0),"
    "vw:innerWidth,vh:innerHeight,y:scrollY,r:devicePixelRatio})");
const QString PageReview::scrollScript = QStringLiteral("String(scrollY)");

QFuture<std::expected<PageReview::Info, ScriptableBrowser::Hint>> PageReview::probe(const Script& script)
{
    using Result = std::expected<Info, ScriptableBrowser::Hint>;
    if (!script)
        return QtFuture::makeReadyFuture<Result>(std::unexpected(ScriptableBrowser::Hint::failed));
    return script(probeScript).then([](const ScriptableBrowser::Answer& answer) -> Result {
        if (!answer)
            return std::unexpected(answer.error());
        if (const std::optional<Info> info = readInfo(*answer))
            return *info;
        return std::unexpected(ScriptableBrowser::Hint::failed);
    });
}

std::optional<PageReview::Info> PageReview::readInfo(const QString& answer)
{
    // The page's answer is five numbers; a few dozen values are plenty.
    const std::optional<JsonNode> object = JsonNode::parse(answer.toUtf8(), JsonNode::Limits{64});
    if (!object || object->type != JsonNode::Type::object)
        return std::nullopt;
    for (const auto& [key, value] : object->members)
        if (value.type != JsonNode::Type::number)
            return std::nullopt;
    const auto number = [&](const char* key, double fallback) {
        const JsonNode* value = object->member(QLatin1StringView(key));
        return value ? value->number : fallback;
    };
    if (!object->member(QLatin1StringView("h")) || !object->member(QLatin1StringView("vw"))
        || !object->member(QLatin1StringView("vh")))
        return std::nullopt;
    Info info;
    info.h = number("h", 0);
    info.vw = number("vw", 0);
    info.vh = number("vh", 0);
    info.y = number("y", 0);
    info.r = number("r", 2);
    // A ratio of 0 or less would fold the viewport to nothing.
    if (!(info.vw > 0) || !(info.vh > 0) || !(info.r > 0))
        return std::nullopt;
    return info;
}

std::optional<double> PageReview::readScroll(const QString& answer)
{
    static const QRegularExpression decimal(QStringLiteral("\\A-?(\\d+(\\.\\d*)?|\\.\\d+)\\z"));
    if (!decimal.match(answer).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = answer.toDouble(&ok);
    if (!ok || !withinLimit(value))
        return std::nullopt;
    return value;
}

QRectF PageReview::browserViewport(const QRectF& window, const Info& info, double pointsPerPixel)
{
    const double width = std::min(info.vw * pointsPerPixel, window.width());
    const double x = std::abs(width - window.width()) < 4 ? window.left() : window.right() - width;
    const double height = std::min(info.vh * pointsPerPixel, window.height());
    return QRectF(x, window.bottom() - height, width, height);
}

PageReview::PageReview(Browser browser, const QRectF& window, const Info& info, const Screen& screen)
    : m_source(std::move(browser))
    , m_screen(screen)
    , m_context(std::make_unique<QObject>())
{
    m_pointsPerPixel = info.r / (screen.scale > 0 ? screen.scale : 1);
    m_viewport = browserViewport(window, info, m_pointsPerPixel);
}

PageReview::PageReview(AXScroller app, const QRectF& window, const Screen& screen)
    : m_source(std::move(app))
    , m_screen(screen)
    , m_context(std::make_unique<QObject>())
{
    const QRectF meet = std::get<AXScroller>(m_source).frame().intersected(window);
    m_viewport = meet.isEmpty() ? window : meet;
}

PageReview::~PageReview()
{
    closeBar();
}

std::optional<ScriptableBrowser> PageReview::browser() const
{
    if (const Browser* b = std::get_if<Browser>(&m_source))
        return b->browser;
    return std::nullopt;
}

std::optional<QString> PageReview::windowTitle() const
{
    if (const Browser* b = std::get_if<Browser>(&m_source))
        return b->windowTitle;
    return std::nullopt;
}

QString PageReview::kind() const
{
    if (const Browser* b = std::get_if<Browser>(&m_source))
        return b->browser.name + QStringLiteral(" · JavaScript");
    return std::get<AXScroller>(m_source).kind();
}

QFuture<std::optional<double>> PageReview::scrollY()
{
    if (const Browser* b = std::get_if<Browser>(&m_source)) {
        if (!b->script)
            return QtFuture::makeReadyFuture(std::optional<double>());
        const double ratio = m_pointsPerPixel;
        return b->script(scrollScript).then([ratio](const ScriptableBrowser::Answer& answer) -> std::optional<double> {
            if (!answer)
                return std::nullopt;
            const std::optional<double> y = readScroll(*answer);
            if (!y || !withinLimit(*y * ratio))
                return std::nullopt;
            return *y * ratio;
        });
    }
    return readApp(std::get<AXScroller>(m_source), true);
}

QFuture<std::optional<double>> PageReview::readApp(AXScroller scroller, bool again)
{
    auto promise = std::make_shared<QPromise<std::optional<double>>>();
    promise->start();
    QFuture<std::optional<double>> future = promise->future();
    const auto give = [promise](std::optional<double> y) {
        promise->addResult(y);
        promise->finish();
    };
    // Ending with the review (its context gone) answers none.
    const auto orNone = [give] { give(std::nullopt); };
    scroller.read()
        .then(m_context.get(),
              [this, scroller, again, give](const std::optional<double>& y) mutable {
                  if (y && withinLimit(*y)) {
                      give(*y);
                      return;
                  }
                  if (!again || !m_findScroller) {
                      give(std::nullopt);
                      return;
                  }
                  m_findScroller(scroller.frame())
                      .then(m_context.get(),
                            [this, scroller, give](const std::optional<AXScroller>& found) mutable {
                                if (!found || found->pid() != scroller.pid()) {
                                    give(std::nullopt);
                                    return;
                                }
                                scroller.adopt(*found);
                                readApp(scroller, false).then([give](const std::optional<double>& y) { give(y); });
                            })
                      .onCanceled([give] { give(std::nullopt); });
              })
        .onCanceled(orNone);
    return future;
}

void PageReview::add(const QList<Captured::Region>& regions, double scrolledBy, const QImage& frozen,
                     const QSizeF& screenSize)
{
    const double s = scrolledBy;
    for (const Captured::Region& region : regions) {
        Captured::Region place = region;
        const QRectF g = region.globalRect;
        place.localRect = QRectF(g.left() - m_viewport.left(), s + g.top() - m_viewport.top(), g.width(), g.height());
        place.textTokens = 0;
        m_places.append(place);
    }
    // Where the frozen screen lies: its areas know both their global and
    // their screen-local place.
    const QPointF origin = regions.isEmpty() ? m_screen.frame.topLeft()
                                             : regions.first().globalRect.topLeft() - regions.first().localRect.topLeft();
    m_stops.append(Stop{int(regions.size()), s, viewportFrame(frozen, screenSize, origin)});
    logInfo(QStringLiteral("page review: stop %1 · %2 area(s) at %3 pt")
                .arg(m_stops.size())
                .arg(regions.size())
                .arg(whole(s)));
    if (m_bar)
        m_bar->update(int(m_places.size()));
}

bool PageReview::undo()
{
    if (m_stops.isEmpty())
        return false;
    const Stop last = m_stops.takeLast();
    m_places.resize(std::max<qsizetype>(0, m_places.size() - last.count));
    return true;
}

QImage PageReview::viewportFrame(const QImage& frozen, const QSizeF& screenSize, const QPointF& frozenOrigin) const
{
    // A stop frozen on another screen shows other pixels at these places.
    if (frozen.isNull() || !(screenSize.width() > 0) || !(screenSize.height() > 0)
        || std::abs(screenSize.width() - m_screen.frame.width()) >= 1
        || std::abs(frozenOrigin.x() - m_screen.frame.left()) >= 1
        || std::abs(frozenOrigin.y() - m_screen.frame.top()) >= 1)
        return {};
    const QRectF local = m_viewport.translated(-m_screen.frame.topLeft());
    const double sx = frozen.width() / screenSize.width();
    const double sy = frozen.height() / screenSize.height();
    // Each edge to the nearest pixel: the viewport's edges are whole pixels
    // that arrive as products of points and ratios (504 as 503.99999…);
    // rounded outward, the cut would take a row of the browser's own bar
    // along, a line across the page at the frame's top.
    const auto px = [](double v) { return int(std::lround(v)); };
    const QRect cut = QRect(QPoint(px(local.left() * sx), px(local.top() * sy)),
                            QPoint(px(local.right() * sx) - 1, px(local.bottom() * sy) - 1))
                          .intersected(frozen.rect());
    if (cut.isEmpty())
        return {};
    // A copy of its own, so the stop's frozen screen need not be kept.
    return frozen.copy(cut).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> PageReview::page(const QImage& stitched, double scale) const
{
    const std::optional<PageLayers> layers = pageLayers(stitched, m_stops, scale);
    if (!layers)
        return std::nullopt;
    if (!layers->whole.isNull())
        return layers->whole;
    QImage image = canvas(layers->width, layers->height, *layers);
    if (image.isNull())
        return stitched.isNull() ? std::nullopt : std::optional<QImage>(stitched);
    layers->draw(image, 0, 0, layers->height);
    return image;
}

std::optional<PageReview::Overview> PageReview::overview(const QImage& stitched, double scale) const
{
    const std::optional<PageLayers> layers = pageLayers(stitched, m_stops, scale);
    if (!layers)
        return std::nullopt;
    // The page itself is made only when it is the answer.
    const auto unchanged = [&]() -> std::optional<Overview> {
        const std::optional<QImage> picture = page(stitched, scale);
        if (!picture)
            return std::nullopt;
        return Overview{*picture, m_places};
    };
    if (!(scale > 0))
        return unchanged();
    const double A = layers->height / scale;
    const double vh = m_viewport.height();

    struct Span {
        double low = 0;
        double high = 0;
        double shift = 0;
    };
    QList<Span> spans;
    const auto seen = [&](double low, double high) {
        low = std::clamp(low, 0.0, A);
        high = std::clamp(high, 0.0, A);
        if (low < high)
            spans.append({low, high, 0});
    };
    for (const Stop& stop : m_stops)
        seen(stop.y, stop.y + vh);
    if (!stitched.isNull())
        seen(0, stitched.height() / scale);
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.low < b.low; });
    QList<Span> stretches;
    for (const Span& span : std::as_const(spans)) {
        if (!stretches.isEmpty() && span.low - stretches.back().high < 0.25 * vh)
            stretches.back().high = std::max(stretches.back().high, span.high);
        else
            stretches.append(span);
    }
    if (stretches.isEmpty() || (stretches.size() == 1 && stretches[0].low <= 1 && stretches[0].high >= A - 1))
        return unchanged();

    double total = gap * double(stretches.size() - 1);
    for (const Span& s : std::as_const(stretches))
        total += s.high - s.low;
    QImage image = canvas(layers->width, int(std::lround(scale * total)), *layers);
    if (image.isNull())
        return unchanged();
    const QRgb between = opaqueGrey(0.32);
    double o = 0;
    int written = 0;
    for (Span& s : stretches) {
        const int top = int(std::lround(scale * o));
        const int from = int(std::lround(scale * s.low));
        const int rows = std::min(int(std::lround(scale * (s.high - s.low))), layers->height - from);
        fillRows(image, written, top - written, between);
        layers->draw(image, top, from, rows);
        written = std::max(written, top + rows);
        s.shift = o - s.low;
        o += s.high - s.low + gap;
    }
    fillRows(image, written, image.height() - written, between);
    Overview result{image, m_places};
    for (Captured::Region& place : result.places) {
        const double middle = place.localRect.center().y();
        const Span* chosen = nullptr;
        for (const Span& s : std::as_const(stretches))
            if (middle >= s.low && middle <= s.high) {
                chosen = &s;
                break;
            }
        if (!chosen)
            for (const Span& s : std::as_const(stretches))
                if (!chosen || std::abs(s.low - middle) < std::abs(chosen->low - middle))
                    chosen = &s;
        place.localRect.translate(0, chosen->shift);
    }
    logInfo(QStringLiteral("page review: overview keeps %1 stretch(es) of the page, %2 of %3 pt")
                .arg(stretches.size())
                .arg(qint64(std::trunc(total)))
                .arg(qint64(std::trunc(A))));
    return result;
}

void PageReview::setBar(std::unique_ptr<PageReviewControls> bar)
{
    closeBar();
    m_bar = std::move(bar);
}

void PageReview::closeBar()
{
    if (m_bar)
        m_bar->close();
    m_bar.reset();
}

} // namespace tolvan
