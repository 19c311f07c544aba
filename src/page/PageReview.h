#pragma once

#include "capture/Captured.h"
#include "page/AXScroller.h"
#include "platform/ScriptableBrowser.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tolvan {

class PageReviewControls;

// One run of edits along a page: the user scrolls a page longer than the
// screen and marks places at stops; at the end the whole page is captured
// and every place is laid onto it. The review knows where the page's scroll
// position comes from (a scriptable browser, or a scroll area that tells
// it through accessibility), where the page's visible part sits on the
// screen, and collects the places and stops. It composes the page picture
// and an overview that keeps only the stretches of the page that were
// seen. Main thread; nothing of it is stored.
//
// Coordinates: screen rectangles are Qt global points; page coordinates are
// points from the page's top-left corner (x from the viewport's left edge,
// y from the top of the document). A page picture has `scale` pixels per
// point.
class PageReview {
public:
    // Runs a script in the browser's front tab.
    using Script = std::function<QFuture<ScriptableBrowser::Answer>(const QString& script)>;
    struct Browser {
        ScriptableBrowser browser;
        std::optional<QString> windowTitle; // of the window the page is in
        Script script;
    };
    using Source = std::variant<Browser, AXScroller>;

    // The browser's answer to the probe: page height, viewport width and
    // height and scroll offset in CSS pixels, and the device pixel ratio.
    struct Info {
        double h = 0;
        double vw = 0;
        double vh = 0;
        double y = 0;
        double r = 2;
        bool operator==(const Info&) const = default;
    };

    struct Stop {
        int count = 0;  // places added at this stop
        double y = 0;   // scroll offset in points when it was taken
        QImage frame;   // the viewport's pixels then; null when it could not be cut
    };

    struct Overview {
        QImage image;
        QList<Captured::Region> places;
    };

    // The review's screen: its frame (global points) and pixels per point.
    struct Screen {
        QRectF frame;
        QRectF visibleFrame;
        double scale = 1;
    };

    static const QString probeScript;
    static const QString scrollScript;
    // Scroll offsets beyond this many points are no reading: no page that
    // can be captured is that long, and the pixel rows must stay countable.
    static constexpr double scrollLimit = 10'000'000;
    static constexpr int pageRowLimit = 30000;
    static constexpr double gap = 40;

    // Runs the probe through `script`; a refusal is the browser's hint, an
    // answer that is not what readInfo() takes is `failed`.
    static QFuture<std::expected<Info, ScriptableBrowser::Hint>> probe(const Script& script);
    // The probe's answer text: JSON of numbers with "h", "vw" and "vh"
    // (the sizes above 0); "y" defaults to 0 and "r" to 2.
    static std::optional<Info> readInfo(const QString& answer);
    // The answer to the scroll script: a decimal number as a whole, finite
    // and within scrollLimit.
    static std::optional<double> readScroll(const QString& answer);
    // A browser page's viewport in the selected rectangle `window`, its
    // points per CSS pixel being `pointsPerPixel`.
    static QRectF browserViewport(const QRectF& window, const Info& info, double pointsPerPixel);

    PageReview(Browser browser, const QRectF& window, const Info& info, const Screen& screen);
    PageReview(AXScroller app, const QRectF& window, const Screen& screen);
    ~PageReview();
    PageReview(const PageReview&) = delete;
    PageReview& operator=(const PageReview&) = delete;

    const Source& source() const { return m_source; }
    QRectF viewport() const { return m_viewport; }
    const Screen& screen() const { return m_screen; }
    double pointsPerPixel() const { return m_pointsPerPixel; }
    const QList<Captured::Region>& places() const { return m_places; }
    const QList<Stop>& stops() const { return m_stops; }
    std::optional<ScriptableBrowser> browser() const;
    std::optional<QString> windowTitle() const;

    // "<browser> · JavaScript", or the scroll area's "<app> · AXScrollArea".
    QString kind() const;

    // The scroll offset in points now, or none. An application's scroll
    // area that stops answering is looked up once more over its last frame
    // and taken over when it belongs to the same process.
    QFuture<std::optional<double>> scrollY();
    // How a lost scroll area is looked for again; none: it is not (the page
    // flows hand the desktop's).
    void setScrollerFinder(std::function<QFuture<std::optional<AXScroller>>(QRectF)> find)
    {
        m_findScroller = std::move(find);
    }

    // Records one stop: its areas (as the stop made them, secrets and
    // covers painted) become places in page coordinates, and the
    // viewport's pixels are cut from the stop's frozen screen.
    void add(const QList<Captured::Region>& regions, double scrolledBy, const QImage& frozen,
             const QSizeF& screenSize);
    // Takes the last stop and its places back; false when there is none.
    bool undo();

    // The page picture: the stitched page (may be null) with the stops' own
    // frames below where it ends; none when it would have no size.
    std::optional<QImage> page(const QImage& stitched, double scale) const;
    // The seen stretches of the page one under another with grey gaps, and
    // the places moved onto them; the page itself when it was all seen.
    std::optional<Overview> overview(const QImage& stitched, double scale) const;

    // The bar while it is shown; closeBar() hides and forgets it.
    void setBar(std::unique_ptr<PageReviewControls> bar);
    PageReviewControls* bar() const { return m_bar.get(); }
    void closeBar();

private:
    QImage viewportFrame(const QImage& frozen, const QSizeF& screenSize, const QPointF& frozenOrigin) const;
    QFuture<std::optional<double>> readApp(AXScroller scroller, bool again);

    Source m_source;
    QRectF m_viewport;
    Screen m_screen;
    double m_pointsPerPixel = 1;
    QList<Captured::Region> m_places;
    QList<Stop> m_stops;
    std::unique_ptr<PageReviewControls> m_bar;
    std::function<QFuture<std::optional<AXScroller>>(QRectF)> m_findScroller;
    // Continuations of scrollY() end with the review.
    std::unique_ptr<QObject> m_context;
};

} // namespace tolvan
