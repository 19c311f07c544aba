#include "island/LauncherView.h"

#include "core/Brand.h"
#include "island/NotchLauncher.h"
#include "ui/IslandFont.h"
#include "ui/Spring.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvan {

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// The symbol centred on `centre`.
void drawSymbol(QPainter& p, const QString& name, double points, const QColor& colour, QPointF centre)
{
    const QImage g = Symbols::glyph(name, points, colour, std::max(1.0, p.device()->devicePixelRatioF()));
    p.drawImage(QRectF(centre.x() - points / 2, centre.y() - points / 2, points, points), g);
}

// A text whose left end is at p.x and vertical centre at p.y.
void drawLeading(QPainter& p, const QString& text, const QFont& font, const QColor& colour, QPointF at)
{
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF m(font);
    p.drawText(QPointF(at.x(), at.y() + (m.ascent() - m.descent()) / 2), text);
}

} // namespace

namespace {

// The hover moves under a spring of response 0.26 s and damping 0.86; the
// highlight's coming and going fades under the same spring.
constexpr Spring hoverSpring{0.26, 0.14};

QVariantAnimation* springAnimation(QObject* parent)
{
    auto* a = new QVariantAnimation(parent);
    a->setDuration(int(hoverSpring.settlingDuration() * 1000));
    QEasingCurve curve;
    curve.setCustomType([](qreal t) { return hoverSpring.value(t * hoverSpring.settlingDuration()); });
    a->setEasingCurve(curve);
    return a;
}

} // namespace

LauncherView::LauncherView(NotchLauncher& launcher, QWidget* parent)
    : QWidget(parent),
      m_launcher(launcher),
      m_slide(springAnimation(this)),
      m_appear(springAnimation(this)),
      m_leave(springAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_highlight = v.toRectF();
        update();
    });
    m_appear->setStartValue(0.0);
    m_appear->setEndValue(1.0);
    connect(m_appear, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_alpha = std::clamp(v.toDouble(), 0.0, 1.0);
        update();
    });
    m_leave->setStartValue(0.0);
    m_leave->setEndValue(1.0);
    connect(m_leave, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_leavingAlpha = std::clamp(m_leavingFrom * (1 - v.toDouble()), 0.0, 1.0);
        update();
    });
    connect(m_leave, &QVariantAnimation::finished, this, [this] {
        m_leaving.reset();
        update();
    });
    connect(&launcher, &NotchLauncher::changed, this, &LauncherView::follow);
}

std::optional<QRectF> LauncherView::highlight() const
{
    return m_target ? m_highlight : std::nullopt;
}

std::optional<std::pair<QRectF, double>> LauncherView::leaving() const
{
    if (!m_leaving)
        return std::nullopt;
    return std::pair{*m_leaving, m_leavingAlpha};
}

void LauncherView::follow()
{
    std::optional<QRectF> target;
    const std::optional<qsizetype> i = m_launcher.hovered();
    if (m_launcher.isOpen() && m_launcher.layout() && i && *i >= 0 && *i < m_launcher.layout()->icons.size()) {
        const QRectF c = m_launcher.layout()->icons[*i];
        target = QRectF(c.left() + 2, c.top(), c.width() - 4, c.height());
    }
    if (target != m_target) {
        if (target && m_target && m_highlight) {
            // From one cell to the next: it slides, and a fade-in under way
            // goes on.
            m_slide->stop();
            m_slide->setStartValue(*m_highlight);
            m_slide->setEndValue(*target);
            m_slide->start();
        } else if (target) {
            // Comes: fades in where it is needed, while one that went a
            // moment ago fades out where it was.
            m_slide->stop();
            m_highlight = target;
            m_alpha = 0;
            m_appear->stop();
            m_appear->start();
        } else {
            // Goes: fades out in place.
            m_slide->stop();
            m_appear->stop();
            m_leave->stop();
            m_leaving = m_highlight;
            m_leavingFrom = m_alpha;
            m_leavingAlpha = m_alpha;
            m_highlight.reset();
            m_alpha = 0;
            if (m_leaving && m_launcher.isOpen())
                m_leave->start();
            else
                m_leaving.reset();
        }
        m_target = target;
    }
    update();
}

void LauncherView::paintEvent(QPaintEvent*)
{
    const std::optional<LauncherLayout>& layout = m_launcher.layout();
    if (!layout || !m_launcher.isOpen())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(Brand::hover());
    if (m_leaving) {
        p.setOpacity(m_leavingAlpha);
        p.drawRoundedRect(*m_leaving, 8, 8);
    }
    if (const std::optional<QRectF> h = highlight()) {
        p.setOpacity(m_alpha);
        p.drawRoundedRect(*h, 8, 8);
    }
    p.setOpacity(1);

    // Icons and the edits badge.
    const QList<LauncherItem>& items = m_launcher.items();
    const qsizetype n = std::min(items.size(), layout->icons.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QRectF c = layout->icons[i];
        const bool hovered = m_launcher.hovered() == i;
        drawSymbol(p, symbol(items[i]), 15, hovered ? Brand::violet() : withAlpha(Brand::text(), 0.9), c.center());
        if (m_launcher.editsWaiting() && (items[i] == LauncherItem::edits || items[i] == LauncherItem::myEdits)) {
            p.setPen(Qt::NoPen);
            p.setBrush(Brand::ember());
            p.drawEllipse(QRectF(c.center().x() + 8, c.top() + 6, 5, 5));
        }
    }

    if (layout->divider)
        p.fillRect(*layout->divider, QColor(255, 255, 255, 26));

    // The project chip.
    const LauncherSeries& series = m_launcher.series();
    if (layout->project && layout->projectLabel) {
        const QRectF r = *layout->project;
        const bool hovered = m_launcher.projectHovered();
        p.setPen(Qt::NoPen);
        p.setBrush(hovered ? Brand::hover() : QColor(255, 255, 255, 18));
        p.drawRoundedRect(r, 7, 7);
        const QColor c = hovered ? Brand::violet() : series.projectSet ? Brand::text() : Brand::muted();
        drawSymbol(p, Symbols::named("folder"), 10.5, c, QPointF(r.left() + 13.5, r.center().y()));
        drawLeading(p, *layout->projectLabel, islandFont(11.5, QFont::DemiBold), c, QPointF(r.left() + 25, r.center().y()));
        drawSymbol(p, Symbols::named("chevron.down"), 7.5, withAlpha(c, 0.8), QPointF(r.right() - 11, r.center().y() + 0.5));
    }

    // Thumbnails, filling their rounded cells.
    const qsizetype t = std::min(series.thumbs.size(), layout->thumbs.size());
    for (qsizetype k = 0; k < t; ++k) {
        const QRectF r = layout->thumbs[k];
        const QImage& image = series.thumbs[k];
        const QSizeF size = image.deviceIndependentSize();
        const double s = std::max(r.width() / std::max(size.width(), 1.0), r.height() / std::max(size.height(), 1.0));
        const QSizeF drawn = size * s;
        QPainterPath clip;
        clip.addRoundedRect(r, 4, 4);
        p.save();
        p.setClipPath(clip);
        p.drawImage(QRectF(r.center().x() - drawn.width() / 2, r.center().y() - drawn.height() / 2, drawn.width(),
                           drawn.height()),
                    image);
        p.restore();
        p.setPen(QPen(QColor(255, 255, 255, 36), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    }

    if (series.text && layout->seriesText && layout->seriesLabel)
        drawLeading(p, *layout->seriesLabel, islandFont(11.5, QFont::Medium), Brand::muted(), *layout->seriesText);

    if (m_launcher.news() && layout->news && layout->newsLabel) {
        const QRectF r = *layout->news;
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::ember());
        p.drawEllipse(QRectF(r.left() + 1, r.center().y() - 2.5, 5, 5));
        drawLeading(p, *layout->newsLabel, islandFont(11.5, QFont::Medium), Brand::text(),
                    QPointF(r.left() + 13, r.center().y()));
    }
}

} // namespace tolvan
